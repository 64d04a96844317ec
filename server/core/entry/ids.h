// The identifier set that names one entry.
#pragma once

#include <map>
#include <string>

#include "base/json/json.h"
#include "server/core/entry/type.h"

namespace server::core::entry {

struct IDs {
  entry::Type Type;
  std::string ID;  // the store's key: ignored on input, never written
  std::string DN;
  std::string EntryUUID;
  std::string PrimaryID;
  std::string UniqueID;

  // True when no identifier is set (the type does not count).
  bool IsEmpty() const {
    return ID.empty() && DN.empty() && EntryUUID.empty() && PrimaryID.empty() && UniqueID.empty();
  }
  // "(type) id:..., dn:..., entryUUID:..., primaryID:..., uniqueID:..."
  std::string String() const;
  std::map<std::string, std::string> ToMap() const;

  friend bool operator==(const IDs&, const IDs&) = default;

  static const base::json::Fields<IDs>& JsonFields();
};

}  // namespace server::core::entry
