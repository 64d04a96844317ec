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
base::Result<server::core::entry::User> GetUser(const base::Context& ctx, Client& c, const IDs& ids);
// The function called fixes the path. To have it follow ids.Type instead, use Retrieve.
base::Result<server::core::entry::Group> GetGroup(const base::Context& ctx, Client& c, const IDs& ids);
// As with the other two getters, identifiers that cannot be converted give an error before any
// request is sent.
base::Result<server::core::entry::OrganizationalUnit> GetOU(const base::Context& ctx, Client& c, const IDs& ids);

// The path is the caller's choice, for example the result of TypePath. That result can be empty
// and is not checked here, so test it first.
base::Result<EntryUpdateResponse> createEntry(const base::Context& ctx, Client& c, std::string_view path,
                                              const EntryRequest& req);
// Sends the same kind of body as createEntry, with PUT in place of POST.
base::Result<EntryUpdateResponse> updateEntry(const base::Context& ctx, Client& c, std::string_view path,
                                              const EntryRequest& req);
// For callers that already know the path; Delete works it out from ids.Type and then calls this.
base::Result<EntryUpdateResponse> deleteEntry(const base::Context& ctx, Client& c, std::string_view path,
                                              const IDs& ids);
// The identifier part as the operator's -data decoded it.
base::Result<NullResponse> createEntryExclusion(const base::Context& ctx, Client& c, std::string_view path,
                                                const server::api::handler::IDsParameter& ids);
// An unset exclusion is passed on as unset, not turned into false.
base::Result<NullResponse> updateEntryExclusion(const base::Context& ctx, Client& c, std::string_view path,
                                                const server::api::handler::IDsParameter& ids,
                                                std::optional<bool> exclusion);

// "/p/user", "/p/group" or "/p/ou"; empty for any other type.
std::string TypePath(const server::core::entry::Type& t);

// One entry of the set's type (user, group or ou only).
base::Result<std::shared_ptr<Entitier>> Retrieve(const base::Context& ctx, Client& c, const IDs& ids);
// Covers the same three types as Retrieve. Any other type gives an "unsupported entry type" error
// without a request.
base::Result<EntryUpdateResponse> Delete(const base::Context& ctx, Client& c, const IDs& ids);

// ---- lists ----
base::Result<std::vector<server::core::entry::User>> GetUsers(const base::Context& ctx, Client& c,
                                                              const ListRequest& list);
// As with the other typed lists, a null answer becomes an empty vector, so the two cannot be told
// apart here.
base::Result<std::vector<server::core::entry::Group>> GetGroups(const base::Context& ctx, Client& c,
                                                                const ListRequest& list);
// The list parameters are sent in the body of the GET, so they do not show in the URL.
base::Result<std::vector<server::core::entry::OrganizationalUnit>> GetOUs(const base::Context& ctx, Client& c,
                                                                          const ListRequest& list);
// The entries in the server's order; an empty list for a null answer.
base::Result<Entities> ListEntries(const base::Context& ctx, Client& c, const server::core::entry::Type& t,
                                   const ListRequest& list);

// ---- members, passwords, alias ids ----
base::Result<EntryUpdateResponse> memberRequest(const base::Context& ctx, Client& c, std::string_view method,
                                                const MemberRequest& req);
// Sends req by POST to the group member path through memberRequest.
base::Result<EntryUpdateResponse> CreateMember(const base::Context& ctx, Client& c, const MemberRequest& req);
// Takes the same request as CreateMember; sent by DELETE, it removes what that call adds.
base::Result<EntryUpdateResponse> DeleteMember(const base::Context& ctx, Client& c, const MemberRequest& req);
// A null answer is an absent list.
base::Result<std::optional<std::vector<server::core::member::Entity>>> getMembers(const base::Context& ctx, Client& c,
                                                                                  std::string_view path,
                                                                                  const ListRequest& list);
// The optional must be tested before use, unlike the results of GetUsers and its siblings, which
// are plain vectors.
base::Result<std::optional<std::vector<server::core::member::Entity>>> GetMembers(const base::Context& ctx, Client& c,
                                                                                  const ListRequest& list);
// Pass a zero updated_at to have the current time of the calling machine sent; a non-zero one is
// sent unchanged. Identifiers that cannot be converted fail before the password is put into a
// request.
base::Result<EntryUpdateResponse> UpdatePassword(const base::Context& ctx, Client& c, const IDs& ids,
                                                 const server::config::Secret& password, const base::Time& updated_at);
// An empty answer is an absent list.
base::Result<std::optional<AliasResponse>> getEntryIDs(const base::Context& ctx, Client& c, std::string_view path,
                                                       const std::string& attribute, const std::string& value);
// Looks up a user by one attribute and its value. An absent result is a success, not an error, so
// check the Result first and then the optional inside it.
base::Result<std::optional<AliasResponse>> GetUserIDs(const base::Context& ctx, Client& c, const std::string& attribute,
                                                      const std::string& value);
// Follows the same two-step check as GetUserIDs, with the lookup made among groups.
base::Result<std::optional<AliasResponse>> GetGroupIDs(const base::Context& ctx, Client& c,
                                                       const std::string& attribute, const std::string& value);

}  // namespace client::api
