// A server task: a piece of background work queued in a lane, and what it
// works on.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace server::core::task {

// The kinds of work, in the order the decoding message lists them.
inline constexpr const char* kKinds[] = {
    "testEvaluate",         "membershipRuleSync",     "csvBatch",
    "lifecycleStatusCheck", "lifecycleEntryDelete",   "deletePasswords",
    "sweepFiles",           "passwordRetentionSweep", "passwordRetentionSeed",
};

// Statuses; the last three are final.
inline constexpr const char* kQueued = "Queued";
inline constexpr const char* kSucceeded = "Succeeded";
inline constexpr const char* kFailed = "Failed";
inline constexpr const char* kCanceled = "Canceled";

bool IsFinalStatus(const std::string& status);

// Decoded as a document of its own ("failed to unmarshal task resource: %w"),
// then the kind checked: "kind should be one of [testEvaluate ...]: "x"".
struct Resource {
  std::string target;
  std::string kind;
  std::optional<std::map<std::string, base::json::Any>> payload;

  // Re-encodes the payload and decodes it into `out`.
  template <class T>
  base::Result<void> DecodePayload(T& out) const;

  static const base::json::Fields<Resource>& JsonFields();
};

struct Entity {
  std::string id;
  std::string lane;
  Resource resource;
  std::string status;
  base::Time registeredAt;
  std::optional<base::Time> completedAt;

  // Stores the status; completedAt is now for a final status, absent
  // otherwise.
  void SetStatus(const std::string& status);

  static const base::json::Fields<Entity>& JsonFields();
};

template <class T>
base::Result<void> Resource::DecodePayload(T& out) const {
  auto encoded = base::json::MarshalChecked(payload, true);
  if (!encoded) return base::Fail(base::Wrap("failed to marshal the task payload", encoded.error()));
  if (auto r = base::json::Unmarshal(*encoded, out); !r) {
    return base::Fail(base::Wrap("failed to decode the task payload", r.error()));
  }
  return {};
}

}  // namespace server::core::task
