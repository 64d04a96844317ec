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

Result<void> Codec<StringArray>::Decode(const Node& n, StringArray& v, DecodeState&) {
  if (n.kind == Node::Kind::kNull) {
    v = StringArray();
    return {};
  }
  if (n.kind != Node::Kind::kArray) return Fail("should be an array of string");
  std::vector<std::string> out;
  out.reserve(n.elements.size());
  for (const Node& el : n.elements) {
    if (el.kind != Node::Kind::kString && el.kind != Node::Kind::kNull) return Fail("should be an array of string");
    out.push_back(el.text);
  }
  v = StringArray(std::move(out));
  return {};
}

}  // namespace base::json
