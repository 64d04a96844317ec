// json.Indent: a valid document re-laid out, token by token.
#include <string>
#include <string_view>

#include "base/json/json.h"

namespace base::json {
namespace {

void Newline(std::string& out, std::string_view prefix, std::string_view indent, int depth) {
  out += '\n';
  out += prefix;
  for (int i = 0; i < depth; ++i) out += indent;
}

}  // namespace

Result<std::string> Indent(std::string_view src, std::string_view prefix, std::string_view indent) {
  if (auto r = Check(src); !r) return Fail(r.error());
  std::string out;
  out.reserve(src.size() * 2);
  bool need_indent = false;  // after { or [: the newline waits so that {} and [] stay as they are
  int depth = 0;
  size_t i = 0;
  // Leading white space goes; white space after the top-level value stays.
  while (i < src.size() && (src[i] == ' ' || src[i] == '\t' || src[i] == '\r' || src[i] == '\n')) ++i;
  for (; i < src.size(); ++i) {
    const char c = src[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (depth == 0 && !need_indent) break;
      continue;
    }
    if (need_indent && c != '}' && c != ']') {
      need_indent = false;
      Newline(out, prefix, indent, ++depth);
    }
    switch (c) {
      case '"': {
        const size_t start = i++;
        while (src[i] != '"') i += src[i] == '\\' ? 2 : 1;
        out.append(src.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[':
        need_indent = true;
        out += c;
        break;
      case ',':
        out += c;
        Newline(out, prefix, indent, depth);
        break;
      case ':':
        out += ": ";
        break;
      case '}':
      case ']':
        if (need_indent) {
          need_indent = false;
        } else {
          Newline(out, prefix, indent, --depth);
        }
        out += c;
        break;
      default:
        out += c;
    }
  }
  out.append(src.substr(i));
  return out;
}

}  // namespace base::json
