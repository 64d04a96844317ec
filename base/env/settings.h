// A program's settings as one table: each row a variable, its default,
// whether it is required or secret, what the manual page says of it, and
// the field of the settings record it fills. The same table feeds the
// reader and the manual page's ENVIRONMENT list:
//
//   const std::vector<Setting<Client>>& Settings() {
//     static const std::vector<Setting<Client>> table{
//         {"API_PORT", "18080", false, false, "the server's TCP port", Into<Client>("Port", &Client::Port, "int32")},
//         ...
//     };
//     return table;
//   }
//   Result<Client> Read(const LookupFunc& lookup) { return ReadSettings(Settings(), lookup); }
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/clidoc/manual.h"
#include "base/core/error.h"
#include "base/core/function.h"
#include "base/env/env.h"

namespace base::env {

template <class Record>
struct Setting {
  std::string var{};
  std::string def{};  // replaces an unset or empty variable; empty: none
  bool required = false;
  bool secret = false;    // read as a config.Secret
  std::string meaning{};  // for the manual page; a required variable's gets "; required"
  // Binds `var` to its field of the record with the row's options; empty
  // for a variable that something else reads (documented only).
  std::function<void(Binder& b, std::string_view var, const Options& o, Record& r)> bind{};
};

// A row's binding to the field that messages name `name`, reached by
// `field` (a member pointer, or a function of the record returning a
// reference to the field); `type` names the field's type in messages when
// the built-in name is not the one to give.
template <class Record, class Field>
auto Into(std::string_view name, Field field, std::string_view type = {}) {
  return [name, field, type](Binder& b, std::string_view var, Options o, Record& r) {
    if (!type.empty()) o.type = type;
    if constexpr (std::is_member_object_pointer_v<Field>) {
      b.Bind(var, name, r.*field, o);
    } else {
      b.Bind(var, name, field(r), o);
    }
  };
}

// Reads the table's bound variables in row order into a default record;
// every failure is listed in one "env: ..." error (see Binder::Finish).
template <class Record>
Result<Record> ReadSettings(const std::vector<Setting<Record>>& table, const LookupFunc& lookup = LookupProcess) {
  Record r;
  Binder b(lookup);
  for (const auto& s : table) {
    if (!s.bind) continue;
    Options o{.required = s.required};
    if (!s.def.empty()) o.def = s.def;
    if (s.secret) o.type = "config.Secret";
    s.bind(b, s.var, o, r);
  }
  if (auto ok = b.Finish(); !ok) return Fail(ok.error());
  return r;
}

// The table as a manual page's ENVIRONMENT list, in row order.
template <class Record>
std::vector<clidoc::EnvVar> ManualEnvironment(const std::vector<Setting<Record>>& table) {
  std::vector<clidoc::EnvVar> out;
  for (const auto& s : table) out.push_back({s.var, s.def, s.required ? s.meaning + "; required" : s.meaning});
  return out;
}

}  // namespace base::env
