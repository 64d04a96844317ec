// "Any" values (Go's interface{}): written with sorted keys, read with every
// number as a float64.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Straight from the text, with a stack of the open containers in
// place of recursion.
Result<void> ReadAny(Reader& r, Any& out, DecodeState& s) {
  Any result;
  bool replace = true;     // false for a lone number that does not fit a float64
  std::vector<Any*> open;  // the containers being filled, innermost last
  std::string key;         // the member being read, in an object
  std::string text;
  auto place = [&](Any&& v) -> Any* {
    if (open.empty()) {
      result = std::move(v);
      return &result;
    }
    Any* top = open.back();
    if (top->is_array()) {
      top->push_back(std::move(v));
      return &top->back();
    }
    Any& slot = (*top)[key];  // a later duplicate wins
    slot = std::move(v);
    return &slot;
  };
  while (true) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    switch (k) {
      case Node::Kind::kNull:
        if (!r.ReadNull()) return Reader::SyntaxError();
        place(nullptr);
        break;
      case Node::Kind::kBool: {
        bool b = false;
        if (!r.ReadBool(b)) return Reader::SyntaxError();
        place(b);
        break;
      }
      case Node::Kind::kNumber: {
        std::string_view literal;
        if (!r.ReadNumber(literal)) return Reader::SyntaxError();
        if (const auto d = ParseNumber(literal, 64)) {
          place(*d);
        } else {
          s.TypeError("number " + std::string(literal), "float64");
          if (open.empty()) {
            replace = false;
          } else {
            place(Any());
          }
        }
        break;
      }
      case Node::Kind::kString:
        if (!r.ReadString(text)) return Reader::SyntaxError();
        place(std::move(text));
        break;
      case Node::Kind::kArray:
        if (!r.BeginArray()) return Reader::SyntaxError();
        open.push_back(place(Any::array()));
        break;
      case Node::Kind::kObject:
        if (!r.BeginObject()) return Reader::SyntaxError();
        open.push_back(place(Any::object()));
        break;
    }
    // On to the next entry of the innermost open container, closing the
    // finished ones.
    while (true) {
      if (open.empty()) {
        if (replace) out = std::move(result);
        return {};
      }
      bool more = false;
      if (open.back()->is_array()) {
        if (!r.NextElement(more)) return Reader::SyntaxError();
      } else {
        std::string_view name;
        if (!r.NextMember(more, name)) return Reader::SyntaxError();
        if (more) key.assign(name);
      }
      if (more) break;
      open.pop_back();
    }
  }
}

}  // namespace base::json::detail
