/*
 * Turns operations on directory entries into HTTP requests under /p/ and decodes the answers into
 * typed results. The functions for a single type share the templates at the top, while Retrieve,
 * Delete and ListEntries choose the type at run time and then use those same functions. Parameters
 * go in the request body, for GET and DELETE as well. No state is kept between calls, and failures
 * come back as base::Result errors, mostly with the failed step named in front.
 */
#include "client/api/entry.h"

#include <chrono>

namespace client::api {

namespace {

using server::api::handler::ExclusionRequest;
using server::api::handler::IDsParameter;
using server::api::handler::IDsRequest;
using server::api::handler::MakeIDsParameter;
using server::api::handler::PasswordRequest;

// The identifiers are converted before anything is sent, so a set that MakeIDsParameter refuses
// costs no request. T only decides how the answer is decoded; the caller must pair it with the
// matching path.
template <class T>
base::Result<T> GetEntry(const base::Context& ctx, Client& c, std::string_view path, const IDs& ids) {
  auto p = MakeIDsParameter(ids);
  if (!p) return base::Fail(base::Wrap("failed to make ids request", p.error()));
  return c.CallWithBody<T>(ctx, "GET", path, IDsRequest{*std::move(p)}, "failed to create request");
}

// Sends a request whose answer is not read.
base::Result<NullResponse> send(const base::Context& ctx, Client& c, std::string_view method, std::string_view path,
                                std::string body) {
  auto req = NewHTTPRequest(ctx, std::string(method), c.GetURL(path), std::move(body));
  if (!req) return base::Fail(base::Wrap("failed to create request", req.error()));
  if (auto r = c.Request(*req); !r) return base::Fail(base::Wrap("failed to request", r.error()));
  return NullResponse{};
}

// The flag stays optional all the way into the request, so "not given" remains distinct from
// false: creating passes nullopt, while updating passes on what its caller gave.
base::Result<NullResponse> Exclusion(const base::Context& ctx, Client& c, std::string_view method,
                                     std::string_view path, const IDsParameter& ids, std::optional<bool> flag) {
  auto body = NewRequestBody(ExclusionRequest{ids, flag});
  if (!body) return base::Fail(body.error());
  return send(ctx, c, method, path, *std::move(body));
}

// Decoding goes through an optional because the server may answer null for a list. Both null and
// [] end as an empty vector here, so callers can loop over the result without a check.
template <class T>
base::Result<std::vector<T>> List(const base::Context& ctx, Client& c, std::string_view path, const ListRequest& l) {
  auto out = c.CallWithBody<std::optional<std::vector<T>>>(ctx, "GET", path, l);
  if (!out) return base::Fail(out.error());
  return std::move(*out).value_or(std::vector<T>());
}

// Moves each record into its own shared object, keeping the order. T must derive from Entitier,
// since the pointers are stored as pointers to that base.
template <class T>
Entities Share(std::vector<T> records) {
  Entities out;
  out.reserve(records.size());
  for (T& r : records) out.push_back(std::make_shared<T>(std::move(r)));
  return out;
}

}  // namespace

base::Result<server::core::entry::User> GetUser(const base::Context& ctx, Client& c, const IDs& ids) {
  return GetEntry<server::core::entry::User>(ctx, c, "/p/user", ids);
}
base::Result<server::core::entry::Group> GetGroup(const base::Context& ctx, Client& c, const IDs& ids) {
  return GetEntry<server::core::entry::Group>(ctx, c, "/p/group", ids);
}
base::Result<server::core::entry::OrganizationalUnit> GetOU(const base::Context& ctx, Client& c, const IDs& ids) {
  return GetEntry<server::core::entry::OrganizationalUnit>(ctx, c, "/p/ou", ids);
}

// The path is used as given, with no check that it fits the kind of entry in req.
base::Result<EntryUpdateResponse> createEntry(const base::Context& ctx, Client& c, std::string_view path,
                                              const EntryRequest& req) {
  return c.CallWithBody<EntryUpdateResponse>(ctx, "POST", path, req, "failed to create request");
}

base::Result<EntryUpdateResponse> updateEntry(const base::Context& ctx, Client& c, std::string_view path,
                                              const EntryRequest& req) {
  return c.CallWithBody<EntryUpdateResponse>(ctx, "PUT", path, req, "failed to create request");
}

// Takes the same identifier step as GetEntry, so a refused set ends here and no DELETE goes out.
base::Result<EntryUpdateResponse> deleteEntry(const base::Context& ctx, Client& c, std::string_view path,
                                              const IDs& ids) {
  auto p = MakeIDsParameter(ids);
  if (!p) return base::Fail(base::Wrap("failed to make ids request", p.error()));
  return c.CallWithBody<EntryUpdateResponse>(ctx, "DELETE", path, IDsRequest{*std::move(p)},
                                             "failed to create request");
}

base::Result<NullResponse> createEntryExclusion(const base::Context& ctx, Client& c, std::string_view path,
                                                const IDsParameter& ids) {
  return Exclusion(ctx, c, "POST", path, ids, std::nullopt);
}

// Unlike deleteEntry, this takes an identifier part that is already built, so no conversion can
// fail here.
base::Result<NullResponse> updateEntryExclusion(const base::Context& ctx, Client& c, std::string_view path,
                                                const IDsParameter& ids, std::optional<bool> flag) {
  return Exclusion(ctx, c, "PUT", path, ids, flag);
}

// The type's own value becomes the last path segment, so the check against the three known types
// has to come first. Without it an unknown type would yield a plausible path and callers could not
// detect it by testing for empty.
std::string TypePath(const server::core::entry::Type& t) {
  if (t == server::core::entry::kUser || t == server::core::entry::kGroup || t == server::core::entry::kOU) {
    return "/p/" + t.value;
  }
  return "";
}

base::Result<std::shared_ptr<Entitier>> Retrieve(const base::Context& ctx, Client& c, const IDs& ids) {
  using namespace server::core::entry;
  // Accepts the result of any of the three getters. The decay strips the reference from *r, so the
  // shared object is made with the concrete type, such as User, and only then converted to a
  // pointer to Entitier. An error passes through unchanged.
  auto wrap = [](auto r) -> base::Result<std::shared_ptr<Entitier>> {
    if (!r) return base::Fail(r.error());
    return std::make_shared<std::decay_t<decltype(*r)>>(*std::move(r));
  };
  // Each getter call sits inside its own branch, so exactly one request is sent for a supported
  // type and none for any other.
  if (ids.Type == kUser) return wrap(GetUser(ctx, c, ids));
  if (ids.Type == kGroup) return wrap(GetGroup(ctx, c, ids));
  if (ids.Type == kOU) return wrap(GetOU(ctx, c, ids));
  return base::Fail("unsupported entry type: " + ids.Type.value);
}

base::Result<EntryUpdateResponse> Delete(const base::Context& ctx, Client& c, const IDs& ids) {
  const std::string path = TypePath(ids.Type);
  // An empty path is TypePath's mark for an unsupported type; going on would send the DELETE to a
  // URL without an entry path.
  if (path.empty()) return base::Fail("unsupported entry type: " + ids.Type.value);
  return deleteEntry(ctx, c, path, ids);
}

base::Result<std::vector<server::core::entry::User>> GetUsers(const base::Context& ctx, Client& c,
                                                              const ListRequest& l) {
  return List<server::core::entry::User>(ctx, c, "/p/users", l);
}
base::Result<std::vector<server::core::entry::Group>> GetGroups(const base::Context& ctx, Client& c,
                                                                const ListRequest& l) {
  return List<server::core::entry::Group>(ctx, c, "/p/groups", l);
}
base::Result<std::vector<server::core::entry::OrganizationalUnit>> GetOUs(const base::Context& ctx, Client& c,
                                                                          const ListRequest& l) {
  return List<server::core::entry::OrganizationalUnit>(ctx, c, "/p/ous", l);
}

base::Result<Entities> ListEntries(const base::Context& ctx, Client& c, const server::core::entry::Type& t,
                                   const ListRequest& l) {
  using namespace server::core::entry;
  // Does for whole lists what wrap does in Retrieve: errors pass unchanged, and the typed vector
  // is moved into Share, which deduces the record type from it.
  auto share = [](auto r) -> base::Result<Entities> {
    if (!r) return base::Fail(r.error());
    return Share(*std::move(r));
  };
  if (t == kUser) return share(GetUsers(ctx, c, l));
  if (t == kGroup) return share(GetGroups(ctx, c, l));
  if (t == kOU) return share(GetOUs(ctx, c, l));
  return base::Fail("unsupported entry type: " + t.value);
}

// Adding and removing a member use the same path and body, so the method alone tells the server
// which is meant.
base::Result<EntryUpdateResponse> memberRequest(const base::Context& ctx, Client& c, std::string_view method,
                                                const MemberRequest& req) {
  return c.CallWithBody<EntryUpdateResponse>(ctx, method, "/p/group/member", req, "failed to create request");
}
base::Result<EntryUpdateResponse> CreateMember(const base::Context& ctx, Client& c, const MemberRequest& req) {
  return memberRequest(ctx, c, "POST", req);
}
base::Result<EntryUpdateResponse> DeleteMember(const base::Context& ctx, Client& c, const MemberRequest& req) {
  return memberRequest(ctx, c, "DELETE", req);
}

// Keeps the optional that List would flatten, so callers can tell a null answer from an empty list
// and must test it before use.
base::Result<std::optional<std::vector<server::core::member::Entity>>> getMembers(const base::Context& ctx, Client& c,
                                                                                  std::string_view path,
                                                                                  const ListRequest& l) {
  return c.CallWithBody<std::optional<std::vector<server::core::member::Entity>>>(ctx, "GET", path, l);
}
base::Result<std::optional<std::vector<server::core::member::Entity>>> GetMembers(const base::Context& ctx, Client& c,
                                                                                  const ListRequest& l) {
  return getMembers(ctx, c, "/p/group/members", l);
}

base::Result<EntryUpdateResponse> UpdatePassword(const base::Context& ctx, Client& c, const IDs& ids,
                                                 const server::config::Secret& password, const base::Time& updated_at) {
  auto p = MakeIDsParameter(ids);
  if (!p) return base::Fail(base::Wrap("failed to make ids parameter", p.error()));
  PasswordRequest req;
  req.IDs = *std::move(p);
  req.Password = password;
  // A zero time means the caller gave none, and this machine's current clock is sent in its place.
  // Any other time is sent as given.
  req.UpdatedAt = updated_at.IsZero() ? base::Time::FromSystem(std::chrono::system_clock::now()) : updated_at;
  return c.CallWithBody<EntryUpdateResponse>(ctx, "PUT", "/p/password", req, "failed to create request");
}

// Builds and sends the request step by step instead of using CallWithBody, which gives it the raw
// answer to test for emptiness before decoding.
base::Result<std::optional<AliasResponse>> getEntryIDs(const base::Context& ctx, Client& c, std::string_view path,
                                                       const std::string& attribute, const std::string& value) {
  auto body = NewRequestBody(server::api::handler::AliasRequest{attribute, value});
  if (!body) return base::Fail(body.error());
  auto req = NewHTTPRequest(ctx, "GET", c.GetURL(path), *std::move(body));
  if (!req) return base::Fail(base::Wrap("failed to create request", req.error()));
  auto answer = c.Request(*req);
  if (!answer) return base::Fail(base::Wrap("failed to request", answer.error()));
  std::optional<AliasResponse> out;
  // An empty text is not valid JSON, so without this return a lookup with no answer body would be
  // reported as an unmarshal failure.
  if (answer->empty()) return out;
  if (auto r = base::json::Unmarshal(*answer, out); !r) {
    return base::Fail(base::Wrap("failed to unmarshal response body", r.error()));
  }
  return out;
}
base::Result<std::optional<AliasResponse>> GetUserIDs(const base::Context& ctx, Client& c, const std::string& attribute,
                                                      const std::string& value) {
  return getEntryIDs(ctx, c, "/p/user/ids", attribute, value);
}
// Differs from GetUserIDs only in its path; the attribute and value are passed on unchecked.
base::Result<std::optional<AliasResponse>> GetGroupIDs(const base::Context& ctx, Client& c,
                                                       const std::string& attribute, const std::string& value) {
  return getEntryIDs(ctx, c, "/p/group/ids", attribute, value);
}

}  // namespace client::api
