#include "server/core/setting/system/string_array.h"

namespace server::core::setting::system {

std::string StringArray::String() const {
  std::string out = "[";
  for (size_t i = 0; i < v_.size(); ++i) {
    if (i > 0) out += ',';
    out += v_[i];
  }
  return out + "]";
}

}  // namespace server::core::setting::system

namespace base::json {

using server::core::setting::system::StringArray;

void Codec<StringArray>::Encode(Encoder& e, const StringArray& v) {
  e.BeginArray();
  for (const std::string& s : v.ToValue()) e.String(s);
  e.EndArray();
}

Result<void> Codec<StringArray>::Read(Reader& r, StringArray& v, DecodeState&) {
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
    v = StringArray();
    return {};
  }
  if (k != Node::Kind::kArray) return Fail("should be an array of string");
  if (!r.BeginArray()) return Reader::SyntaxError();
  std::vector<std::string> out;
  while (true) {
    bool more = false;
    if (!r.NextElement(more)) return Reader::SyntaxError();
    if (!more) break;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k == Node::Kind::kNull) {
      if (!r.ReadNull()) return Reader::SyntaxError();
      out.emplace_back();  // a null element reads as the empty text
    } else if (k == Node::Kind::kString) {
      if (!r.ReadString(out.emplace_back())) return Reader::SyntaxError();
    } else {
      return Fail("should be an array of string");
    }
  }
  v = StringArray(std::move(out));
  return {};
}

}  // namespace base::json
