#include "server/lib/conv/conv.h"

namespace server::lib::conv {

base::Error NewUnmarshalTypeWithFieldError(std::string field, std::string message, base::Error cause) {
  std::string text = "Unmarshal type error: field=" + field + ", message=" + message;
  return base::Error::WithPayload(std::move(text),
                                  UnmarshalTypeWithFieldError{std::move(field), std::move(message), cause}, cause);
}

std::optional<base::Error> Join(std::vector<base::Error> errs) {
  if (errs.empty()) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < errs.size(); ++i) {
    if (i > 0) text += '\n';
    text += errs[i].Text();
  }
  return base::Error::WithPayload(std::move(text), JoinedErrors{std::move(errs)});
}

std::vector<base::Error> Unwrap(const base::Error& err) {
  // Only the error itself may be a joined list: a wrapper around one is a
  // single error of its own.
  if (!err.Cause()) {
    if (const auto* joined = err.As<JoinedErrors>()) return joined->errs;
  }
  return {err};
}

std::vector<base::Error> Flatten(const std::vector<base::Error>& errs) {
  std::vector<base::Error> out;
  for (const base::Error& e : errs) {
    std::vector<base::Error> members = Unwrap(e);
    if (members.size() == 1 && members[0] == e) {
      out.push_back(e);
    } else {
      for (const base::Error& m : Flatten(members)) out.push_back(m);
    }
  }
  return out;
}

std::string FieldMessage(const base::Error& err, bool type_mismatch) {
  const std::string& text = err.Text();
  if (!type_mismatch) return text;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return text;
  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\n')) rest.remove_suffix(1);
  return std::string(rest);
}

std::string StandAloneType(std::string_view key, std::string_view go_type) {
  // The field's Go name is the key with its first letter in upper case; the
  // tag is quoted as strconv.Quote does (keys are plain ASCII).
  std::string name(key);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  std::string tag = "\"json:\\\"";
  for (char c : key) {
    if (c == '"' || c == '\\') tag += '\\';
    tag += c;
  }
  tag += "\\\"\"";
  return "struct { " + name + " " + std::string(go_type) + " " + tag + " }";
}

}  // namespace server::lib::conv
