#include "server/core/entry/attribute.h"

#include "base/gotext/lower.h"

namespace server::core::entry {

std::pair<Attribute::Values, bool> Attribute::Get(std::string_view name) const {
  auto it = m_.find(base::ToLower(name));
  if (it == m_.end()) return {{}, false};
  return {it->second, true};
}

void Attribute::Set(std::string_view name, Values values) { m_[base::ToLower(name)] = std::move(values); }

void Attribute::Delete(std::string_view name) { m_.erase(base::ToLower(name)); }

Attribute Attribute::AddOrReplace(const Attribute& other) const {
  Attribute out = Lowered();
  for (const auto& [k, v] : other.m_) out.m_[base::ToLower(k)] = v;
  return out;
}

Attribute Attribute::Lowered() const {
  Attribute out;
  for (const auto& [k, v] : m_) out.m_[base::ToLower(k)] = v;
  return out;
}

}  // namespace server::core::entry
