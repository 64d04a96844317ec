/*
 * Gives EncryptedAttribute its JSON member table and its log form. An empty description or
 * password is left out of the JSON, while the log group lists them regardless.
 */
#include "server/core/setting/system/encrypted_attribute.h"

namespace server::core::setting::system {

const base::json::Fields<EncryptedAttribute>& EncryptedAttribute::JsonFields() {
  static const base::json::Fields<EncryptedAttribute> kFields(
      "system.EncryptedAttribute", {{"name", &EncryptedAttribute::name},
                                    {"description", &EncryptedAttribute::description, base::json::kOmitEmpty},
                                    {"key", &EncryptedAttribute::key},
                                    {"stretch", &EncryptedAttribute::stretch},
                                    {"password", &EncryptedAttribute::password, base::json::kOmitEmpty}});
  return kFields;
}

base::log::Value EncryptedAttribute::LogValue() const {
  // The key and password are handed over as Secret, so their log form rests with that type and not
  // with this method.
  return base::log::Value(base::log::Value::Group{
      {"name", name}, {"description", description}, {"key", key}, {"stretch", stretch}, {"password", password}});
}

}  // namespace server::core::setting::system
