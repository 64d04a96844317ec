/*
 * Keeps a small directory of users, groups, units and memberships in memory and serves it over
 * HTTP. A handler decodes the JSON body, takes the directory's mutex, looks the entry up by its
 * identifiers and then answers or changes it. Listings run the decoded query over the entries,
 * sort them, cut out a page and encode it. Successful writes finish in Notified, whose generation
 * count tells the listing cache that its answer is out of date. Pointers to entries hold only
 * under the lock and until the vector changes.
 */
#include "sandbox/directory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>

#include "base/gotext/lower.h"
#include "base/json/json.h"
#include "sandbox/state.h"
#include "server/api/handler/entry.h"
#include "server/core/query/query.h"
#include "server/core/sort/sort.h"
#include "server/lib/query/query.h"

namespace sandbox {

namespace {

namespace entry = server::core::entry;
namespace handler = server::api::handler;
namespace lq = server::lib::query;
using server::core::member::Entity;

base::Time Now() { return base::Time::FromSystem(std::chrono::system_clock::now()); }

// Pads to twelve digits, the length of a UUID's last group, so a prefix with the first four groups
// gives a whole UUID. Serial(7, "user") is "user000000000007". The longest prefix used here has 24
// characters, which with up to 20 digits still fits the buffer.
std::string Serial(uint64_t n, const char* prefix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%012llu", prefix, static_cast<unsigned long long>(n));
  return buf;
}

// The attribute whose value is an entry's unique ID.
const char* UniqueAttribute(const entry::Type& t) {
  if (t == entry::kUser) return "uid";
  if (t == entry::kGroup) return "cn";
  return "ou";
}

// Worked out from the entry on each call, so it follows later attribute changes. primaryID, in
// contrast, is stored when the entry is created.
std::string UniqueID(const DirEntry& e) { return entry::getUniqueID(e.base, UniqueAttribute(e.type)); }

// The result is a copy. A membership built from it keeps the identifiers as they were when the
// member was added.
entry::IDs IDsOf(const DirEntry& e) {
  entry::IDs ids;
  ids.Type = e.type;
  ids.DN = e.base.DN;
  ids.EntryUUID = e.base.OperationalAttributes.EntryUUID;
  ids.PrimaryID = e.primaryID;
  ids.UniqueID = UniqueID(e);
  return ids;
}

// The first entry of the type that any given identifier names.
DirEntry* Find(Directory& d, const entry::Type& t, const handler::IDsParameter& p) {
  // The caller must hold d.mu. Empty identifiers are skipped, as an empty primaryID in the request
  // would otherwise match a unit, which is created without one. If the identifiers name different
  // entries, the one stored first wins, whichever identifier it matched.
  for (DirEntry& e : d.entries) {
    if (e.type != t) continue;
    if ((!p.DN.String().empty() && e.base.DN == p.DN.String()) ||
        (!p.EntryUUID.empty() && e.base.OperationalAttributes.EntryUUID == p.EntryUUID) ||
        (!p.PrimaryID.empty() && e.primaryID == p.PrimaryID) || (!p.UniqueID.empty() && UniqueID(e) == p.UniqueID)) {
      return &e;
    }
  }
  return nullptr;
}

template <class T>
HttpReply Json(int status, const T& v) {
  HttpReply r;
  r.status = status;
  r.body = base::json::Marshal(v, false);
  r.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
  return r;
}

// Ends a successful write and needs d.mu held. Raising the generation makes the cached listing
// stale, so a write that skips this leaves old listings in use. The response number comes from the
// same counter as generated entryUUIDs: a first entry created without a UUID gets 1 and its
// response 2.
HttpReply Notified(Directory& d) {
  ++d.generation;
  return Json(200, handler::EntryUpdateResponse{Serial(++d.serial, "00000000-0000-4000-8000-")});
}

// Passes the decoder's error on, which the handlers turn into a 400 before they take the lock.
template <class T>
base::Result<T> Body(const HttpRequest& req) {
  T v;
  if (auto r = base::json::Unmarshal(req.body, v); !r) return base::Fail(r.error());
  return v;
}

void EncodeEntry(base::json::Encoder& enc, const DirEntry& e) {
  if (e.type == entry::kUser) {
    entry::User u;
    // The cast assigns just the common part; what belongs to one type is set separately. A unit
    // has neither a primaryID nor a password time in its output.
    static_cast<entry::Base&>(u) = e.base;
    u.PrimaryID = e.primaryID;
    u.PasswordUpdatedAt = e.passwordUpdatedAt;
    base::json::Codec<entry::User>::Encode(enc, u);
  } else if (e.type == entry::kGroup) {
    entry::Group g;
    static_cast<entry::Base&>(g) = e.base;
    g.PrimaryID = e.primaryID;
    base::json::Codec<entry::Group>::Encode(enc, g);
  } else {
    entry::OrganizationalUnit ou;
    static_cast<entry::Base&>(ou) = e.base;
    base::json::Codec<entry::OrganizationalUnit>::Encode(enc, ou);
  }
}

// ---- query evaluation ----

lq::Value EntryField(const DirEntry& e, const std::string& field) {
  // Gives the value that a query or sort key names. Null stands for a field that is unknown or
  // absent, which lets a query for null find entries without it.
  if (field == "dn") return e.base.DN;
  if (field == "entryUUID" || field == "operationalAttributes.entryUUID") {
    return e.base.OperationalAttributes.EntryUUID;
  }
  if (field == "primaryID") return e.primaryID;
  if (field == "uniqueID") return UniqueID(e);
  if (field == "exclusion") return e.base.Exclusion;
  if (field == "updatedAt") return e.base.UpdatedAt;
  if (field == "passwordUpdatedAt" && e.passwordUpdatedAt) return *e.passwordUpdatedAt;
  if (field.starts_with("attributes.") && e.base.Attributes) {
    // 11 is the length of "attributes.". The value is a list even for an attribute with one value,
    // so the comparisons have to deal with lists.
    auto [values, ok] = e.base.Attributes->Get(field.substr(11));
    if (ok) return values;
  }
  return lq::Null{};
}

lq::Value IDsField(const entry::IDs& ids, std::string_view field) {
  if (field == "dn") return ids.DN;
  if (field == "entryUUID") return ids.EntryUUID;
  if (field == "primaryID") return ids.PrimaryID;
  if (field == "uniqueID") return ids.UniqueID;
  return lq::Null{};
}

lq::Value MemberField(const Entity& m, const std::string& field) {
  if (field == "id" || field == "_id") return m.ID;
  if (field == "registeredAt") return m.RegisteredAt;
  if (field == "groupDN") return m.Group.DN;
  if (field == "memberDN") return m.Member.DN;
  // The prefix is cut off and the rest looked up among the identifiers, so "group.dn" and
  // "groupDN" give the same value.
  if (field.starts_with("group.")) return IDsField(m.Group, std::string_view(field).substr(6));
  if (field.starts_with("member.")) return IDsField(m.Member, std::string_view(field).substr(7));
  return lq::Null{};
}

bool Equal(const lq::Value& field, const lq::Value& v) {
  // Null is settled here: it equals an absent field and nothing else. Other values go to
  // CompareAny.
  if (std::holds_alternative<lq::Null>(v)) return std::holds_alternative<lq::Null>(field);
  return lq::CompareAny(field, v, "=");
}

bool MatchOperator(const lq::Value& field, const lq::Operator& op) {
  return std::visit(
      [&](const auto& o) -> bool {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, lq::Equal>) {
          return Equal(field, o.Value);
        } else if constexpr (std::is_same_v<T, lq::NotEqual>) {
          return !Equal(field, o.Value);
        } else if constexpr (std::is_same_v<T, lq::In>) {
          // An empty list of values matches nothing.
          return std::any_of(o.Values.begin(), o.Values.end(), [&](const lq::Value& v) { return Equal(field, v); });
        } else if constexpr (std::is_same_v<T, lq::Not>) {
          // All inner operators have to fail. If one of two holds, the field is rejected, and with
          // no inner operators it passes.
          return std::none_of(o.Expressions.begin(), o.Expressions.end(),
                              [&](const lq::Operator& x) { return MatchOperator(field, x); });
        } else if constexpr (std::is_same_v<T, lq::Regex>) {
          auto flags = std::regex::ECMAScript;
          // Of the pattern's options only "i" has an effect.
          if (o.Pattern.Options.find('i') != std::string::npos) flags |= std::regex::icase;
          std::regex re;
          try {
            re = std::regex(o.Pattern.Pattern, flags);
          } catch (const std::regex_error&) {
            // A pattern that does not compile matches no field instead of failing the request.
            // Inside a Not the same pattern therefore lets every field through.
            return false;
          }
          // The search is not anchored: "an" finds "Jan". For a list, one matching element is
          // enough.
          auto search = [&](const std::string& s) { return std::regex_search(s, re); };
          if (const auto* s = std::get_if<std::string>(&field)) return search(*s);
          if (const auto* l = std::get_if<std::vector<std::string>>(&field))
            return std::any_of(l->begin(), l->end(), search);
          return false;
        } else {
          // The remaining operators carry their own comparison.
          return o.Compare(field);
        }
      },
      op.op);
}

template <class Record, class FieldOf>
bool Matches(const Record& r, const lq::DefaultQuery& q, FieldOf field_of) {
  // Conditions on different fields must all hold, so an empty query matches every record. A
  // condition is a plain value to equal, a list of operators that must all hold, or a group of
  // sub-queries of which one is enough.
  for (const auto& [field, cond] : q.Raw) {
    bool ok = std::visit(
        [&](const auto& c) -> bool {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, lq::Value>) {
            return Equal(field_of(r, field), c);
          } else if constexpr (std::is_same_v<T, std::vector<lq::Operator>>) {
            const lq::Value v = field_of(r, field);
            return std::all_of(c.begin(), c.end(), [&](const lq::Operator& op) { return MatchOperator(v, op); });
          } else {
            // An empty group sets no condition; any_of alone would return false and reject every
            // record.
            if (c.Queries.empty()) return true;
            return std::any_of(c.Queries.begin(), c.Queries.end(),
                               [&](const lq::DefaultQuery& sub) { return Matches(r, sub, field_of); });
          }
        },
        cond);
    if (!ok) return false;
  }
  return true;
}

