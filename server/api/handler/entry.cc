/*
 * Decodes, checks, normalises and writes the bodies of the directory entry calls. Each field table
 * names a record's JSON members, and some carry a decoded hook that validates or fills in values
 * once the members are read. The codecs at the end serve records that a table alone cannot
 * express. Exclusion and password requests are one flat object in JSON but two parts in memory:
 * EncodeIDs helps to write them, and ReadTwoDocuments reads the same text twice. Skip and limit
 * share ReadCount and then apply their own bounds.
 */
#include "server/api/handler/entry.h"

#include <chrono>
#include <utility>

#include "base/gotext/lower.h"

namespace server::api::handler {

namespace {

base::Time NowUTC() { return base::Time::FromSystem(std::chrono::system_clock::now()); }

// With open_close false it writes bare members into an object that the caller has begun and will
// end, so the caller can add its own members beside them. Empty identifiers are written as "" and
// not left out.
void EncodeIDs(base::json::Encoder& e, const IDsParameter& p, bool open_close) {
  if (open_close) e.BeginObject();
  e.Key("dn");
  e.String(p.DN.String());
  e.Key("entryUUID");
  e.String(p.EntryUUID);
  e.Key("primaryID");
  e.String(p.PrimaryID);
  e.Key("uniqueID");
  e.String(p.UniqueID);
  if (open_close) e.EndObject();
}

// Decodes text as the members of R's field table, as json.Unmarshal of the
// same bytes into a plain struct does: for the codecs that read their
// value's whole text first.
template <class R>
base::Result<void> UnmarshalMembers(std::string_view text, R& v) {
  base::json::DecodeState s;
  base::json::Reader r(text);
  // Calls RecordCodec and not Codec<R>: the Codec of these records calls this function from its
  // own Read, so going through it would recurse without end.
  if (auto res = base::json::RecordCodec<R>::Read(r, v, s); !res) return res;
  // Read can return success and still have put an error aside in the state, so both places must be
  // checked.
  if (s.saved) return base::Fail(*s.saved);
  return {};
}

// A request decoded in two documents from its value's text: the identifier
// part, then R's own members; each part is fresh, the first error ranks
// first.
template <class R>
base::Result<std::pair<IDsParameter, R>> ReadTwoDocuments(base::json::Reader& r) {
  std::string_view text;
  // Takes the whole value off the reader at once, so r already stands behind it while both passes
  // work on the text.
  if (!r.Skip(&text)) return base::json::Reader::SyntaxError();
  std::pair<IDsParameter, R> parts;
  // This pass ignores R's members and the next one leaves the identifiers alone. From
  // {"dn":"cn=a","exclusion":true} the first takes dn and the second exclusion. If both values are
  // bad, only the error about the identifiers is reported.
  if (auto res = base::json::Unmarshal(text, parts.first); !res) {
    return base::Fail(base::Wrap("failed to unmarshal ids", res.error()));
  }
  if (auto res = UnmarshalMembers(text, parts.second); !res) {
    return base::Fail(base::Wrap("failed to unmarshal alias", res.error()));
  }
  return parts;
}

// A JSON integer for skip and limit; null reads as 0. Other values fail
// with their text as received.
base::Result<int64_t> ReadCount(base::json::Reader& r, std::string_view what) {
  using base::json::Node;
  using base::json::Reader;
  // The kind must be looked at before Skip consumes the value.
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
    return 0;
  }
  std::string_view text;
  if (!r.Skip(&text)) return Reader::SyntaxError();
  if (k == Node::Kind::kNumber) {
    // A number that is not a signed integer falls through to the error below, as a string or an
    // object does. The text is quoted raw, so "abc" appears there with its quotation marks.
    if (const auto v = base::json::detail::ParseSigned(text)) return *v;
  }
  return base::Fail("failed to unmarshal " + std::string(what) + ": " + std::string(text));
}

}  // namespace

base::Result<void> IDsParameter::Validate() const {
  // Tests the canonical text, so a dn sent as null or "" counts as not given.
  if (DN.String().empty() && EntryUUID.empty() && PrimaryID.empty() && UniqueID.empty()) {
    return base::Fail(R"(required "dn", "entryUUID", "primaryID" or "uniqueID")");
  }
  return {};
}

// typ is not a JSON member, so decoding does not set it. The caller must do so before this call if
// the type matters.
std::map<std::string, std::string> IDsParameter::ToIDsMap() const {
  return {{"type", typ.value},   {"id", ""}, {"dn", DN.String()}, {"entryUUID", EntryUUID}, {"primaryID", PrimaryID},
          {"uniqueID", UniqueID}};
}

