#include "server/api/handler/entry.h"

#include <chrono>

#include "base/gotext/lower.h"
#include "base/json/received.h"

namespace server::api::handler {

namespace {

base::Time NowUTC() { return base::Time::FromSystem(std::chrono::system_clock::now()); }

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

// ExclusionRequest and PasswordRequest decode their object twice, as an
// identifier part and as the rest, each with its own errors, the first
// one's ranking first: they decode from a tree of it.
base::Result<IDsParameter> DecodeIDs(const base::json::Node& n) {
  IDsParameter p;
  if (auto r = base::json::Decode(n, p); !r) return base::Fail(r.error());
  return p;
}

struct ExclusionWire {
  std::optional<bool> exclusion;
  static const base::json::Fields<ExclusionWire>& JsonFields() {
    static const base::json::Fields<ExclusionWire> f("handler.ExclusionRequest",
                                                     {{"exclusion", &ExclusionWire::exclusion}});
    return f;
  }
};

struct PasswordWire {
  config::Secret password;
  base::Time updatedAt;
  static const base::json::Fields<PasswordWire>& JsonFields() {
    static const base::json::Fields<PasswordWire> f(
        "handler.PasswordRequest", {{"password", &PasswordWire::password}, {"updatedAt", &PasswordWire::updatedAt}});
    return f;
  }
};

struct AliasWire {
  std::string aliasAttribute;
  std::string aliasValue;
  static const base::json::Fields<AliasWire>& JsonFields() {
    static const base::json::Fields<AliasWire> f(
        "handler.AliasRequest",
        {{"aliasAttribute", &AliasWire::aliasAttribute}, {"aliasValue", &AliasWire::aliasValue}});
    return f;
  }
};

// A JSON integer for skip and limit; null reads as 0. received is the
// member's text as it came (empty: not known).
base::Result<int64_t> DecodeCount(const base::json::Node& n, std::string_view received, std::string_view what) {
  if (n.kind == base::json::Node::Kind::kNull) return 0;
  int64_t v = 0;
  if (n.kind == base::json::Node::Kind::kNumber && base::json::Decode(n, v)) return v;
  return base::Fail("failed to unmarshal " + std::string(what) + ": " + base::json::ReceivedText(n, received));
}

base::Result<void> DecodeAlias(const base::json::Node& n, std::string_view received, AliasRequest& v) {
  AliasWire w;
  if (!base::json::Decode(n, w)) {
    return base::Fail("failed to unmarshal alias request: " + base::json::ReceivedText(n, received));
  }
  v.AliasAttribute = base::ToLower(w.aliasAttribute);
  v.AliasValue = std::move(w.aliasValue);
  return {};
}

base::Result<void> DecodeSkip(const base::json::Node& n, std::string_view received, SkipParameter& v) {
  auto c = DecodeCount(n, received, "skip");
  if (!c) return base::Fail(c.error());
  v.value = *c < 0 ? 0 : *c;
  return {};
}

base::Result<void> DecodeLimit(const base::json::Node& n, std::string_view received, LimitParameter& v) {
  auto c = DecodeCount(n, received, "limit");
  if (!c) return base::Fail(c.error());
  v.value = *c <= 0 ? 10 : (*c > 500 ? 500 : *c);
  return {};
}

// Read for a codec whose decoding quotes the text received.
template <class T>
base::Result<void> ReadQuoting(base::json::Reader& r, T& v,
                               base::Result<void> (*decode)(const base::json::Node&, std::string_view, T&)) {
  base::json::Node n;
  std::string_view text;
  if (!base::json::ReadReceived(r, n, text)) return base::json::Reader::SyntaxError();
  return decode(n, text, v);
}

}  // namespace

base::Result<void> IDsParameter::Validate() const {
  if (DN.String().empty() && EntryUUID.empty() && PrimaryID.empty() && UniqueID.empty()) {
    return base::Fail(R"(required "dn", "entryUUID", "primaryID" or "uniqueID")");
  }
  return {};
}

std::map<std::string, std::string> IDsParameter::ToIDsMap() const {
  return {{"type", typ.value},   {"id", ""}, {"dn", DN.String()}, {"entryUUID", EntryUUID}, {"primaryID", PrimaryID},
          {"uniqueID", UniqueID}};
}

std::map<std::string, std::string> EntryRequest::ToIDsMap(const core::entry::Type& t) const {
  return {{"type", t.value},
          {"id", ""},
          {"dn", DN.String()},
          {"entryUUID", OperationalAttributes.EntryUUID},
          {"primaryID", ""}};
}

base::Result<IDsParameter> MakeIDsParameter(const core::entry::IDs& ids) {
  IDsParameter p;
  if (!ids.DN.empty()) {
    if (auto r = p.DN.Parse(ids.DN); !r) return base::Fail(base::Wrap("failed to make dn parameter", r.error()));
  }
  p.EntryUUID = ids.EntryUUID;
  p.PrimaryID = ids.PrimaryID;
  p.UniqueID = ids.UniqueID;
  if (auto r = p.Validate(); !r) return base::Fail(base::Wrap("failed to validate", r.error()));
  return p;
}

const base::json::Fields<IDsParameter>& IDsParameter::JsonFields() {
  using R = IDsParameter;
  static const base::json::Fields<R> f(
      "handler.IDsParameter",
      {{"dn", &R::DN}, {"entryUUID", &R::EntryUUID}, {"primaryID", &R::PrimaryID}, {"uniqueID", &R::UniqueID}},
      {.own_document = "failed to unmarshal ids request", .decoded = [](R& p) -> base::Result<void> {
         if (auto r = p.Validate(); !r) return base::Fail(base::Wrap("failed to validate", r.error()));
         return {};
       }});
  return f;
}

const base::json::Fields<EntryRequest>& EntryRequest::JsonFields() {
  using R = EntryRequest;
  static const base::json::Fields<R> f(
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
         if (v.UpdatedAt.IsZero()) v.UpdatedAt = NowUTC();
         return {};
       }});
  return f;
}