// An order for sorting: texts, times, booleans and numbers by value, lists
// by their first element, absent values first.
bool Less(const lq::Value& a, const lq::Value& b) {
  // Values of different kinds are ranked by their place in the variant, which keeps the order
  // consistent when a field is a text in one record and missing in another.
  if (a.index() != b.index()) return a.index() < b.index();
  if (const auto* s = std::get_if<std::string>(&a)) return *s < std::get<std::string>(b);
  if (const auto* t = std::get_if<base::Time>(&a)) return *t < std::get<base::Time>(b);
  if (const auto* x = std::get_if<bool>(&a)) return *x < std::get<bool>(b);
  if (const auto* d = std::get_if<double>(&a)) return *d < std::get<double>(b);
  if (const auto* l = std::get_if<std::vector<std::string>>(&a)) {
    const auto& r = std::get<std::vector<std::string>>(b);
    // An empty list sorts like a list starting with an empty text.
    return (l->empty() ? "" : l->front()) < (r.empty() ? "" : r.front());
  }
  // Two absent values count as equal, so the stable sort leaves such records in their stored
  // order.
  return false;
}

// The body of a listing request. JsonFields ties the JSON names to the members, so a new option
// needs an entry there as well.
struct ListBody {
  handler::SkipParameter skip;
  handler::LimitParameter limit;
  server::core::sort::Option sort;
  server::core::query::Query query;
  static const base::json::Fields<ListBody>& JsonFields() {
    static const base::json::Fields<ListBody> kFields("sandbox.ListBody", {{"skip", &ListBody::skip},
                                                                           {"limit", &ListBody::limit},
                                                                           {"sort", &ListBody::sort},
                                                                           {"query", &ListBody::query}});
    return kFields;
  }
};

