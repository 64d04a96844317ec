// "Any" values (Go's interface{}): written with sorted keys, read with every
// number as a float64.
#include <string>

#include "base/json/json.h"

namespace base::json::detail {

void EncodeAny(Encoder& e, const Any& v) {
  switch (v.type()) {
    case Any::value_t::null:
    case Any::value_t::discarded:
      e.Null();
      return;
    case Any::value_t::boolean:
      e.Bool(v.get<bool>());
      return;
    case Any::value_t::number_integer:
      e.Int(v.get<int64_t>());
      return;
    case Any::value_t::number_unsigned:
      e.Uint(v.get<uint64_t>());
      return;
    case Any::value_t::number_float:
      e.Double(v.get<double>());
      return;
    case Any::value_t::string:
      e.String(v.get_ref<const std::string&>());
      return;
    case Any::value_t::array:
      e.BeginArray();
      for (const Any& x : v) EncodeAny(e, x);
      e.EndArray();
      return;
    case Any::value_t::object:
      // The object's map keeps its keys in byte order, as Go sorts them.
      e.BeginObject();
      for (const auto& [k, x] : v.items()) {
        e.Key(k);
        EncodeAny(e, x);
      }
      e.EndObject();
      return;
    case Any::value_t::binary:
      e.Fail(Error("json: unsupported type: binary"));
      e.Null();
      return;
  }
}

Result<void> DecodeAny(const Node& n, Any& out, DecodeState& s) {
  switch (n.kind) {
    case Node::Kind::kNull:
      out = nullptr;
      break;
    case Node::Kind::kBool:
      out = n.boolean;
      break;
    case Node::Kind::kNumber:
      if (const auto d = ParseNumber(n.text, 64)) {
        out = *d;
      } else {
        s.TypeError("number " + n.text, "float64");
      }
      break;
    case Node::Kind::kString:
      out = n.text;
      break;
    case Node::Kind::kArray: {
      Any a = Any::array();
      for (const Node& el : n.elements) {
        Any x;
        DecodeAny(el, x, s);
        a.push_back(std::move(x));
      }
      out = std::move(a);
      break;
    }
    case Node::Kind::kObject: {
      Any o = Any::object();
      for (const auto& [k, el] : n.members) {
        Any x;
        DecodeAny(el, x, s);
        o[k] = std::move(x);  // a later duplicate wins
      }
      out = std::move(o);
      break;
    }
  }
  return {};
}

}  // namespace base::json::detail
