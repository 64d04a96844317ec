// "Any" values (Go's interface{}): written with sorted keys, read with every
// number as a float64.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"
#include "base/json/tree.h"

namespace base::json {

using Tree = nlohmann::json;

// tree_ is still nullptr here, so MutableTree has to supply the tree that the text is assigned
// into.
Any::Any(std::string text) { MutableTree(*this) = std::move(text); }

Any::Any(bool b) { MutableTree(*this) = b; }

Any Any::Float(double d) { return FromTree(d); }
Any Any::Signed(int64_t i) { return FromTree(i); }
Any Any::Unsigned(uint64_t u) { return FromTree(u); }

// Takes the map by value and moves each member's tree out of it, so nested values are not copied.
// object[k] first creates the slot as null, so a member that is a null Any still appears in the
// object: {"a", Any()} gives "a":null.
Any::Any(std::map<std::string, Any> members) {
  Tree& object = MutableTree(*this);
  object = Tree::object();
  for (auto& [k, v] : members) {
    Tree& slot = object[k];
    if (v.tree_ != nullptr) slot = std::move(v.tree_->value);
  }
}

// A deep copy, since each Any deletes the tree it holds and two must not share one. A null stays a
// nullptr and costs no allocation.
Any::Any(const Any& other) : tree_(other.tree_ == nullptr ? nullptr : new AnyTree(*other.tree_)) {}

Any& Any::operator=(const Any& other) {
  // The copy is made before anything is dropped, so *this keeps its old value if copying throws.
  // The move assignment then deletes the old tree.
  if (this != &other) *this = Any(other);
  return *this;
}

// Defined here because any.h only declares AnyTree, and delete needs the complete type.
void Any::Drop(AnyTree* tree) noexcept { delete tree; }

bool Any::IsNull() const { return TreeOf(*this).is_null(); }

// Points into this value's own tree, so it must not be used after the value is changed or
// destroyed.
const std::string* Any::AsString() const { return TreeOf(*this).get_ptr<const std::string*>(); }

std::optional<bool> Any::AsBool() const {
  const Tree& t = TreeOf(*this);
  if (!t.is_boolean()) return std::nullopt;
  return t.get<bool>();
}

std::optional<double> Any::AsNumber() const {
  const Tree& t = TreeOf(*this);
  if (!t.is_number()) return std::nullopt;
  // Integers beyond 2^53 may be rounded: 18446744073709551615 comes back as
  // 18446744073709551616.0.
  return t.get<double>();
}

bool operator==(const Any& a, const Any& b) { return TreeOf(a) == TreeOf(b); }

namespace detail {

namespace {

void EncodeTree(Encoder& e, const Tree& v) {
  switch (v.type()) {
    case Tree::value_t::null:
    case Tree::value_t::discarded:
      e.Null();
      return;
    case Tree::value_t::boolean:
      e.Bool(v.get<bool>());
      return;
    case Tree::value_t::number_integer:
      e.Int(v.get<int64_t>());
      return;
    case Tree::value_t::number_unsigned:
      e.Uint(v.get<uint64_t>());
      return;
    case Tree::value_t::number_float:
      e.Double(v.get<double>());
      return;
    case Tree::value_t::string:
      e.String(v.get_ref<const std::string&>());
      return;
    case Tree::value_t::array:
      e.BeginArray();
      for (const Tree& x : v) EncodeTree(e, x);
      e.EndArray();
      return;
    case Tree::value_t::object:
      // The object's map keeps its keys in byte order, as Go sorts them.
      e.BeginObject();
      for (const auto& [k, x] : v.items()) {
        e.Key(k);
        EncodeTree(e, x);
      }
      e.EndObject();
      return;
    case Tree::value_t::binary:
      // The null still fills the value's place after the error is recorded, so a key already
      // written is not left without a value.
      e.Fail(Error("json: unsupported type: binary"));
      e.Null();
      return;
  }
}

}  // namespace

void EncodeAny(Encoder& e, const Any& v) { EncodeTree(e, TreeOf(v)); }

// Straight from the text, with a stack of the open containers in
// place of recursion.
Result<void> ReadAny(Reader& r, Any& out, DecodeState& s) {
  // Built apart from out, which is assigned only once the whole value has been read, so a syntax
  // error leaves the caller's value as it was.
  Tree result;
  bool replace = true;      // false for a lone number that does not fit a float64
  std::vector<Tree*> open;  // the containers being filled, innermost last
  std::string key;          // the member being read, in an object
  std::string text;
  // Puts v where the next value belongs and returns its address: the root, the end of the
  // innermost array, or the slot named by key. The address stays valid while that container is
  // open, because nothing is added to its parent until it has been closed.
  auto place = [&](Tree&& v) -> Tree* {
    if (open.empty()) {
      result = std::move(v);
      return &result;
    }
    Tree* top = open.back();
    if (top->is_array()) {
      top->push_back(std::move(v));
      return &top->back();
    }
    Tree& slot = (*top)[key];  // a later duplicate wins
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
            // With no container around it, the number is the whole document, and out keeps its
            // earlier value.
            replace = false;
          } else {
            // A null holds the number's place, so later array elements keep their positions.
            place(Tree());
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
        // Pushed while still empty. The loop below asks for its first element, so "[]" is opened
        // and closed in the same round.
        open.push_back(place(Tree::array()));
        break;
      case Node::Kind::kObject:
        if (!r.BeginObject()) return Reader::SyntaxError();
        open.push_back(place(Tree::object()));
        break;
    }
    // On to the next entry of the innermost open container, closing the
    // finished ones.
    while (true) {
      if (open.empty()) {
        if (replace) out = FromTree(std::move(result));
        return {};
      }
      bool more = false;
      if (open.back()->is_array()) {
        if (!r.NextElement(more)) return Reader::SyntaxError();
      } else {
        std::string_view name;
        if (!r.NextMember(more, name)) return Reader::SyntaxError();
        // Copied, as place uses it after the value has been read. One key is enough for all
        // levels: a nested container is placed under its key before its own members overwrite it.
        if (more) key.assign(name);
      }
      if (more) break;
      open.pop_back();
    }
  }
}

}  // namespace detail

}  // namespace base::json