// Filters, sorts and pages records; limit 0 returns the rest.
template <class Record, class FieldOf>
std::vector<const Record*> Page(const std::vector<const Record*>& all, const ListBody& body, FieldOf field_of) {
  // Filtering comes first, then sorting, then skip and limit, so the page is counted over matching
  // records in their final order.
  std::vector<const Record*> out;
  for (const Record* r : all) {
    if (Matches(*r, body.query.Parsed(), field_of)) out.push_back(r);
  }
  if (!body.sort.Key.empty()) {
    const bool desc = body.sort.Direction.value == -1;
    std::stable_sort(out.begin(), out.end(), [&](const Record* a, const Record* b) {
      lq::Value va = field_of(*a, body.sort.Key), vb = field_of(*b, body.sort.Key);
      // Descending order swaps the arguments instead of negating the result: a negated Less would
      // call equal values smaller than each other, which a sort does not allow. Ties keep their
      // stored order in both directions.
      return desc ? Less(vb, va) : Less(va, vb);
    });
  }
  // A negative skip counts as 0 and one past the end stops at the end. With 25 matches, skip 20
  // and limit 10 return 5 records, and skip 30 returns none.
  const size_t skip = std::min<size_t>(out.size(), static_cast<size_t>(std::max<int64_t>(0, body.skip.value)));
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(skip));
  if (body.limit.value > 0 && out.size() > static_cast<size_t>(body.limit.value)) out.resize(body.limit.value);
  return out;
}

