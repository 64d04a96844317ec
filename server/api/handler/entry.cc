#include "server/api/handler/entry.h"

#include <chrono>

#include "base/gotext/lower.h"

namespace server::api::handler {

namespace {

base::Time NowUTC() { return base::Time::FromSystem(std::chrono::system_clock::now()); }

// The four serialised members of an identifier part, decoded member by
// member (unknown members ignored).
struct IDsWire {
  DNParameter dn;
  std::string entryUUID;
  std::string primaryID;
  std::string uniqueID;
  static const base::json::Fields<IDsWire>& JsonFields() {
    static const base::json::Fields<IDsWire> f("handler.IDsParameter", {{"dn", &IDsWire::dn},
                                                                        {"entryUUID", &IDsWire::entryUUID},
                                                                        {"primaryID", &IDsWire::primaryID},
                                                                        {"uniqueID", &IDsWire::uniqueID}});
    return f;
  }
};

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

base::Result<IDsParameter> DecodeIDs(const base::json::Node& n) {
  IDsWire w;
  if (auto r = base::json::Decode(n, w); !r)
    return base::Fail(base::Wrap("failed to unmarshal ids request", r.error()));
  IDsParameter p;
  p.DN = std::move(w.dn);
  p.EntryUUID = std::move(w.entryUUID);
  p.PrimaryID = std::move(w.primaryID);
  p.UniqueID = std::move(w.uniqueID);
  if (auto r = p.Validate(); !r) return base::Fail(base::Wrap("failed to validate", r.error()));
  return p;
}

struct EntryWire {
  DNParameter dn;
  core::entry::Attribute attributes;
  core::entry::OperationalAttribute operationalAttributes;
  base::Time updatedAt;
  bool force = false;
  bool merge = false;
  bool exclusion = false;
  static const base::json::Fields<EntryWire>& JsonFields() {
    using R = EntryWire;
    static const base::json::Fields<R> f("handler.EntryRequest", {{"dn", &R::dn},
                                                                  {"attributes", &R::attributes},
                                                                  {"operationalAttributes", &R::operationalAttributes},
                                                                  {"updatedAt", &R::updatedAt},
                                                                  {"force", &R::force},
                                                                  {"merge", &R::merge},
                                                                  {"exclusion", &R::exclusion}});
    return f;
  }
};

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

// A JSON integer for skip and limit; null reads as 0.
base::Result<int64_t> DecodeCount(const base::json::Node& n, std::string_view what) {
  if (n.kind == base::json::Node::Kind::kNull) return 0;
  int64_t v = 0;
  if (n.kind == base::json::Node::Kind::kNumber && base::json::Decode(n, v)) return v;
  return base::Fail("failed to unmarshal " + std::string(what) + ": " + NodeText(n));
}

}  // namespace

std::string NodeText(const base::json::Node& n) {
  using K = base::json::Node::Kind;
  if (n.kind != K::kArray && n.kind != K::kObject) return n.Literal();
  std::string out(1, n.kind == K::kArray ? '[' : '{');
  if (n.kind == K::kArray) {
    for (size_t i = 0; i < n.elements.size(); ++i) out += (i ? "," : "") + NodeText(n.elements[i]);
  } else {
    for (size_t i = 0; i < n.members.size(); ++i) {
      if (i) out += ',';
      base::json::AppendString(out, n.members[i].first, false);
      out += ':' + NodeText(n.members[i].second);
    }
  }
  out += n.kind == K::kArray ? ']' : '}';
  return out;
}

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

void Codec<IDsParameter>::Encode(Encoder& e, const IDsParameter& v) { EncodeIDs(e, v, true); }
Result<void> Codec<IDsParameter>::Decode(const Node& n, IDsParameter& v, DecodeState&) {
  auto p = DecodeIDs(n);
  if (!p) return Fail(p.error());
  v = *std::move(p);
  return {};
}

void Codec<IDsRequest>::Encode(Encoder& e, const IDsRequest& v) { EncodeIDs(e, v.IDs, true); }
Result<void> Codec<IDsRequest>::Decode(const Node& n, IDsRequest& v, DecodeState& s) {
  return Codec<IDsParameter>::Decode(n, v.IDs, s);
}

void Codec<EntryRequest>::Encode(Encoder& e, const EntryRequest& v) {
  EntryWire w{v.DN, v.Attributes, v.OperationalAttributes, v.UpdatedAt, v.Force, v.Merge, v.Exclusion};
  Codec<EntryWire>::Encode(e, w);
}
Result<void> Codec<EntryRequest>::Decode(const Node& n, EntryRequest& v, DecodeState&) {
  EntryWire w;
  if (auto r = json::Decode(n, w, {.disallow_unknown_fields = true}); !r) {
    return Fail(Wrap("failed to unmarshal entry request", r.error()));
  }
  v.DN = std::move(w.dn);
  v.Attributes = w.attributes.Lowered();
  v.OperationalAttributes = std::move(w.operationalAttributes);
  v.UpdatedAt = w.updatedAt.IsZero() ? NowUTC() : w.updatedAt;
  v.Force = w.force;
  v.Merge = w.merge;
  v.Exclusion = w.exclusion;
  return {};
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
Result<void> Codec<AliasRequest>::Decode(const Node& n, AliasRequest& v, DecodeState&) {
  AliasWire w;
  if (!json::Decode(n, w)) return Fail("failed to unmarshal alias request: " + NodeText(n));
  v.AliasAttribute = ToLower(w.aliasAttribute);
  v.AliasValue = std::move(w.aliasValue);
  return {};
}

void Codec<SkipParameter>::Encode(Encoder& e, const SkipParameter& v) { e.Int(v.value); }
Result<void> Codec<SkipParameter>::Decode(const Node& n, SkipParameter& v, DecodeState&) {
  auto c = DecodeCount(n, "skip");
  if (!c) return Fail(c.error());
  v.value = *c < 0 ? 0 : *c;
  return {};
}

void Codec<LimitParameter>::Encode(Encoder& e, const LimitParameter& v) { e.Int(v.value); }
Result<void> Codec<LimitParameter>::Decode(const Node& n, LimitParameter& v, DecodeState&) {
  auto c = DecodeCount(n, "limit");
  if (!c) return Fail(c.error());
  v.value = *c <= 0 ? 10 : (*c > 500 ? 500 : *c);
  return {};
}

void Codec<ResponseFormat>::Encode(Encoder& e, const ResponseFormat& v) { e.String(v.value); }
Result<void> Codec<ResponseFormat>::Decode(const Node& n, ResponseFormat& v, DecodeState&) {
  if (n.kind != Node::Kind::kString && n.kind != Node::Kind::kNull) return Fail("should be a string");
  v.value = n.kind == Node::Kind::kNull ? "" : n.text;
  if (v.value != "json" && v.value != "csv") return Fail("format should be \"json\" or \"csv\": " + v.value);
  return {};
}

}  // namespace base::json
