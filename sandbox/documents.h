// A guarded list of JSON documents keyed by one of their members (the
// schedules by "scheduleID", the tasks by "id"), in the order stored.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sandbox {

class DocumentStore {
 public:
  explicit DocumentStore(std::string key) : key_(std::move(key)) {}

  // Stores `doc` unless one with its key exists; false then.
  bool Insert(nlohmann::ordered_json doc);
  std::optional<nlohmann::ordered_json> Find(const std::string& id) const;
  // Changes the document in place; false when there is none with that key.
  bool Update(const std::string& id, const std::function<void(nlohmann::ordered_json&)>& change);
  bool Remove(const std::string& id);
  // The first document `pred` accepts.
  std::optional<nlohmann::ordered_json> FindIf(const std::function<bool(const nlohmann::ordered_json&)>& pred) const;
  std::vector<nlohmann::ordered_json> All() const;
  void Clear();

 private:
  std::vector<nlohmann::ordered_json>::iterator Locate(const std::string& id);
  const std::string key_;
  mutable std::mutex mu_;
  std::vector<nlohmann::ordered_json> docs_;
};

}  // namespace sandbox