HttpReply BadRequest(const base::Error& e) { return HttpReply::Message(400, e.Text()); }

// ---- routes ----

void RegisterType(Router& router, Directory& d, const entry::Type& type) {
  // The handlers below copy `type`, since the reference passed in ends with the registration, but
  // refer to the directory itself, which must outlive the router.
  const std::string path = "/p/" + type.value;
  router.Add("GET", path, [&d, type](const HttpRequest& req, const PathParams&) {
    auto ids = Body<handler::IDsRequest>(req);
    if (!ids) return BadRequest(ids.error());
    std::lock_guard lock(d.mu);
    const DirEntry* e = Find(d, type, ids->IDs);
    if (e == nullptr) return HttpReply::Message(404, type.value + " not found");
    HttpReply r;
    base::json::Encoder enc(false);
    EncodeEntry(enc, *e);
    r.body = enc.Out();
    r.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
    return r;
  });
  router.Add("POST", path, [&d, type](const HttpRequest& req, const PathParams&) {
    auto er = Body<handler::EntryRequest>(req);
    if (!er) return BadRequest(er.error());
    if (er->DN.String().empty()) return HttpReply::Message(400, "required dn");
    std::lock_guard lock(d.mu);
    // DNs are unique across all types, not just within this one, and are compared as exact text.
    // Memberships rely on this, as they are matched by DN alone.
    for (const DirEntry& e : d.entries) {
      if (e.base.DN == er->DN.String()) return HttpReply::Message(409, "entry already exists: " + e.base.DN);
    }
    DirEntry e;
    e.type = type;
    e.base.DN = er->DN.String();
    e.base.Attributes = er->Attributes;
    e.base.OperationalAttributes = er->OperationalAttributes;
    // A UUID or creation time sent by the caller is kept and only a missing one is filled in. The
    // modification time is the current time in either case.
    if (e.base.OperationalAttributes.EntryUUID.empty()) {
      e.base.OperationalAttributes.EntryUUID = Serial(++d.serial, "5e2d0b1c-0000-4000-8000-");
    }
    const base::Time now = Now();
    if (!e.base.OperationalAttributes.CreateTimestamp) e.base.OperationalAttributes.CreateTimestamp = now;
    e.base.OperationalAttributes.ModifyTimestamp = now;
    e.base.UpdatedAt = er->UpdatedAt;
    e.base.Exclusion = er->Exclusion;
    // This has to follow the attributes and the UUID: the primaryID is taken from the unique
    // attribute or, if that gives nothing, from the UUID. A user whose uid is "anna" gets "anna".
    if (type != entry::kOU) {
      e.primaryID = UniqueID(e);
      if (e.primaryID.empty()) e.primaryID = e.base.OperationalAttributes.EntryUUID;
    }
    d.entries.push_back(std::move(e));
    return Notified(d);
  });
  router.Add("PUT", path, [&d, type](const HttpRequest& req, const PathParams&) {
    auto er = Body<handler::EntryRequest>(req);
    if (!er) return BadRequest(er.error());
    // Only the DN and the entryUUID pick the entry to update; a primaryID or uniqueID plays no
    // part here.
    handler::IDsParameter ids;
    ids.DN = er->DN;
    ids.EntryUUID = er->OperationalAttributes.EntryUUID;
    if (!ids.Validate()) return HttpReply::Message(400, "required dn or entryUUID");
    std::lock_guard lock(d.mu);
    DirEntry* e = Find(d, type, ids);
    if (e == nullptr) return HttpReply::Message(404, type.value + " not found");
    entry::Attribute current = e->base.Attributes.value_or(entry::Attribute());
    // Without Merge the request's attributes replace the whole set, so those it leaves out are
    // gone. With Merge they are applied to a copy of the stored ones. The primaryID stays as it
    // was in both cases.
    e->base.Attributes = er->Merge ? current.AddOrReplace(er->Attributes) : er->Attributes;
    e->base.UpdatedAt = er->UpdatedAt;
    e->base.Exclusion = er->Exclusion;
    e->base.OperationalAttributes.ModifyTimestamp = Now();
    return Notified(d);
  });
  router.Add("DELETE", path, [&d, type](const HttpRequest& req, const PathParams&) {
    auto ids = Body<handler::IDsRequest>(req);
    if (!ids) return BadRequest(ids.error());
    std::lock_guard lock(d.mu);
    DirEntry* e = Find(d, type, ids->IDs);
    if (e == nullptr) return HttpReply::Message(404, type.value + " not found");
    const std::string dn = e->base.DN;
    // Memberships go together with the entry, whether it was the group or the member, so that none
    // is left pointing to a DN that no longer exists.
    std::erase_if(d.members, [&](const Entity& m) { return m.Group.DN == dn || m.Member.DN == dn; });
    // The pointer is turned into an index for erase; after this line e must not be used.
    d.entries.erase(d.entries.begin() + (e - d.entries.data()));
    return Notified(d);
  });
  // Builds the handler for both methods. `create` is captured by value because the inner lambda
  // outlives this call.
  auto exclusion = [&d, type](bool create) {
    return [&d, type, create](const HttpRequest& req, const PathParams&) {
      auto ex = Body<handler::ExclusionRequest>(req);
      if (!ex) return BadRequest(ex.error());
      std::lock_guard lock(d.mu);
      DirEntry* e = Find(d, type, ex->IDs);
      if (e == nullptr) return HttpReply::Message(404, type.value + " not found");
      // POST sets the exclusion whatever value the body carries; PUT takes the body's value and
      // reads a missing one as false.
      e->base.Exclusion = create ? true : ex->Exclusion.value_or(false);
      e->base.UpdatedAt = Now();
      return Notified(d);
    };
  };
  router.Add("POST", path + "/exclusion", exclusion(true));
  router.Add("PUT", path + "/exclusion", exclusion(false));
}

