/*
 * Appends history records to a vector under a mutex and returns copies, so callers can build
 * replies after the lock is released. A record gets its id and time before the lock is taken, so
 * with concurrent calls the stored order can differ from that of registeredAt.
 */
#include "sandbox/history_store.h"

#include <openssl/rand.h>

#include <cstdio>

#include "base/gotext/gotime.h"

namespace sandbox {

std::string NewId() {
  unsigned char raw[12];
  RAND_bytes(raw, sizeof raw);
  std::string out;
  // Room for two digits and the terminating zero; the byte 10 gives "0a", so 12 bytes always give
  // 24 digits.
  char buf[3];
  for (unsigned char b : raw) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

nlohmann::ordered_json HistoryStore::Add(const std::string& type, const std::string& result,
                                         const std::string& failed_type, const std::string& message,
                                         const nlohmann::ordered_json& detail) {
  nlohmann::ordered_json rec = nlohmann::ordered_json::object();
  rec["id"] = NewId();
  rec["type"] = type;
  rec["result"] = result;
  rec["failedType"] = failed_type;
  rec["message"] = message;
  rec["registeredAt"] = base::FormatRFC3339Nano(base::Time::FromSystem(std::chrono::system_clock::now()));
  rec["detail"] = detail;
  std::lock_guard lock(mu_);
  records_.push_back(rec);
  return rec;
}

std::vector<nlohmann::ordered_json> HistoryStore::Records() const {
  std::lock_guard lock(mu_);
  return records_;
}

std::optional<nlohmann::ordered_json> HistoryStore::Find(const std::string& id) const {
  std::lock_guard lock(mu_);
  for (const auto& r : records_) {
    if (r["id"] == id) return r;
  }
  return std::nullopt;
}

nlohmann::ordered_json HistoryStore::All() const {
  std::lock_guard lock(mu_);
  // Parentheses make the vector itself the JSON array; braces would nest it in another.
  return nlohmann::ordered_json(records_);
}

void HistoryStore::Clear() {
  std::lock_guard lock(mu_);
  records_.clear();
}

}  // namespace sandbox