// The type comes in as an argument because the record has none. Unlike the map of IDsParameter,
// this one has no uniqueID key, so a reader must not rely on finding it.
std::map<std::string, std::string> EntryRequest::ToIDsMap(const core::entry::Type& t) const {
  return {{"type", t.value},
          {"id", ""},
          {"dn", DN.String()},
          {"entryUUID", OperationalAttributes.EntryUUID},
          {"primaryID", ""}};
}

base::Result<IDsParameter> MakeIDsParameter(const core::entry::IDs& ids) {
  IDsParameter p;
  // An empty DN is skipped and not parsed, so Parsed() stays without a value.
  if (!ids.DN.empty()) {
    if (auto r = p.DN.Parse(ids.DN); !r) return base::Fail(base::Wrap("failed to make dn parameter", r.error()));
  }
  p.EntryUUID = ids.EntryUUID;
  p.PrimaryID = ids.PrimaryID;
  p.UniqueID = ids.UniqueID;
  // Runs after all four identifiers are copied, since any one of them is enough.
  if (auto r = p.Validate(); !r) return base::Fail(base::Wrap("failed to validate", r.error()));
  return p;
}

const base::json::Fields<IDsParameter>& IDsParameter::JsonFields() {
  using R = IDsParameter;
  static const base::json::Fields<R> kFields(
      "handler.IDsParameter",
      {{"dn", &R::DN}, {"entryUUID", &R::EntryUUID}, {"primaryID", &R::PrimaryID}, {"uniqueID", &R::UniqueID}},
      {.own_document = "failed to unmarshal ids request", .decoded = [](R& p) -> base::Result<void> {
         // The hook belongs to the table, so it also runs for an IDsParameter nested in another
         // record, such as MemberRequest.
         if (auto r = p.Validate(); !r) return base::Fail(base::Wrap("failed to validate", r.error()));
         return {};
       }});
  return kFields;
}

const base::json::Fields<EntryRequest>& EntryRequest::JsonFields() {
  using R = EntryRequest;
  static const base::json::Fields<R> kFields(
      "handler.EntryRequest",
      {{"dn", &R::DN},
       {"attributes", &R::Attributes},
       {"operationalAttributes", &R::OperationalAttributes},
       {"updatedAt", &R::UpdatedAt},
       {"force", &R::Force},
       {"merge", &R::Merge},
       {"exclusion", &R::Exclusion}},
      {.own_document = "failed to unmarshal entry request", .strict = true, .decoded = [](R& v) -> base::Result<void> {
         v.Attributes = v.Attributes.Lowered();
         // Only a zero time is replaced; a time sent by the caller is kept.
         if (v.UpdatedAt.IsZero()) v.UpdatedAt = NowUTC();
         return {};
       }});
  return kFields;
}

const base::json::Fields<ExclusionRequest>& ExclusionRequest::JsonFields() {
  static const base::json::Fields<ExclusionRequest> kFields("handler.ExclusionRequest",
                                                            {{"exclusion", &ExclusionRequest::Exclusion}});
  return kFields;
}

const base::json::Fields<PasswordRequest>& PasswordRequest::JsonFields() {
  using R = PasswordRequest;
  static const base::json::Fields<R> kFields("handler.PasswordRequest",
                                             {{"password", &R::Password}, {"updatedAt", &R::UpdatedAt}},
                                             {.decoded = [](R& v) -> base::Result<void> {
                                               // Runs during the second pass of ReadTwoDocuments,
                                               // so the time is already filled in when
                                               // Codec<PasswordRequest>::Read copies it.
                                               if (v.UpdatedAt.IsZero()) v.UpdatedAt = NowUTC();
                                               return {};
                                             }});
  return kFields;
}

const base::json::Fields<AliasRequest>& AliasRequest::JsonFields() {
  using R = AliasRequest;
  static const base::json::Fields<R> kFields("handler.AliasRequest",
                                             {{"aliasAttribute", &R::AliasAttribute}, {"aliasValue", &R::AliasValue}},
                                             {.decoded = [](R& v) -> base::Result<void> {
                                               // Only the attribute name is lowered; the value
                                               // keeps its case.
                                               v.AliasAttribute = base::ToLower(v.AliasAttribute);
                                               return {};
                                             }});
  return kFields;
}

const base::json::Fields<MemberRequest>& MemberRequest::JsonFields() {
  // No hook of its own: {"group":{}} fails in the check of IDsParameter, while {} passes with both
  // parts empty. Code that needs both must check for them.
  static const base::json::Fields<MemberRequest> kFields(
      "handler.MemberRequest", {{"group", &MemberRequest::Group}, {"member", &MemberRequest::Member}});
  return kFields;
}

const base::json::Fields<EntryUpdateResponse>& EntryUpdateResponse::JsonFields() {
  static const base::json::Fields<EntryUpdateResponse> kFields(
      "handler.EntryUpdateResponse", {{"notificationID", &EntryUpdateResponse::NotificationID}});
  return kFields;
}

}  // namespace server::api::handler

