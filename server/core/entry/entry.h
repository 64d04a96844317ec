// Directory entries: the common part Base, the records User, Group and
// OrganizationalUnit, their operational attributes and read interfaces.
// The JSON forms are the server's wire forms: Base's members come first, at
// the top level; the store key ID is never written.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/gotext/gotime.h"
#include "base/gotext/lower.h"
#include "base/json/json.h"
#include "server/core/entry/attribute.h"
#include "server/core/entry/type.h"

namespace server::core::entry {

struct OperationalAttribute {
  std::string EntryUUID;
  std::optional<base::Time> CreateTimestamp;
  std::optional<base::Time> ModifyTimestamp;

  bool IsZero() const { return EntryUUID.empty() && !CreateTimestamp && !ModifyTimestamp; }

  // Imports one directory attribute: entryUUID/objectGUID (a text value;
  // anything else is logged and ignored), createTimestamp/whenCreated and
  // modifyTimestamp/whenChanged (non-empty text parsed with options'
  // "layout", RFC 3339 without one; a failure is logged and leaves the field
  // as it was). Other names are logged ("not support field name").
  void Set(std::string_view name, const base::json::Any& value, const std::map<std::string, base::json::Any>& options);

  friend bool operator==(const OperationalAttribute&, const OperationalAttribute&) = default;

  static const base::json::Fields<OperationalAttribute>& JsonFields();
};

// Parses a directory time with a Go layout. Supported layouts: RFC 3339
// ("2006-01-02T15:04:05Z07:00", with or without a fraction) and the
// generalized-time forms "20060102150405Z0700", "20060102150405Z",
// "20060102150405.0Z0700" and "20060102150405.0Z" (fraction of any length).
base::Result<base::Time> ParseLayout(std::string_view layout, std::string_view value);

struct Base {
  std::string ID;  // the store's key: never serialised
  std::string DN;
  std::optional<Attribute> Attributes;
  OperationalAttribute OperationalAttributes;
  base::Time UpdatedAt;
  bool Exclusion = false;

  friend bool operator==(const Base&, const Base&) = default;

  static const base::json::Fields<Base>& JsonFields();
  // Base's members as members of a record R derived from Base, for R's own
  // JsonFields (Go's embedding).
  template <class R>
  static std::vector<base::json::Field<R>> FieldsOf() {
    using S = std::string R::*;
    return {{"dn", static_cast<S>(&R::DN)},
            {"attributes", static_cast<std::optional<Attribute> R::*>(&R::Attributes)},
            {"operationalAttributes", static_cast<OperationalAttribute R::*>(&R::OperationalAttributes)},
            {"updatedAt", static_cast<base::Time R::*>(&R::UpdatedAt)},
            {"exclusion", static_cast<bool R::*>(&R::Exclusion)}};
  }
};

// Read access to any entry kind.
class Entitier {
 public:
  virtual ~Entitier() = default;
  virtual Attribute GetAttributes() const = 0;
  virtual std::string GetDN() const = 0;
  virtual bool GetExclusion() const = 0;
  virtual std::string GetID() const = 0;
  virtual OperationalAttribute GetOperationalAttributes() const = 0;
  virtual base::Time GetUpdatedAt() const = 0;
  // The record's JSON form (for printing lists of mixed kinds).
  virtual void EncodeJSON(base::json::Encoder& e) const = 0;
};

// Read access to users and groups.
class UserOrGrouper : public Entitier {
 public:
  virtual Base GetBase() const = 0;
  virtual std::string GetPrimaryID() const = 0;
  virtual std::string GetUniqueID(std::string_view attribute) const = 0;
};

// The first value of the entry's attribute (looked up lower-cased); empty
// when absent or without values.
std::string getUniqueID(const Base& entry, std::string_view attribute);

namespace detail {

// The read operations every entry record implements the same way.
template <class Self, class Interface>
class EntryRecord : public Base, public Interface {
 public:
  Attribute GetAttributes() const override { return Attributes.value_or(Attribute()); }
  std::string GetDN() const override { return DN; }
  bool GetExclusion() const override { return Exclusion; }
  std::string GetID() const override { return ID; }
  OperationalAttribute GetOperationalAttributes() const override { return OperationalAttributes; }
  base::Time GetUpdatedAt() const override { return UpdatedAt; }
  void EncodeJSON(base::json::Encoder& e) const override {
    base::json::Codec<Self>::Encode(e, static_cast<const Self&>(*this));
  }
};

template <class Self>
class UserOrGroupRecord : public EntryRecord<Self, UserOrGrouper> {
 public:
  std::string PrimaryID;
  Base GetBase() const override { return static_cast<const Base&>(*this); }
  std::string GetPrimaryID() const override { return PrimaryID; }
  std::string GetUniqueID(std::string_view attribute) const override { return getUniqueID(*this, attribute); }
};

}  // namespace detail

struct User : detail::UserOrGroupRecord<User> {
  std::optional<base::Time> PasswordUpdatedAt;

  // The value a group's member attribute holds for this user: the unique
  // attribute's value for "memberUid" groups (any case), else the DN. ldap
  // is any record with GroupMemberAttribute and UserUniqueAttribute.
  template <class LDAP>
  std::string GetMemberID(const LDAP& ldap) const {
    if (base::ToLower(ldap.GroupMemberAttribute) == "memberuid") return getUniqueID(*this, ldap.UserUniqueAttribute);
    return DN;
  }

  static const base::json::Fields<User>& JsonFields();
};

struct Group : detail::UserOrGroupRecord<Group> {
  static const base::json::Fields<Group>& JsonFields();
};

struct OrganizationalUnit : detail::EntryRecord<OrganizationalUnit, Entitier> {
  static const base::json::Fields<OrganizationalUnit>& JsonFields();
};

}  // namespace server::core::entry

// A list of mixed entry kinds prints each in its own form; null for none.
template <>
struct base::json::Codec<std::shared_ptr<server::core::entry::Entitier>> {
  using P = std::shared_ptr<server::core::entry::Entitier>;
  static void Encode(Encoder& e, const P& p) {
    if (p) {
      p->EncodeJSON(e);
    } else {
      e.Null();
    }
  }
  static Result<void> Read(Reader&, P&, DecodeState&) { return Fail("entry.Entitier cannot be decoded"); }
  static bool IsEmpty(const P& p) { return !p; }
  static std::string GoType() { return "entry.Entitier"; }
};
