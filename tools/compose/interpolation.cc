/*
 * Replaces variable references in a text with values from a lookup function. The scan copies plain
 * text, resolves $NAME directly and hands the body of ${...} to a second step, which applies the
 * operators and calls the scan again for their argument. That recursion is what allows nested
 * references, and its depth is limited. Looked-up values are inserted as they are and not scanned
 * for further references.
 */
#include "tools/compose/interpolation.h"

#include "base/gotext/strconv.h"

namespace tools::compose {
namespace {

bool NameStart(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

// The text itself is not shown: the position of the value (a key path,
// a line) says where it is.
base::Error Invalid() {
  return base::Error("invalid interpolation format: you may need to escape any $ with another $");
}

// The index of the '}' that closes the reference whose body starts at
// `from`, counting the references nested in it; npos when there is none.
size_t ClosingBrace(std::string_view text, size_t from) {
  // Starts at 1 for the brace already opened. In ${A:-${B}} the inner "${" raises it to 2, the
  // first '}' lowers it to 1 and the second closes the reference. A '{' without a dollar is not
  // counted.
  int depth = 1;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      ++depth;
      ++i;
    } else if (text[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

class Interpolator {
 public:
  Interpolator(const Lookup& lookup, const OnUnset& on_unset) : lookup_(lookup), on_unset_(on_unset) {}

  base::Result<std::string> Run(std::string_view text, int depth = 0) {
    // The outermost text is depth 0, so kMaxNesting levels of arguments are allowed below it. The
    // payload lets a caller tell this error from others without reading its text.
    if (depth > kMaxNesting) {
      return base::Fail(base::Error::WithPayload(
          "variable substitution nested too deeply (more than " + std::to_string(kMaxNesting) + " levels)",
          NestingTooDeep{}));
    }
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
      const size_t dollar = text.find('$', i);
      if (dollar == std::string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      out.append(text.substr(i, dollar - i));
      i = dollar + 1;
      if (i >= text.size()) {
        // A dollar at the end of the text starts no reference and is kept.
        out += '$';
        break;
      }
      const char c = text[i];
      if (c == '$') {
        out += '$';
        ++i;
      } else if (NameStart(c)) {
        size_t end = i;
        while (end < text.size() && NameChar(text[end])) ++end;
        out += Plain(std::string(text.substr(i, end - i)));
        i = end;
      } else if (c == '{') {
        const size_t close = ClosingBrace(text, i + 1);
        if (close == std::string_view::npos) return base::Fail(Invalid());
        auto value = Braced(text.substr(i + 1, close - i - 1), depth);
        if (!value) return value;
        out += *value;
        // Continues after the closing brace that was matched, past the references nested in the
        // body.
        i = close + 1;
      } else {
        // The character after the dollar is not consumed; the next round copies it, so "$5" stays
        // "$5".
        out += '$';  // not a reference: kept as written
      }
    }
    return out;
  }

 private:
  std::string Plain(const std::string& name) {
    auto v = lookup_(name);
    if (!v) {
      // Reports the unset name if a callback was given; the result is an empty text, not an error.
      if (on_unset_) on_unset_(name);
      return "";
    }
    return *v;
  }

  base::Result<std::string> Braced(std::string_view body, int depth) {
    // Refuses "${}" and names that begin with a digit, such as "${1}".
    if (body.empty() || !NameStart(body[0])) return base::Fail(Invalid());
    size_t n = 1;
    while (n < body.size() && NameChar(body[n])) ++n;
    const std::string name(body.substr(0, n));
    std::string_view rest = body.substr(n);
    if (rest.empty()) return Plain(name);
    const bool colon = rest[0] == ':';
    if (colon) rest.remove_prefix(1);
    // An operator is required once anything follows the name, so "${A:}" and "${A b}" are errors.
    if (rest.empty() || (rest[0] != '-' && rest[0] != '+' && rest[0] != '?')) return base::Fail(Invalid());
    const char op = rest[0];
    const std::string_view arg = rest.substr(1);
    // Looked up directly and not through Plain: with an operator, an unset variable is an expected
    // case and is not reported to on_unset.
    const auto value = lookup_(name);
    // With the colon an empty value counts as no value.
    const bool present = value && (!colon || !value->empty());
    switch (op) {
      case '-':
        if (present) return *value;
        // The argument is expanded only when it is used, so variables named in an unused default
        // are neither looked up nor reported.
        return Run(arg, depth + 1);
      case '+':
        if (present) return Run(arg, depth + 1);
        return std::string();
      default: {  // '?'
        if (present) return *value;
        // The reason may hold references of its own. If expanding it fails, that error is returned
        // in place of the missing-value one.
        auto reason = Run(arg, depth + 1);
        if (!reason) return reason;
        std::string text = "required variable " + name + " is missing a value";
        if (!reason->empty()) text += ": " + *reason;
        // The payload carries the name and the expanded reason separately from the message text.
        return base::Fail(base::Error::WithPayload(text, MissingRequiredError{name, *reason}));
      }
    }
  }

  // References, not copies: both functions must outlive the interpolator, which Interpolate
  // ensures by using it within a single call.
  const Lookup& lookup_;
  const OnUnset& on_unset_;
};

}  // namespace

base::Result<std::string> Interpolate(std::string_view text, const Lookup& lookup, const OnUnset& on_unset) {
  return Interpolator(lookup, on_unset).Run(text);
}

}  // namespace tools::compose