void RegisterList(Router& router, Directory& d, const entry::Type& type, const std::string& path, bool unlimited) {
  router.Add("GET", path, [&d, type, unlimited](const HttpRequest& req, const PathParams&) {
    auto body = Body<ListBody>(req);
    if (!body) return BadRequest(body.error());
    // This must come after decoding: it replaces whatever limit the request ended up with by 0,
    // which Page takes as no limit.
    if (unlimited) body->limit.value = 0;
    std::lock_guard lock(d.mu);
    // The last answer is kept while the directory is unchanged: a large
    // listing asked again costs a copy, not a sort and an encoding.
    const std::string key = req.path + '\n' + req.body;
    HttpReply r;
    r.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
    // Both must agree: the generation shows that nothing was written since, the key that path and
    // body are the same text. Only one answer is kept, so two alternating queries push each other
    // out.
    if (d.list_cache.generation == d.generation && d.list_cache.key == key) {
      r.body = d.list_cache.body;
      return r;
    }
    // These pointers lead into d.entries, so the lock is held until the page has been encoded.
    std::vector<const DirEntry*> all;
    for (const DirEntry& e : d.entries) {
      if (e.type == type) all.push_back(&e);
    }
    auto page = Page(all, *body, EntryField);
    base::json::Encoder enc(false);
    enc.BeginArray();
    for (const DirEntry* e : page) EncodeEntry(enc, *e);
    enc.EndArray();
    r.body = std::move(enc.Out());
    // The lock has been held since the generation was compared, so the stored number belongs to
    // the data just encoded.
    d.list_cache = {d.generation, key, r.body};
    return r;
  });
}

