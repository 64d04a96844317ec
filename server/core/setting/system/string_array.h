// A list of texts in a system-setting section: a JSON array of strings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json/json.h"
#include "base/log/log.h"

namespace server::core::setting::system {

// A list of texts: a JSON array of strings; written as [] when empty.
class StringArray {
 public:
  StringArray() = default;
  StringArray(std::vector<std::string> v) : v_(std::move(v)) {}

  const std::vector<std::string>& ToValue() const { return v_; }
  // "[a,b]"
  std::string String() const;
  base::log::Value LogValue() const { return base::log::Value(String()); }

  friend bool operator==(const StringArray&, const StringArray&) = default;

 private:
  std::vector<std::string> v_;
};

}  // namespace server::core::setting::system

namespace base::json {

template <>
struct Codec<server::core::setting::system::StringArray> {
  static void Encode(Encoder& e, const server::core::setting::system::StringArray& v);
  static Result<void> Read(Reader& r, server::core::setting::system::StringArray& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::StringArray& v) { return v.ToValue().empty(); }
  static std::string GoType() { return "system.StringArray"; }
};

}  // namespace base::json
