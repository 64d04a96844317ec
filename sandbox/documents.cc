/*
 * Keeps JSON documents in a vector and finds them by a linear scan that compares one member of
 * each with the wanted id. Every public operation runs under the one mutex, and reads hand out
 * copies, so a caller never holds a reference into the store.
 */
#include "sandbox/documents.h"

#include <algorithm>

namespace sandbox {

namespace {

bool HasId(const nlohmann::ordered_json& d, const std::string& key, const nlohmann::ordered_json& id) {
  auto it = d.find(key);
  // Compares JSON values, so a document whose key holds the number 5 is not found by the string
  // "5".
  return it != d.end() && *it == id;
}

}  // namespace

// Takes no lock: the caller must hold mu_ for as long as it uses the iterator.
std::vector<nlohmann::ordered_json>::iterator DocumentStore::Locate(const std::string& id) {
  return std::find_if(docs_.begin(), docs_.end(), [&](const nlohmann::ordered_json& d) { return HasId(d, key_, id); });
}

bool DocumentStore::Insert(nlohmann::ordered_json doc) {
  std::lock_guard lock(mu_);
  const nlohmann::ordered_json id = doc.value(key_, nlohmann::ordered_json());
  if (std::any_of(docs_.begin(), docs_.end(), [&](const nlohmann::ordered_json& d) { return HasId(d, key_, id); })) {
    return false;
  }
  docs_.push_back(std::move(doc));
  return true;
}

std::optional<nlohmann::ordered_json> DocumentStore::Find(const std::string& id) const {
  return FindIf([&](const nlohmann::ordered_json& d) { return HasId(d, key_, id); });
}

bool DocumentStore::Update(const std::string& id, const std::function<void(nlohmann::ordered_json&)>& change) {
  std::lock_guard lock(mu_);
  auto it = Locate(id);
  if (it == docs_.end()) return false;
  // Runs under mu_, which is not recursive, so `change` must not call back into this store.
  change(*it);
  return true;
}

bool DocumentStore::Remove(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = Locate(id);
  if (it == docs_.end()) return false;
  docs_.erase(it);
  return true;
}

std::optional<nlohmann::ordered_json> DocumentStore::FindIf(
    const std::function<bool(const nlohmann::ordered_json&)>& pred) const {
  std::lock_guard lock(mu_);
  for (const auto& d : docs_) {
    if (pred(d)) return d;
  }
  return std::nullopt;
}

std::vector<nlohmann::ordered_json> DocumentStore::All() const {
  std::lock_guard lock(mu_);
  return docs_;
}

void DocumentStore::Clear() {
  std::lock_guard lock(mu_);
  docs_.clear();
}

}  // namespace sandbox