const base::json::Fields<MemberRequest>& MemberRequest::JsonFields() {
  static const base::json::Fields<MemberRequest> f(
      "handler.MemberRequest", {{"group", &MemberRequest::Group}, {"member", &MemberRequest::Member}});
  return f;
}

const base::json::Fields<EntryUpdateResponse>& EntryUpdateResponse::JsonFields() {
  static const base::json::Fields<EntryUpdateResponse> f("handler.EntryUpdateResponse",
                                                         {{"notificationID", &EntryUpdateResponse::NotificationID}});
  return f;
}

}  // namespace server::api::handler

namespace base::json {

using namespace server::api::handler;

void Codec<IDsRequest>::Encode(Encoder& e, const IDsRequest& v) { EncodeIDs(e, v.IDs, true); }
Result<void> Codec<IDsRequest>::Decode(const Node& n, IDsRequest& v, DecodeState& s) {
  return Codec<IDsParameter>::Decode(n, v.IDs, s);
}
Result<void> Codec<IDsRequest>::Read(Reader& r, IDsRequest& v, DecodeState& s) {
  return Codec<IDsParameter>::Read(r, v.IDs, s);
}

void Codec<ExclusionRequest>::Encode(Encoder& e, const ExclusionRequest& v) {
  e.BeginObject();
  EncodeIDs(e, v.IDs, false);
  e.Key("exclusion");
  Codec<std::optional<bool>>::Encode(e, v.Exclusion);
  e.EndObject();
}
Result<void> Codec<ExclusionRequest>::Decode(const Node& n, ExclusionRequest& v, DecodeState&) {
  auto ids = DecodeIDs(n);
  if (!ids) return Fail(Wrap("failed to unmarshal ids", ids.error()));
  ExclusionWire w;
  if (auto r = json::Decode(n, w); !r) return Fail(Wrap("failed to unmarshal alias", r.error()));
  v.IDs = *std::move(ids);
  v.Exclusion = w.exclusion;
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
Result<void> Codec<PasswordRequest>::Decode(const Node& n, PasswordRequest& v, DecodeState&) {
  auto ids = DecodeIDs(n);
  if (!ids) return Fail(Wrap("failed to unmarshal ids", ids.error()));
  PasswordWire w;
  if (auto r = json::Decode(n, w); !r) return Fail(Wrap("failed to unmarshal alias", r.error()));
  v.IDs = *std::move(ids);
  v.Password = std::move(w.password);
  v.UpdatedAt = w.updatedAt.IsZero() ? NowUTC() : w.updatedAt;
  return {};
}

void Codec<AliasRequest>::Encode(Encoder& e, const AliasRequest& v) {
  Codec<AliasWire>::Encode(e, AliasWire{v.AliasAttribute, v.AliasValue});
}
Result<void> Codec<AliasRequest>::Decode(const Node& n, AliasRequest& v, DecodeState&) { return DecodeAlias(n, {}, v); }
Result<void> Codec<AliasRequest>::Read(Reader& r, AliasRequest& v, DecodeState&) {
  return server::api::handler::ReadQuoting(r, v, &server::api::handler::DecodeAlias);
}

void Codec<SkipParameter>::Encode(Encoder& e, const SkipParameter& v) { e.Int(v.value); }
Result<void> Codec<SkipParameter>::Decode(const Node& n, SkipParameter& v, DecodeState&) {
  return DecodeSkip(n, {}, v);
}
Result<void> Codec<SkipParameter>::Read(Reader& r, SkipParameter& v, DecodeState&) {
  return server::api::handler::ReadQuoting(r, v, &server::api::handler::DecodeSkip);
}

void Codec<LimitParameter>::Encode(Encoder& e, const LimitParameter& v) { e.Int(v.value); }
Result<void> Codec<LimitParameter>::Decode(const Node& n, LimitParameter& v, DecodeState&) {
  return DecodeLimit(n, {}, v);
}
Result<void> Codec<LimitParameter>::Read(Reader& r, LimitParameter& v, DecodeState&) {
  return server::api::handler::ReadQuoting(r, v, &server::api::handler::DecodeLimit);
}

void Codec<ResponseFormat>::Encode(Encoder& e, const ResponseFormat& v) { e.String(v.value); }
Result<void> Codec<ResponseFormat>::Decode(const Node& n, ResponseFormat& v, DecodeState&) {
  if (n.kind != Node::Kind::kString && n.kind != Node::Kind::kNull) return Fail("should be a string");
  v.value = n.kind == Node::Kind::kNull ? "" : n.text;
  if (v.value != "json" && v.value != "csv") return Fail("format should be \"json\" or \"csv\": " + v.value);
  return {};
}

}  // namespace base::json
