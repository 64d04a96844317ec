// API operations of directory entries: one entry, lists, members,
// passwords and alias lookups. Free functions over the Client, each
// following the request pattern of Client::Call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/context.h"
#include "base/gotext/gotime.h"
#include "client/api/client.h"
#include "client/api/list.h"
#include "server/api/handler/entry.h"
#include "server/config/secret.h"
#include "server/core/entry/entry.h"
#include "server/core/entry/ids.h"
#include "server/core/member/entity.h"

namespace client::api {

using server::api::handler::AliasResponse;
using server::api::handler::EntryRequest;
using server::api::handler::EntryUpdateResponse;
using server::api::handler::MemberRequest;
using server::core::entry::Entitier;
using server::core::entry::IDs;

using Entities = std::vector<std::shared_ptr<Entitier>>;

// ---- one entry ----
base::Result<server::core::entry::User> GetUser(Client& c, const base::Context& ctx, const IDs& ids);
base::Result<server::core::entry::Group> GetGroup(Client& c, const base::Context& ctx, const IDs& ids);
base::Result<server::core::entry::OrganizationalUnit> GetOU(Client& c, const base::Context& ctx, const IDs& ids);

base::Result<EntryUpdateResponse> createEntry(Client& c, const base::Context& ctx, std::string_view path,
                                              const EntryRequest& req);
base::Result<EntryUpdateResponse> updateEntry(Client& c, const base::Context& ctx, std::string_view path,
                                              const EntryRequest& req);
base::Result<EntryUpdateResponse> deleteEntry(Client& c, const base::Context& ctx, std::string_view path,
                                              const IDs& ids);
// The identifier part as the operator's -data decoded it.
base::Result<NullResponse> createEntryExclusion(Client& c, const base::Context& ctx, std::string_view path,
                                                const server::api::handler::IDsParameter& ids);
base::Result<NullResponse> updateEntryExclusion(Client& c, const base::Context& ctx, std::string_view path,
                                                const server::api::handler::IDsParameter& ids,
                                                std::optional<bool> exclusion);

// "/p/user", "/p/group" or "/p/ou"; empty for any other type.
std::string TypePath(const server::core::entry::Type& t);

// One entry of the set's type (user, group or ou only).
base::Result<std::shared_ptr<Entitier>> Retrieve(const base::Context& ctx, Client& c, const IDs& ids);
base::Result<EntryUpdateResponse> Delete(const base::Context& ctx, Client& c, const IDs& ids);

// ---- lists ----
base::Result<std::vector<server::core::entry::User>> GetUsers(Client& c, const base::Context& ctx,
                                                              const ListRequest& list);
base::Result<std::vector<server::core::entry::Group>> GetGroups(Client& c, const base::Context& ctx,
                                                                const ListRequest& list);
base::Result<std::vector<server::core::entry::OrganizationalUnit>> GetOUs(Client& c, const base::Context& ctx,
                                                                          const ListRequest& list);
// The entries in the server's order; an empty list for a null answer.
base::Result<Entities> ListEntries(const base::Context& ctx, Client& c, const server::core::entry::Type& t,
                                   const ListRequest& list);

// ---- members, passwords, alias ids ----
base::Result<EntryUpdateResponse> memberRequest(Client& c, const base::Context& ctx, std::string_view method,
                                                const MemberRequest& req);
base::Result<EntryUpdateResponse> CreateMember(Client& c, const base::Context& ctx, const MemberRequest& req);
base::Result<EntryUpdateResponse> DeleteMember(Client& c, const base::Context& ctx, const MemberRequest& req);
// A null answer is an absent list.
base::Result<std::optional<std::vector<server::core::member::Entity>>> getMembers(Client& c, const base::Context& ctx,
                                                                                  std::string_view path,
                                                                                  const ListRequest& list);
base::Result<std::optional<std::vector<server::core::member::Entity>>> GetMembers(Client& c, const base::Context& ctx,
                                                                                  const ListRequest& list);
base::Result<EntryUpdateResponse> UpdatePassword(Client& c, const base::Context& ctx, const IDs& ids,
                                                 const server::config::Secret& password, const base::Time& updated_at);
// An empty answer is an absent list.
base::Result<std::optional<AliasResponse>> getEntryIDs(Client& c, const base::Context& ctx, std::string_view path,
                                                       const std::string& attribute, const std::string& value);
base::Result<std::optional<AliasResponse>> GetUserIDs(Client& c, const base::Context& ctx, const std::string& attribute,
                                                      const std::string& value);
base::Result<std::optional<AliasResponse>> GetGroupIDs(Client& c, const base::Context& ctx,
                                                       const std::string& attribute, const std::string& value);

}  // namespace client::api
