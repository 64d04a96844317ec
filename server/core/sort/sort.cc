#include "server/core/sort/sort.h"

namespace server::core::sort {

std::string Direction::String() const {
  if (value == 1) return "Ascending";
  if (value == -1) return "Descending";
  return "Unknown";
}

const base::json::Fields<Option>& Option::JsonFields() {
  static const base::json::Fields<Option> kFields("sort.Option",
                                                  {{"key", &Option::Key}, {"direction", &Option::Direction}});
  return kFields;
}

}  // namespace server::core::sort

namespace base::json {

void Codec<server::core::sort::Direction>::Encode(Encoder& e, const D& d) {
  if (d.value == 1) {
    e.String("asc");
  } else if (d.value == -1) {
    e.String("desc");
  } else {
    e.Fail(Error("json: error calling MarshalJSON for type sort.Direction: unknown direction"));
    e.Null();
  }
}

Result<void> Codec<server::core::sort::Direction>::Read(Reader& r, D& d, DecodeState&) {
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  std::string s;
  if (k == Node::Kind::kString) {
    if (!r.ReadString(s)) return Reader::SyntaxError();
  } else if (k == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
  } else {
    std::string_view received;  // the value's text as it stood
    if (!r.Skip(&received)) return Reader::SyntaxError();
    return Fail("failed to unmarshal direction: " + std::string(received));
  }
  if (s == "asc") {
    d.value = 1;
  } else if (s == "desc") {
    d.value = -1;
  } else {
    return Fail("direction should be 'asc' or 'desc': " + s);
  }
  return {};
}

}  // namespace base::json