namespace base::json {

using namespace server::api::handler;

// The wrapper does not show in JSON: the identifiers stand directly in the object, with no "IDs"
// member around them.
void Codec<IDsRequest>::Encode(Encoder& e, const IDsRequest& v) { EncodeIDs(e, v.IDs, true); }
Result<void> Codec<IDsRequest>::Read(Reader& r, IDsRequest& v, DecodeState& s) {
  return Codec<IDsParameter>::Read(r, v.IDs, s);
}

void Codec<ExclusionRequest>::Encode(Encoder& e, const ExclusionRequest& v) {
  e.BeginObject();
  EncodeIDs(e, v.IDs, false);
  // The key is written even when the flag has no value, so the third state is visible to the
  // receiver.
  e.Key("exclusion");
  Codec<std::optional<bool>>::Encode(e, v.Exclusion);
  e.EndObject();
}
Result<void> Codec<ExclusionRequest>::Read(Reader& r, ExclusionRequest& v, DecodeState&) {
  auto parts = ReadTwoDocuments<ExclusionRequest>(r);
  if (!parts) return Fail(parts.error());
  // v is touched only after both passes have succeeded, so a failed read leaves it as it was. IDs
  // is replaced whole, which also resets its server-side members to their defaults.
  v.IDs = std::move(parts->first);
  v.Exclusion = parts->second.Exclusion;
  return {};
}

void Codec<PasswordRequest>::Encode(Encoder& e, const PasswordRequest& v) {
  e.BeginObject();
  EncodeIDs(e, v.IDs, false);
  e.Key("password");
  e.String(v.Password.String());
  e.Key("updatedAt");
  Codec<Time>::Encode(e, v.UpdatedAt);
  e.EndObject();
}
Result<void> Codec<PasswordRequest>::Read(Reader& r, PasswordRequest& v, DecodeState&) {
  auto parts = ReadTwoDocuments<PasswordRequest>(r);
  if (!parts) return Fail(parts.error());
  // Takes over just the three decoded parts; out_of_scope stays as the caller had it.
  v.IDs = std::move(parts->first);
  v.Password = std::move(parts->second.Password);
  v.UpdatedAt = parts->second.UpdatedAt;
  return {};
}

void Codec<AliasRequest>::Encode(Encoder& e, const AliasRequest& v) { RecordCodec<AliasRequest>::Encode(e, v); }
Result<void> Codec<AliasRequest>::Read(Reader& r, AliasRequest& v, DecodeState&) {
  std::string_view text;  // quoted by the error as it stood
  if (!r.Skip(&text)) return Reader::SyntaxError();
  AliasRequest decoded;
  // The inner error is dropped and the received text takes its place: {"aliasValue":5} gives
  // "failed to unmarshal alias request: {"aliasValue":5}". Decoding goes into a local, so v is
  // unchanged on failure.
  if (!UnmarshalMembers(text, decoded)) return Fail("failed to unmarshal alias request: " + std::string(text));
  v = std::move(decoded);
  return {};
}

void Codec<SkipParameter>::Encode(Encoder& e, const SkipParameter& v) { e.Int(v.value); }
Result<void> Codec<SkipParameter>::Read(Reader& r, SkipParameter& v, DecodeState&) {
  auto c = ReadCount(r, "skip");
  if (!c) return Fail(c.error());
  // A skip of -3 becomes 0; there is no upper bound.
  v.value = *c < 0 ? 0 : *c;
  return {};
}

void Codec<LimitParameter>::Encode(Encoder& e, const LimitParameter& v) { e.Int(v.value); }
Result<void> Codec<LimitParameter>::Read(Reader& r, LimitParameter& v, DecodeState&) {
  auto c = ReadCount(r, "limit");
  if (!c) return Fail(c.error());
  // Null comes from ReadCount as 0 and so gives 10, as -1 does. 500 is kept and 501 becomes 500.
  v.value = *c <= 0 ? 10 : (*c > 500 ? 500 : *c);
  return {};
}

void Codec<ResponseFormat>::Encode(Encoder& e, const ResponseFormat& v) { e.String(v.value); }
Result<void> Codec<ResponseFormat>::Read(Reader& r, ResponseFormat& v, DecodeState&) {
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
    // Null is not a default here: it becomes the empty text, which the check below rejects.
    v.value.clear();
  } else if (k == Node::Kind::kString) {
    if (!r.ReadString(v.value)) return Reader::SyntaxError();
  } else {
    return Fail("should be a string");
  }
  // The comparison is exact, so "JSON" fails. By now v.value already holds the rejected text, so v
  // must not be used after an error.
  if (v.value != "json" && v.value != "csv") return Fail("format should be \"json\" or \"csv\": " + v.value);
  return {};
}

}  // namespace base::json
