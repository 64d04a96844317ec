// The sandbox's directory: users, groups and OUs in memory, with group
// memberships, served on the paths of the entry, list, member, password and
// alias calls. Entries are found by dn, entryUUID, primaryID or uniqueID;
// lists honour skip, limit (0: all), sort and the query, evaluated with the
// project's query package. Passwords are kept only as a change time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/router.h"
#include "server/core/entry/entry.h"
#include "server/core/entry/ids.h"
#include "server/core/member/entity.h"

namespace sandbox {

struct State;

struct DirEntry {
  server::core::entry::Type type;
  server::core::entry::Base base;
  std::string primaryID;
  std::optional<base::Time> passwordUpdatedAt;
};

class Directory {
 public:
  void Clear();
  // Adds n users below "ou=people,dc=example,dc=com" with the attributes
  // of an inetOrgPerson (for benchmarks; --seed-users).
  void SeedUsers(int n);

  std::mutex mu;
  std::vector<DirEntry> entries;
  std::vector<server::core::member::Entity> members;
  uint64_t serial = 0;  // for entryUUIDs, primary IDs and notification IDs
  // Bumped by every change of entries or members.
  uint64_t generation = 0;
  // The last list answer: the generation it was made at, its path and
  // request body, and the body sent.
  struct ListCache {
    uint64_t generation = 0;
    std::string key;
    std::string body;
  } list_cache;
};

void RegisterDirectory(Router& router, State& state);

}  // namespace sandbox
