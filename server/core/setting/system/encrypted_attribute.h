// The attributes whose values the server keeps encrypted, as a
// system-setting section lists them.
#pragma once

#include <cstdint>
#include <string>

#include "base/json/json.h"
#include "base/log/log.h"
#include "server/config/secret.h"

namespace server::core::setting::system {

using config::Secret;

// One attribute whose values the server keeps encrypted.
struct EncryptedAttribute {
  std::string name;
  std::string description;
  Secret key;
  int64_t stretch = 0;
  Secret password;

  static const base::json::Fields<EncryptedAttribute>& JsonFields();
  base::log::Value LogValue() const;
  friend bool operator==(const EncryptedAttribute&, const EncryptedAttribute&) = default;
};

}  // namespace server::core::setting::system
