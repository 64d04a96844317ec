// An "any" value (Go's interface{}): null, a boolean, a number, a string,
// an array or an object, as JSON carries them. Objects keep their keys
// sorted; numbers read from text are doubles.
//
// Units that carry, encode or decode such values, make one of a string,
// number or boolean (or an object of such members), or read one back as
// such include this (or base/json/json.h); units that look further inside
// one, or build arrays, include base/json/tree.h, which gives its tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace base::json {

struct AnyTree;  // the tree behind an Any: base/json/tree.h

class Any {
 public:
  Any() noexcept = default;  // null
  Any(std::nullptr_t) noexcept {}
  Any(std::string text);
  Any(const char* text) : Any(std::string(text)) {}
  Any(bool b);
  // Floating point numbers are held as doubles, integers as 64-bit ones.
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Any(T number) : Any(Number(number)) {}
  // An object of these members.
  explicit Any(std::map<std::string, Any> members);

  Any(const Any& other);
  Any(Any&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
  Any& operator=(const Any& other);
  Any& operator=(Any&& other) noexcept {
    if (AnyTree* old = std::exchange(tree_, std::exchange(other.tree_, nullptr))) Drop(old);
    return *this;
  }
  ~Any() {
    if (tree_ != nullptr) Drop(tree_);
  }

  bool IsNull() const;
  // The text of a string value (nullptr for other kinds).
  const std::string* AsString() const;
  // A boolean value (nullopt for other kinds).
  std::optional<bool> AsBool() const;
  // A number value as a double (nullopt for other kinds).
  std::optional<double> AsNumber() const;

  // The values' equality as JSON: numbers by value, whatever their width.
  friend bool operator==(const Any& a, const Any& b);

 private:
  friend struct AnyTree;
  template <class T>
  static Any Number(T n) {
    if constexpr (std::is_floating_point_v<T>) {
      return Float(static_cast<double>(n));
    } else if constexpr (std::is_signed_v<T>) {
      return Signed(static_cast<int64_t>(n));
    } else {
      return Unsigned(static_cast<uint64_t>(n));
    }
  }
  static Any Float(double d);
  static Any Signed(int64_t i);
  static Any Unsigned(uint64_t u);
  static void Drop(AnyTree* tree) noexcept;

  AnyTree* tree_ = nullptr;  // nullptr: null
};

}  // namespace base::json
