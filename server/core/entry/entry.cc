/*
 * Imports directory attributes into an entry's operational fields, parses directory times and
 * builds the JSON member tables of the entry records. Set picks a field from the lower-cased name
 * and hands time texts to ParseLayout, which reads RFC 3339 directly or rewrites generalized time
 * into it, so one reader does the calendar checks. The JsonFields tables are function-local
 * statics, built on first call and shared afterwards. The records derived from Base start with the
 * list from Base::FieldsOf and append their own members, which sets their order in the JSON.
 */
#include "server/core/entry/entry.h"

#include "base/log/log.h"
#include "server/core/entry/ids.h"

namespace server::core::entry {

namespace {

// Texts log as themselves, other values in their JSON form.
base::log::Value LogForm(const base::json::Any& v) {
  if (const std::string* s = v.AsString()) return base::log::Value(*s);
  return base::log::Value(v);
}

// True when n ASCII digits start at position at. A text that is too short gives false before any
// character is read, so callers use this as their length check too.
bool Digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Generalized time: YYYYMMDDhhmmss, an optional fraction (when the layout
// has one), then "Z" or (layouts with Z0700) a +hhmm/-hhmm offset.
base::Result<base::Time> ParseGeneralized(std::string_view layout, std::string_view v) {
  // The layout is only searched for its markers: "20060102150405.0Z" contains ".0" but does not
  // end in "Z0700", so it takes a fraction and no numeric offset.
  const bool fraction = layout.find(".0") != std::string_view::npos;
  const bool offset = layout.ends_with("Z0700");
  auto bad = [&] {
    return base::Fail("parsing time " + base::TimeQuote(v) + " as " + base::TimeQuote(layout) + ": cannot parse");
  };
  // Makes the fixed substr positions below valid. Only digits are checked here: a month of 13
  // passes and is left to the RFC 3339 reader.
  if (!Digits(v, 0, 14)) return bad();
  // Reuse the RFC 3339 reader for range checks and the calendar.
  std::string rfc = std::string(v.substr(0, 4)) + "-" + std::string(v.substr(4, 2)) + "-" +
                    std::string(v.substr(6, 2)) + "T" + std::string(v.substr(8, 2)) + ":" +
                    std::string(v.substr(10, 2)) + ":" + std::string(v.substr(12, 2));
  size_t at = 14;
  // The fraction may be missing even when the layout has one. Under a layout without it, a "."
  // stays in the zone part and fails there.
  if (fraction && at < v.size() && (v[at] == '.' || v[at] == ',')) {
    size_t end = at + 1;
    while (end < v.size() && v[end] >= '0' && v[end] <= '9') ++end;
    // A separator must be followed by at least one digit.
    if (end == at + 1) return bad();
    rfc += "." + std::string(v.substr(at + 1, end - at - 1));
    at = end;
  }
  // The whole rest has to be the zone, so trailing characters after "Z" or the offset make the
  // parse fail.
  std::string_view zone = v.substr(at);
  if (zone == "Z") {
    rfc += "Z";
  } else if (offset && zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && Digits(zone, 1, 4)) {
    // RFC 3339 wants a colon in the offset: "+0900" becomes "+09:00".
    rfc += std::string(zone.substr(0, 3)) + ":" + std::string(zone.substr(3, 2));
  } else {
    return bad();
  }
  // For example, "20240102030405,5+0900" arrives here as "2024-01-02T03:04:05.5+09:00".
  auto t = base::ParseRFC3339(rfc);
  // The reader's own error would quote the rewritten text; bad() quotes the value as it was given.
  if (!t) return bad();
  return t;
}

}  // namespace

base::Result<base::Time> ParseLayout(std::string_view layout, std::string_view value) {
  if (layout == "2006-01-02T15:04:05Z07:00" || layout == "2006-01-02T15:04:05.999999999Z07:00") {
    return base::ParseRFC3339(value);
  }
  // Layouts are matched as exact texts, so ParseGeneralized sees only these four and can rely on
  // its simple marker search.
  if (layout == "20060102150405Z0700" || layout == "20060102150405Z" || layout == "20060102150405.0Z0700" ||
      layout == "20060102150405.0Z") {
    return ParseGeneralized(layout, value);
  }
  return base::Fail("unsupported time layout " + base::TimeQuote(layout));
}

void OperationalAttribute::Set(std::string_view name, const base::json::Any& value,
                               const std::map<std::string, base::json::Any>& options) {
  const std::string lowered = base::ToLower(name);
  if (lowered == "entryuuid" || lowered == "objectguid") {
    const std::string* uuid = value.AsString();
    if (uuid == nullptr) {
      base::log::Error("not support value type", {{"name", std::string(name)}, {"value", LogForm(value)}});
      return;
    }
    EntryUUID = *uuid;
    return;
  }
  // Both timestamps share the parsing below through this pointer; it stays null for an unknown
  // name.
  std::optional<base::Time>* target = nullptr;
  if (lowered == "createtimestamp" || lowered == "whencreated") target = &CreateTimestamp;
  if (lowered == "modifytimestamp" || lowered == "whenchanged") target = &ModifyTimestamp;
  if (target == nullptr) {
    base::log::Error("not support field name", {{"name", std::string(name)}, {"value", LogForm(value)}});
    return;
  }
  const std::string* text = value.AsString();
  // A time that is empty or not a text is skipped without a log entry, and the field keeps its
  // value.
  if (text == nullptr || text->empty()) return;
  std::string layout = "2006-01-02T15:04:05Z07:00";
  // A "layout" option that is not a text counts as absent, so the RFC 3339 default stays.
  if (auto it = options.find("layout"); it != options.end() && it->second.AsString() != nullptr) {
    layout = *it->second.AsString();
  }
  auto t = ParseLayout(layout, *text);
  if (!t) {
    base::log::Error("failed to parse", {{"name", std::string(name)}, {"value", LogForm(value)}, {"err", t.error()}});
    return;
  }
  *target = *t;
}

const base::json::Fields<OperationalAttribute>& OperationalAttribute::JsonFields() {
  using R = OperationalAttribute;
  static const base::json::Fields<R> kFields("entry.OperationalAttribute", {{"entryUUID", &R::EntryUUID},
                                                                            {"createTimestamp", &R::CreateTimestamp},
                                                                            {"modifyTimestamp", &R::ModifyTimestamp}});
  return kFields;
}

const base::json::Fields<Base>& Base::JsonFields() {
  static const base::json::Fields<Base> kFields("entry.Base", FieldsOf<Base>());
  return kFields;
}

// No attributes, an absent name and an empty value list all give the same empty text, so a caller
// cannot tell them apart.
std::string getUniqueID(const Base& entry, std::string_view attribute) {
  if (!entry.Attributes) return "";
  auto [values, ok] = entry.Attributes->Get(attribute);
  if (!ok || values.empty()) return "";
  return values.front();
}

const base::json::Fields<User>& User::JsonFields() {
  static const base::json::Fields<User> kFields("entry.User", [] {
    auto fields = Base::FieldsOf<User>();
    // PrimaryID is declared in a base class, so &User::PrimaryID is a pointer to a member of that
    // base; the cast turns it into the User member pointer the table holds.
    fields.emplace_back("primaryID", static_cast<std::string User::*>(&User::PrimaryID));
    fields.emplace_back("passwordUpdatedAt", &User::PasswordUpdatedAt);
    return fields;
  }());
  return kFields;
}

const base::json::Fields<Group>& Group::JsonFields() {
  static const base::json::Fields<Group> kFields("entry.Group", [] {
    auto fields = Base::FieldsOf<Group>();
    fields.emplace_back("primaryID", static_cast<std::string Group::*>(&Group::PrimaryID));
    return fields;
  }());
  return kFields;
}

const base::json::Fields<OrganizationalUnit>& OrganizationalUnit::JsonFields() {
  static const base::json::Fields<OrganizationalUnit> kFields("entry.OrganizationalUnit",
                                                              Base::FieldsOf<OrganizationalUnit>());
  return kFields;
}

// Includes the store key, which the JSON form leaves out, and keeps each label even when its value
// is empty.
std::string IDs::String() const {
  return "(" + Type.value + ") id:" + ID + ", dn:" + DN + ", entryUUID:" + EntryUUID + ", primaryID:" + PrimaryID +
         ", uniqueID:" + UniqueID;
}

std::map<std::string, std::string> IDs::ToMap() const {
  return {{"type", Type.value},  {"id", ID}, {"dn", DN}, {"entryUUID", EntryUUID}, {"primaryID", PrimaryID},
          {"uniqueID", UniqueID}};
}

const base::json::Fields<IDs>& IDs::JsonFields() {
  static const base::json::Fields<IDs> kFields("entry.IDs", {{"type", &IDs::Type},
                                                             {"dn", &IDs::DN},
                                                             {"entryUUID", &IDs::EntryUUID},
                                                             {"primaryID", &IDs::PrimaryID},
                                                             {"uniqueID", &IDs::UniqueID}});
  return kFields;
}

}  // namespace server::core::entry
