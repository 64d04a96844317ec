// The history records the server keeps, in the order they were created.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sandbox {

// A 24-digit hexadecimal id, the shape of the document ids the server uses.
std::string NewId();

class HistoryStore {
 public:
  // Stores a record built from a creation request's members and returns it:
  // {"id","type","result","failedType","message","registeredAt","detail"}.
  nlohmann::ordered_json Add(const std::string& type, const std::string& result, const std::string& failed_type,
                             const std::string& message, const nlohmann::ordered_json& detail);
  nlohmann::ordered_json All() const;
  std::vector<nlohmann::ordered_json> Records() const;
  std::optional<nlohmann::ordered_json> Find(const std::string& id) const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<nlohmann::ordered_json> records_;
};

}  // namespace sandbox
