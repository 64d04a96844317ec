#include "client/api/entry.h"

#include <chrono>

namespace client::api {

namespace {

using server::api::handler::ExclusionRequest;
using server::api::handler::IDsParameter;
using server::api::handler::IDsRequest;
using server::api::handler::MakeIDsParameter;
using server::api::handler::PasswordRequest;

template <class T>
base::Result<T> GetEntry(Client& c, const base::Context& ctx, std::string_view path, const IDs& ids) {
  auto p = MakeIDsParameter(ids);
  if (!p) return base::Fail(base::Wrap("failed to make ids request", p.error()));
  return c.CallWithBody<T>(ctx, "GET", path, IDsRequest{*std::move(p)}, "failed to create request");
}

// Sends a request whose answer is not read.
base::Result<NullResponse> send(Client& c, const base::Context& ctx, std::string_view method, std::string_view path,
                                std::string body) {
  auto req = NewHTTPRequest(ctx, std::string(method), c.GetURL(path), std::move(body));
  if (!req) return base::Fail(base::Wrap("failed to create request", req.error()));
  if (auto r = c.Request(*req); !r) return base::Fail(base::Wrap("failed to request", r.error()));
  return NullResponse{};
}

base::Result<NullResponse> exclusion(Client& c, const base::Context& ctx, std::string_view method,
                                     std::string_view path, const IDsParameter& ids, std::optional<bool> flag) {
  auto body = NewRequestBody(ExclusionRequest{ids, flag});
  if (!body) return base::Fail(body.error());
  return send(c, ctx, method, path, *std::move(body));
}

template <class T>
base::Result<std::vector<T>> list(Client& c, const base::Context& ctx, std::string_view path, const ListRequest& l) {
  auto out = c.CallWithBody<std::optional<std::vector<T>>>(ctx, "GET", path, l);
  if (!out) return base::Fail(out.error());
  return std::move(*out).value_or(std::vector<T>());
}

template <class T>
Entities Share(std::vector<T> records) {
  Entities out;
  out.reserve(records.size());
  for (T& r : records) out.push_back(std::make_shared<T>(std::move(r)));
  return out;
}

}  // namespace

base::Result<server::core::entry::User> GetUser(Client& c, const base::Context& ctx, const IDs& ids) {
  return GetEntry<server::core::entry::User>(c, ctx, "/p/user", ids);
}
base::Result<server::core::entry::Group> GetGroup(Client& c, const base::Context& ctx, const IDs& ids) {
  return GetEntry<server::core::entry::Group>(c, ctx, "/p/group", ids);
}
base::Result<server::core::entry::OrganizationalUnit> GetOU(Client& c, const base::Context& ctx, const IDs& ids) {
  return GetEntry<server::core::entry::OrganizationalUnit>(c, ctx, "/p/ou", ids);
}

base::Result<EntryUpdateResponse> createEntry(Client& c, const base::Context& ctx, std::string_view path,
                                              const EntryRequest& req) {
  return c.CallWithBody<EntryUpdateResponse>(ctx, "POST", path, req, "failed to create request");
}

base::Result<EntryUpdateResponse> updateEntry(Client& c, const base::Context& ctx, std::string_view path,
                                              const EntryRequest& req) {
  return c.CallWithBody<EntryUpdateResponse>(ctx, "PUT", path, req, "failed to create request");
}

base::Result<EntryUpdateResponse> deleteEntry(Client& c, const base::Context& ctx, std::string_view path,
                                              const IDs& ids) {
  auto p = MakeIDsParameter(ids);
  if (!p) return base::Fail(base::Wrap("failed to make ids request", p.error()));
  return c.CallWithBody<EntryUpdateResponse>(ctx, "DELETE", path, IDsRequest{*std::move(p)},
                                             "failed to create request");
}

base::Result<NullResponse> createEntryExclusion(Client& c, const base::Context& ctx, std::string_view path,
                                                const IDsParameter& ids) {
  return exclusion(c, ctx, "POST", path, ids, std::nullopt);
}

base::Result<NullResponse> updateEntryExclusion(Client& c, const base::Context& ctx, std::string_view path,
                                                const IDsParameter& ids, std::optional<bool> flag) {
  return exclusion(c, ctx, "PUT", path, ids, flag);
}

std::string TypePath(const server::core::entry::Type& t) {
  if (t == server::core::entry::kUser || t == server::core::entry::kGroup || t == server::core::entry::kOU) {
    return "/p/" + t.value;
  }
  return "";
}

base::Result<std::shared_ptr<Entitier>> Retrieve(const base::Context& ctx, Client& c, const IDs& ids) {
  using namespace server::core::entry;
  auto wrap = [](auto r) -> base::Result<std::shared_ptr<Entitier>> {
    if (!r) return base::Fail(r.error());
    return std::make_shared<std::decay_t<decltype(*r)>>(*std::move(r));
  };
  if (ids.Type == kUser) return wrap(GetUser(c, ctx, ids));
  if (ids.Type == kGroup) return wrap(GetGroup(c, ctx, ids));
  if (ids.Type == kOU) return wrap(GetOU(c, ctx, ids));
  return base::Fail("unsupported entry type: " + ids.Type.value);
}

base::Result<EntryUpdateResponse> Delete(const base::Context& ctx, Client& c, const IDs& ids) {
  const std::string path = TypePath(ids.Type);
  if (path.empty()) return base::Fail("unsupported entry type: " + ids.Type.value);
  return deleteEntry(c, ctx, path, ids);
}

base::Result<std::vector<server::core::entry::User>> GetUsers(Client& c, const base::Context& ctx,
                                                              const ListRequest& l) {
  return list<server::core::entry::User>(c, ctx, "/p/users", l);
}
base::Result<std::vector<server::core::entry::Group>> GetGroups(Client& c, const base::Context& ctx,
                                                                const ListRequest& l) {
  return list<server::core::entry::Group>(c, ctx, "/p/groups", l);
}
base::Result<std::vector<server::core::entry::OrganizationalUnit>> GetOUs(Client& c, const base::Context& ctx,
                                                                          const ListRequest& l) {
  return list<server::core::entry::OrganizationalUnit>(c, ctx, "/p/ous", l);
}

base::Result<Entities> ListEntries(const base::Context& ctx, Client& c, const server::core::entry::Type& t,
                                   const ListRequest& l) {
  using namespace server::core::entry;
  auto share = [](auto r) -> base::Result<Entities> {
    if (!r) return base::Fail(r.error());
    return Share(*std::move(r));
  };
  if (t == kUser) return share(GetUsers(c, ctx, l));
  if (t == kGroup) return share(GetGroups(c, ctx, l));
  if (t == kOU) return share(GetOUs(c, ctx, l));
  return base::Fail("unsupported entry type: " + t.value);
}

base::Result<EntryUpdateResponse> memberRequest(Client& c, const base::Context& ctx, std::string_view method,
                                                const MemberRequest& req) {
  return c.CallWithBody<EntryUpdateResponse>(ctx, method, "/p/group/member", req, "failed to create request");
}
base::Result<EntryUpdateResponse> CreateMember(Client& c, const base::Context& ctx, const MemberRequest& req) {
  return memberRequest(c, ctx, "POST", req);
}
base::Result<EntryUpdateResponse> DeleteMember(Client& c, const base::Context& ctx, const MemberRequest& req) {
  return memberRequest(c, ctx, "DELETE", req);
}

base::Result<std::optional<std::vector<server::core::member::Entity>>> getMembers(Client& c, const base::Context& ctx,
                                                                                  std::string_view path,
                                                                                  const ListRequest& l) {
  return c.CallWithBody<std::optional<std::vector<server::core::member::Entity>>>(ctx, "GET", path, l);
}
base::Result<std::optional<std::vector<server::core::member::Entity>>> GetMembers(Client& c, const base::Context& ctx,
                                                                                  const ListRequest& l) {
  return getMembers(c, ctx, "/p/group/members", l);
}

base::Result<EntryUpdateResponse> UpdatePassword(Client& c, const base::Context& ctx, const IDs& ids,
                                                 const server::config::Secret& password, const base::Time& updated_at) {
  auto p = MakeIDsParameter(ids);
  if (!p) return base::Fail(base::Wrap("failed to make ids parameter", p.error()));
  PasswordRequest req;
  req.IDs = *std::move(p);
  req.Password = password;
  req.UpdatedAt = updated_at.IsZero() ? base::Time::FromSystem(std::chrono::system_clock::now()) : updated_at;
  return c.CallWithBody<EntryUpdateResponse>(ctx, "PUT", "/p/password", req, "failed to create request");
}

base::Result<std::optional<AliasResponse>> getEntryIDs(Client& c, const base::Context& ctx, std::string_view path,
                                                       const std::string& attribute, const std::string& value) {
  auto body = NewRequestBody(server::api::handler::AliasRequest{attribute, value});
  if (!body) return base::Fail(body.error());
  auto req = NewHTTPRequest(ctx, "GET", c.GetURL(path), *std::move(body));
  if (!req) return base::Fail(base::Wrap("failed to create request", req.error()));
  auto answer = c.Request(*req);
  if (!answer) return base::Fail(base::Wrap("failed to request", answer.error()));
  std::optional<AliasResponse> out;
  if (answer->empty()) return out;
  if (auto r = base::json::Unmarshal(*answer, out); !r) {
    return base::Fail(base::Wrap("failed to unmarshal response body", r.error()));
  }
  return out;
}
base::Result<std::optional<AliasResponse>> GetUserIDs(Client& c, const base::Context& ctx, const std::string& attribute,
                                                      const std::string& value) {
  return getEntryIDs(c, ctx, "/p/user/ids", attribute, value);
}
base::Result<std::optional<AliasResponse>> GetGroupIDs(Client& c, const base::Context& ctx,
                                                       const std::string& attribute, const std::string& value) {
  return getEntryIDs(c, ctx, "/p/group/ids", attribute, value);
}

}  // namespace client::api