void RegisterMembers(Router& router, Directory& d) {
  router.Add("POST", "/p/group/member", [&d](const HttpRequest& req, const PathParams&) {
    auto m = Body<handler::MemberRequest>(req);
    if (!m) return BadRequest(m.error());
    std::lock_guard lock(d.mu);
    // Both pointers stay valid to the end of the handler, as only d.members grows below. When both
    // are unknown, the group is the one reported.
    const DirEntry* g = Find(d, entry::kGroup, m->Group);
    const DirEntry* u = Find(d, entry::kUser, m->Member);
    if (g == nullptr) return HttpReply::Message(404, "group not found");
    if (u == nullptr) return HttpReply::Message(404, "member not found");
    for (const Entity& x : d.members) {
      // The pair of DNs identifies a membership; the ID made below plays no part in finding
      // duplicates.
      if (x.Group.DN == g->base.DN && x.Member.DN == u->base.DN) return HttpReply::Message(409, "already a member");
    }
    Entity e;
    e.ID = Serial(++d.serial, "65f0a1b2");
    e.Group = IDsOf(*g);
    e.Member = IDsOf(*u);
    e.RegisteredAt = Now();
    d.members.push_back(std::move(e));
    return Notified(d);
  });
  router.Add("DELETE", "/p/group/member", [&d](const HttpRequest& req, const PathParams&) {
    auto m = Body<handler::MemberRequest>(req);
    if (!m) return BadRequest(m.error());
    if (!m->Group.Validate() || !m->Member.Validate()) return HttpReply::Message(400, "required group and member");
    std::lock_guard lock(d.mu);
    const DirEntry* g = Find(d, entry::kGroup, m->Group);
    const DirEntry* u = Find(d, entry::kUser, m->Member);
    // An unknown group or member counts as nothing removed, and the lambda runs only when both
    // were found. All these cases thus share one 404, and the generation stays as it is.
    const size_t removed = (g == nullptr || u == nullptr) ? 0 : std::erase_if(d.members, [&](const Entity& x) {
      return x.Group.DN == g->base.DN && x.Member.DN == u->base.DN;
    });
    if (removed == 0) return HttpReply::Message(404, "member not found");
    return Notified(d);
  });
  router.Add("GET", "/p/group/members", [&d](const HttpRequest& req, const PathParams&) {
    auto body = Body<ListBody>(req);
    if (!body) return BadRequest(body.error());
    std::lock_guard lock(d.mu);
    std::vector<const Entity*> all;
    for (const Entity& m : d.members) all.push_back(&m);
    std::vector<Entity> out;
    // The page is copied into a list of values, because the JSON encoding takes entities and not
    // pointers. Unlike the entry lists, this answer is not cached.
    for (const Entity* m : Page(all, *body, MemberField)) out.push_back(*m);
    return Json(200, out);
  });
}

void RegisterPassword(Router& router, Directory& d) {
  router.Add("PUT", "/p/password", [&d](const HttpRequest& req, const PathParams&) {
    auto p = Body<handler::PasswordRequest>(req);
    if (!p) return BadRequest(p.error());
    if (p->Password.Empty()) return HttpReply::Message(400, "required password");
    std::lock_guard lock(d.mu);
    // Only users are searched. The entry's own UpdatedAt and ModifyTimestamp are left alone by a
    // password change.
    DirEntry* e = Find(d, entry::kUser, p->IDs);
    if (e == nullptr) return HttpReply::Message(404, "user not found");
    // Only the time of the change is kept: the sandbox never stores or logs a password.
    e->passwordUpdatedAt = p->UpdatedAt;
    return Notified(d);
  });
}

void RegisterAliasIDs(Router& router, Directory& d, const entry::Type& type) {
  router.Add("GET", "/p/" + type.value + "/ids", [&d, type](const HttpRequest& req, const PathParams&) {
    auto a = Body<handler::AliasRequest>(req);
    if (!a) return BadRequest(a.error());
    std::lock_guard lock(d.mu);
    std::vector<entry::IDs> out;
    for (const DirEntry& e : d.entries) {
      if (e.type != type) continue;
      bool hit = false;
      // These two names are compared with the entry's UUID, which is held apart from the
      // attributes; other names are looked up among the attributes. The names must be in lower
      // case to be recognised here.
      if (a->AliasAttribute == "objectguid" || a->AliasAttribute == "entryuuid") {
        hit = e.base.OperationalAttributes.EntryUUID == a->AliasValue;
      } else if (e.base.Attributes) {
        auto [values, ok] = e.base.Attributes->Get(a->AliasAttribute);
        // One equal value of a multi-valued attribute is enough, so several entries may be
        // returned. With no hit the answer is an empty list with status 200.
        hit = ok && std::find(values.begin(), values.end(), a->AliasValue) != values.end();
      }
      if (hit) out.push_back(IDsOf(e));
    }
    return Json(200, out);
  });
}

}  // namespace

void Directory::Clear() {
  std::lock_guard lock(mu);
  entries.clear();
  members.clear();
  serial = 0;
  // The generation is raised and not reset like the serial, so that a number once used for a
  // cached listing does not come round again. Generated IDs, however, start over and repeat after
  // a clear.
  ++generation;
  list_cache = {};
}

