// Request and answer records of the directory entry calls. They decode and
// check the operator's -data, normalise it and are sent as JSON bodies.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/gotext/gotime.h"
#include "base/json/json.h"
#include "server/api/handler/dn.h"
#include "server/config/secret.h"
#include "server/core/entry/attribute.h"
#include "server/core/entry/entry.h"
#include "server/core/entry/ids.h"

namespace server::api::handler {

// The requesting user's name; kept by the server side only.
using Requester = std::string;

// The identifier part of a request. Decoding (also as a member of another
// record) reads dn, entryUUID, primaryID and uniqueID, ignores other
// members, and validates: "failed to unmarshal ids request: %w",
// "failed to validate: %w".
struct IDsParameter {
  DNParameter DN;
  std::string EntryUUID;
  std::string PrimaryID;
  std::string UniqueID;
  // Server side only, never serialised.
  bool AllowNoEntry = false;
  Requester requester;
  core::entry::IDs ids;
  core::entry::Type typ;

  // At least one of the canonical DN, entryUUID, primaryID, uniqueID is set;
  // else "required \"dn\", \"entryUUID\", \"primaryID\" or \"uniqueID\"".
  base::Result<void> Validate() const;
  std::map<std::string, std::string> ToIDsMap() const;
  static const base::json::Fields<IDsParameter>& JsonFields();
};

// An IDsParameter from an identifier set (its type and store key unused):
// "failed to make dn parameter: %w", "failed to validate: %w".
base::Result<IDsParameter> MakeIDsParameter(const core::entry::IDs& ids);

struct IDsRequest {
  IDsParameter IDs;
  base::Result<void> Validate() const { return IDs.Validate(); }
  std::map<std::string, std::string> ToIDsMap() const { return IDs.ToIDsMap(); }
};

// The body that creates or updates an entry. Decoding is strict (unknown
// members fail, also inside operationalAttributes): "failed to unmarshal
// entry request: %w"; attribute names come out lower-cased, and a missing
// or zero updatedAt becomes the decoding time in UTC.
struct EntryRequest {
  DNParameter DN;
  core::entry::Attribute Attributes;
  core::entry::OperationalAttribute OperationalAttributes;
  base::Time UpdatedAt;
  bool Force = false;
  bool Merge = false;
  bool Exclusion = false;
  Requester requester;  // server side only

  std::map<std::string, std::string> ToIDsMap(const core::entry::Type& t) const;
  static const base::json::Fields<EntryRequest>& JsonFields();
};

// An identifier part and a three-state exclusion flag (null when absent).
// Decoding reads the object twice, as two documents whose errors rank in
// that order: as an IDsParameter ("failed to unmarshal ids: %w"), then as
// the members of the field table ("failed to unmarshal alias: %w").
struct ExclusionRequest {
  IDsParameter IDs;
  std::optional<bool> Exclusion;
  base::Result<void> Validate() const { return IDs.Validate(); }
  std::map<std::string, std::string> ToIDsMap() const { return IDs.ToIDsMap(); }
  // The members besides the identifier part.
  static const base::json::Fields<ExclusionRequest>& JsonFields();
};

// An identifier part, the new password and the time of the change (the
// decoding time in UTC when absent or zero). The password logs as "***".
// Decoded in two documents as ExclusionRequest is.
struct PasswordRequest {
  IDsParameter IDs;
  config::Secret Password;
  base::Time UpdatedAt;
  bool out_of_scope = false;  // server side only
  base::Result<void> Validate() const { return IDs.Validate(); }
  std::map<std::string, std::string> ToIDsMap() const { return IDs.ToIDsMap(); }
  // The members besides the identifier part.
  static const base::json::Fields<PasswordRequest>& JsonFields();
};

// A group and a member; each part present must name its entry, an absent
// one stays empty.
struct MemberRequest {
  IDsParameter Group;
  IDsParameter Member;
  static const base::json::Fields<MemberRequest>& JsonFields();
};

// An alias lookup: "failed to unmarshal alias request: %s" with the text
// received; the attribute name comes out lower-cased.
struct AliasRequest {
  std::string AliasAttribute;
  std::string AliasValue;
  static const base::json::Fields<AliasRequest>& JsonFields();
};

using AliasResponse = std::vector<core::entry::IDs>;

struct EntryUpdateResponse {
  std::string NotificationID;
  static const base::json::Fields<EntryUpdateResponse>& JsonFields();
};

// Items of a list to skip: "failed to unmarshal skip: %s"; negative is 0.
struct SkipParameter {
  int64_t value = 0;
  friend bool operator==(const SkipParameter&, const SkipParameter&) = default;
};
// Items of a list to return: "failed to unmarshal limit: %s"; 0 or below
// is 10, above 500 is 500. An absent member stays 0.
struct LimitParameter {
  int64_t value = 0;
  friend bool operator==(const LimitParameter&, const LimitParameter&) = default;
};

// "json" or "csv": "should be a string", "format should be \"json\" or \"csv\": %s".
struct ResponseFormat {
  std::string value;
};

}  // namespace server::api::handler

namespace base::json {

// Codecs of their own: the records that read their value's whole text (an
// error that quotes it, or the object decoded as two documents) build on
// the RecordCodec of their field table.
#define MORVA_HANDLER_CODEC(T, GO)                                                   \
  template <>                                                                        \
  struct Codec<server::api::handler::T> {                                            \
    static void Encode(Encoder& e, const server::api::handler::T& v);                \
    static Result<void> Read(Reader& r, server::api::handler::T& v, DecodeState& s); \
    static bool IsEmpty(const server::api::handler::T&) { return false; }            \
    static std::string GoType() { return GO; }                                       \
  };

MORVA_HANDLER_CODEC(IDsRequest, "handler.IDsRequest")
MORVA_HANDLER_CODEC(ExclusionRequest, "handler.ExclusionRequest")
MORVA_HANDLER_CODEC(PasswordRequest, "handler.PasswordRequest")
MORVA_HANDLER_CODEC(AliasRequest, "handler.AliasRequest")
MORVA_HANDLER_CODEC(SkipParameter, "handler.SkipParameter")
MORVA_HANDLER_CODEC(LimitParameter, "handler.LimitParameter")
MORVA_HANDLER_CODEC(ResponseFormat, "handler.ResponseFormat")

#undef MORVA_HANDLER_CODEC

}  // namespace base::json
