#include "server/core/sort/sort.h"

#include "base/json/received.h"

namespace server::core::sort {

std::string Direction::String() const {
  if (value == 1) return "Ascending";
  if (value == -1) return "Descending";
  return "Unknown";
}

const base::json::Fields<Option>& Option::JsonFields() {
  static const base::json::Fields<Option> f("sort.Option", {{"key", &Option::Key}, {"direction", &Option::Direction}});
  return f;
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

namespace {

Result<void> DecodeDirection(const Node& n, std::string_view received, server::core::sort::Direction& d) {
  std::string s;
  if (n.kind == Node::Kind::kString) {
    s = n.text;
  } else if (n.kind != Node::Kind::kNull) {
    return Fail("failed to unmarshal direction: " + ReceivedText(n, received));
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

}  // namespace

Result<void> Codec<server::core::sort::Direction>::Decode(const Node& n, D& d, DecodeState&) {
  return DecodeDirection(n, {}, d);
}

Result<void> Codec<server::core::sort::Direction>::Read(Reader& r, D& d, DecodeState&) {
  Node n;
  std::string_view text;
  if (!ReadReceived(r, n, text)) return Reader::SyntaxError();
  return DecodeDirection(n, text, d);
}

}  // namespace base::json
