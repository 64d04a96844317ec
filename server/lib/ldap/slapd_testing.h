// For tests: the throwaway slapd started by scripts/start-slapd, found
// through the slapd.env file it writes (MORVA_SLAPD_DIR, default
// /tmp/morva-slapd-<uid>). Outside CI a missing server skips the test;
// under CI=true it fails it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace server::lib::ldap::testing {

struct Slapd {
  std::string host;
  int ldap_port = 0;
  int ldaps_port = 0;
  std::string bind_dn;
  std::string bind_password;
  std::string suffix;
};

inline std::optional<Slapd> FindSlapd() {
  const char* dir_env = std::getenv("MORVA_SLAPD_DIR");
  const std::string dir = dir_env != nullptr && *dir_env != '\0'
                              ? std::string(dir_env)
                              : "/tmp/morva-slapd-" + std::to_string(static_cast<long>(getuid()));
  std::ifstream in(dir + "/slapd.env");
  if (!in) return std::nullopt;
  std::map<std::string, std::string> kv;
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  Slapd s;
  s.host = kv["MORVA_SLAPD_HOST"];
  s.ldap_port = std::atoi(kv["MORVA_SLAPD_LDAP_PORT"].c_str());
  s.ldaps_port = std::atoi(kv["MORVA_SLAPD_LDAPS_PORT"].c_str());
  s.bind_dn = kv["MORVA_SLAPD_BIND_DN"];
  s.bind_password = kv["MORVA_SLAPD_BIND_PASSWORD"];
  s.suffix = kv["MORVA_SLAPD_SUFFIX"];
  if (s.host.empty() || s.ldap_port == 0 || s.ldaps_port == 0) return std::nullopt;
  return s;
}

inline bool UnderCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace server::lib::ldap::testing

// In a test body: fills `var` with the slapd, or skips (fails under CI).
#define MORVA_REQUIRE_SLAPD(var)                                                 \
  auto var##_found = ::server::lib::ldap::testing::FindSlapd();                  \
  if (!var##_found) {                                                            \
    if (::server::lib::ldap::testing::UnderCI()) {                               \
      FAIL() << "slapd is not running: scripts/start-services starts it";        \
    }                                                                            \
    GTEST_SKIP() << "slapd is not running (bash scripts/start-slapd starts it)"; \
  }                                                                              \
  const ::server::lib::ldap::testing::Slapd& var = *var##_found
