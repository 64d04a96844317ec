// Secret: a text type for passwords and secret values. Its text form is the
// plain value (what is sent where the value is used); its log form is "***",
// whatever the value.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/json/json.h"
#include "base/log/log.h"

namespace server::config {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string v) : v_(std::move(v)) {}

  const std::string& String() const { return v_; }
  bool Empty() const { return v_.empty(); }
  base::log::Value LogValue() const { return base::log::Value("***"); }

  friend bool operator==(const Secret&, const Secret&) = default;

 private:
  std::string v_;
};

}  // namespace server::config

// The JSON form of a Secret is its plain text, in requests and answers alike.
template <>
struct base::json::Codec<server::config::Secret>
    : base::json::StringCodec<server::config::Secret, base::json::Codec<server::config::Secret>> {
  static std::string GoType() { return "config.Secret"; }
  static std::string_view Text(const server::config::Secret& s) { return s.String(); }
  static void SetText(server::config::Secret& s, std::string v) { s = server::config::Secret(std::move(v)); }
};