void Directory::SeedUsers(int n) {
  // Names, places and titles cycle at different rates, so that records
  // differ the way a real directory's do (non-ASCII letters included).
  static const char* const kGiven[] = {"Anna",  "Bernd", "Chloé", "Dmitri", "Eva",   "Farid",
                                       "Greta", "Hiro",  "Inès",  "Jonas",  "Kübra", "Lars"};
  static const char* const kFamily[] = {"Müller", "Schmidt", "Nakamura", "O'Brien",  "Rossi",
                                        "Novák",  "García",  "Jensen",   "Kowalski", "Dubois"};
  static const char* const kCity[] = {"Berlin", "Osaka", "Lyon", "Porto"};
  static const char* const kTitle[] = {"Engineer", "Manager", "Analyst", "Intern", "Operator"};
  static const char* const kDepartment[] = {"R&D", "Sales", "Support", "Finance", "Operations", "Legal"};
  // Takes the lock itself, so a caller should not already hold it. Numbering starts from 0 on each
  // call and DNs are not compared with stored ones, so the directory should hold no seeded users
  // yet.
  std::lock_guard lock(mu);
  const base::Time now = Now();
  // A fixed day, so creation times are the same on every run, while the update times follow the
  // clock.
  const base::Time created = base::Time::FromSystem(std::chrono::sys_days(std::chrono::year{2024} / 3 / 1));
  // Entries are added here without Notified, so the cached listing has to be made stale by hand.
  ++generation;
  entries.reserve(entries.size() + n);
  for (int i = 0; i < n; ++i) {
    // The given name changes with each user and the family name after every 12, which gives 120
    // pairs before they repeat. User 13 is Bernd Schmidt in Osaka, an Operator in Support. The
    // divisors must match the lengths of the tables.
    const std::string given = kGiven[i % 12], family = kFamily[(i / 12) % 10];
    const std::string uid = Serial(i, "user");
    const std::string city = kCity[(i / 7) % 4];
    DirEntry e;
    e.type = entry::kUser;
    e.base.DN = "uid=" + uid + ",ou=people,dc=example,dc=com";
    e.base.Attributes = entry::Attribute{
        {"objectclass", {"top", "person", "organizationalPerson", "inetOrgPerson"}},
        {"uid", {uid}},
        {"cn", {given + " " + family}},
        {"givenname", {given}},
        {"sn", {family}},
        {"displayname", {family + ", " + given}},
        {"mail", {uid + "@example.com"}},
        {"telephonenumber", {"+49 30 " + std::to_string(2000000 + (i * 7919) % 8000000)}},
        {"title", {kTitle[(i / 3) % 5]}},
        {"departmentnumber", {kDepartment[(i / 5) % 6]}},
        {"employeenumber", {std::to_string(100000 + i)}},
        {"l", {city}},
    };
    // The serial is raised before use while the uid counts from 0, so in a cleared directory user
    // 0 gets the UUID ending in 1.
    e.base.OperationalAttributes.EntryUUID = Serial(++serial, "5e2d0b1c-0000-4000-8000-");
    e.base.OperationalAttributes.CreateTimestamp = created;
    e.base.OperationalAttributes.ModifyTimestamp = now;
    e.base.UpdatedAt = now;
    // Users 0, 3, 6 and so on have no password time, which leaves records for queries and sorts on
    // an absent field.
    if (i % 3 != 0) e.passwordUpdatedAt = created;
    e.primaryID = uid;
    entries.push_back(std::move(e));
  }
}

void RegisterDirectory(Router& router, State& state) {
  Directory& d = state.directory;
  // The types in this list are temporaries that end with the loop, so RegisterType has to copy
  // them.
  for (const entry::Type& t : {entry::kUser, entry::kGroup, entry::kOU}) RegisterType(router, d, t);
  // The flag is copied at registration, so changing the setting later does not affect these
  // routes.
  RegisterList(router, d, entry::kUser, "/p/users", state.config.unlimited_lists);
  RegisterList(router, d, entry::kGroup, "/p/groups", state.config.unlimited_lists);
  RegisterList(router, d, entry::kOU, "/p/ous", state.config.unlimited_lists);
  RegisterMembers(router, d);
  RegisterPassword(router, d);
  RegisterAliasIDs(router, d, entry::kUser);
  RegisterAliasIDs(router, d, entry::kGroup);
}

}  // namespace sandbox
