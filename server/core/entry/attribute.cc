#include "server/core/entry/attribute.h"

#include <algorithm>

#include "base/gotext/lower.h"

namespace server::core::entry {

namespace {

bool NameLess(const Attribute::Member& a, const Attribute::Member& b) { return a.first < b.first; }

// The member of exactly this name, or where it would go.
template <class Members>
auto Position(Members& m, const std::string& name) {
  return std::lower_bound(m.begin(), m.end(), name,
                          [](const Attribute::Member& a, const std::string& n) { return a.first < n; });
}

}  // namespace

Attribute::Attribute(std::initializer_list<Member> init) {
  for (const Member& m : init) {
    auto it = Position(m_, m.first);
    if (it == m_.end() || it->first != m.first) m_.insert(it, m);
  }
}

void Attribute::Settle() {
  // Decoded members mostly come in order already (Go writes maps sorted).
  if (std::adjacent_find(m_.begin(), m_.end(), [](const Member& a, const Member& b) { return !NameLess(a, b); }) !=
      m_.end()) {
    std::stable_sort(m_.begin(), m_.end(), NameLess);
    // Of each run of equal names, the last added stays.
    size_t kept = 0;
    for (size_t i = 0; i < m_.size(); ++i) {
      if (i + 1 < m_.size() && m_[i].first == m_[i + 1].first) continue;
      if (kept != i) m_[kept] = std::move(m_[i]);
      ++kept;
    }
    m_.erase(m_.begin() + static_cast<std::ptrdiff_t>(kept), m_.end());
  }
  m_.shrink_to_fit();
}

std::pair<Attribute::Values, bool> Attribute::Get(std::string_view name) const {
  const std::string lower = base::ToLower(name);
  auto it = Position(m_, lower);
  if (it == m_.end() || it->first != lower) return {{}, false};
  return {it->second, true};
}

void Attribute::Set(std::string_view name, Values values) {
  std::string lower = base::ToLower(name);
  auto it = Position(m_, lower);
  if (it != m_.end() && it->first == lower) {
    it->second = std::move(values);
  } else {
    m_.emplace(it, std::move(lower), std::move(values));
  }
}

void Attribute::Delete(std::string_view name) {
  const std::string lower = base::ToLower(name);
  auto it = Position(m_, lower);
  if (it != m_.end() && it->first == lower) m_.erase(it);
}

Attribute Attribute::AddOrReplace(const Attribute& other) const {
  Attribute out = Lowered();
  for (const auto& [k, v] : other.m_) out.Append(base::ToLower(k), v);
  out.Settle();
  return out;
}

Attribute Attribute::Lowered() const {
  Attribute out;
  out.m_.reserve(m_.size());
  for (const auto& [k, v] : m_) out.Append(base::ToLower(k), v);
  out.Settle();
  return out;
}

}  // namespace server::core::entry
