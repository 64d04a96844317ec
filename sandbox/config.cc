#include "sandbox/config.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

namespace sandbox {
namespace {

base::Result<Credential> ParseCredential(std::string_view text, std::string_view what) {
  // The first colon separates: passwords may hold colons, names rarely do.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return base::Fail(std::string(what) + ": want user:password");
  }
  return Credential{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

base::Result<> AddCredentialLines(const std::string& text, std::string_view what, std::vector<Credential>& out) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto c = ParseCredential(line, what);
    if (!c) return std::unexpected(c.error());
    out.push_back(*std::move(c));
  }
  return {};
}

base::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail("failed to read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string Usage() {
  return "usage: morva-sandbox [options]\n"
         "  --host HOST            address to listen on (default 127.0.0.1)\n"
         "  --port N               port, 0 for any free one (default 0)\n"
         "  --tls-cert FILE        PEM certificate; with --tls-key serves HTTPS\n"
         "  --tls-key FILE         PEM private key\n"
         "  --auth none|required   whether /p/ paths need credentials (default required)\n"
         "  --account USER:PW      a local account (repeatable; also SANDBOX_ACCOUNTS)\n"
         "  --ldap-user DN:PW      an LDAP user (repeatable; also SANDBOX_LDAP_USERS)\n"
         "  --basic USER:PW        a Basic user (repeatable; also SANDBOX_BASIC_USERS)\n"
         "  --access-ttl DURATION  access token lifetime (default 15m)\n"
         "  --refresh-ttl DURATION refresh token lifetime (default 24h)\n"
         "  --morva-version V, --server-version V, --client-version V,\n"
         "  --mongodb-version V, --rabbitmq-version V   answers of /status/version\n"
         "The SANDBOX_* variables hold one user:password a line.\n";
}

base::Result<std::chrono::nanoseconds> ParseTtl(std::string_view text) {
  static const std::map<std::string_view, double> kUnits = {{"ns", 1},  {"us", 1e3}, {"µs", 1e3},  {"ms", 1e6},
                                                            {"s", 1e9}, {"m", 60e9}, {"h", 3600e9}};
  auto bad = [&] { return base::Fail("invalid duration \"" + std::string(text) + "\""); };
  if (text.empty()) return bad();
  double total = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    double value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() || value < 0) return bad();
    rest.remove_prefix(end - rest.data());
    size_t n = 0;
    while (n < rest.size() && !(rest[n] >= '0' && rest[n] <= '9') && rest[n] != '.') ++n;
    auto unit = kUnits.find(rest.substr(0, n));
    if (unit == kUnits.end()) return bad();
    total += value * unit->second;
    rest.remove_prefix(n);
  }
  if (total > 1e18) return bad();
  return std::chrono::nanoseconds(static_cast<long long>(total));
}

base::Result<Config> ParseConfig(const std::vector<std::string>& args, const EnvLookup& env) {
  Config cfg;
  const std::pair<const char*, std::vector<Credential>*> env_lists[] = {{"SANDBOX_ACCOUNTS", &cfg.accounts},
                                                                        {"SANDBOX_LDAP_USERS", &cfg.ldap_users},
                                                                        {"SANDBOX_BASIC_USERS", &cfg.basic_users}};
  for (const auto& [name, list] : env_lists) {
    if (auto v = env(name)) {
      if (auto r = AddCredentialLines(*v, name, *list); !r) return std::unexpected(r.error());
    }
  }

  std::string cert_file, key_file;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (name == "-h" || name == "--help" || name == "-help") return base::Fail(Usage());
    if (size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    auto value = [&]() -> base::Result<std::string> {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) return base::Fail("flag needs an argument: " + name);
      return args[++i];
    };
    auto v = value();
    if (!v) return std::unexpected(v.error());
    auto fail = [&](const std::string& why) { return base::Fail(name + ": " + why); };

    if (name == "--host") {
      cfg.server.host = *v;
    } else if (name == "--port") {
      int port = -1;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
      if (ec != std::errc() || end != v->data() + v->size() || port < 0 || port > 65535) {
        return fail("invalid port \"" + *v + "\"");
      }
      cfg.server.port = port;
    } else if (name == "--tls-cert") {
      cert_file = *v;
    } else if (name == "--tls-key") {
      key_file = *v;
    } else if (name == "--auth") {
      if (*v == "none")
        cfg.auth = AuthMode::kNone;
      else if (*v == "required")
        cfg.auth = AuthMode::kRequired;
      else
        return fail("want none or required");
    } else if (name == "--account" || name == "--ldap-user" || name == "--basic") {
      auto c = ParseCredential(*v, name);
      if (!c) return std::unexpected(c.error());
      auto& list = name == "--account" ? cfg.accounts : name == "--ldap-user" ? cfg.ldap_users : cfg.basic_users;
      list.push_back(*std::move(c));
    } else if (name == "--access-ttl" || name == "--refresh-ttl") {
      auto d = ParseTtl(*v);
      if (!d) return fail(d.error().Text());
      (name == "--access-ttl" ? cfg.access_ttl : cfg.refresh_ttl) = *d;
    } else if (name == "--morva-version") {
      cfg.versions.morva = *v;
    } else if (name == "--server-version") {
      cfg.versions.server = *v;
    } else if (name == "--client-version") {
      cfg.versions.id_federation_client = *v;
    } else if (name == "--mongodb-version") {
      cfg.versions.mongodb = *v;
    } else if (name == "--rabbitmq-version") {
      cfg.versions.rabbitmq = *v;
    } else {
      return base::Fail("unknown flag: " + name);
    }
  }
  if (cert_file.empty() != key_file.empty()) {
    return base::Fail("--tls-cert and --tls-key go together");
  }
  if (!cert_file.empty()) {
    auto cert = ReadFile(cert_file);
    if (!cert) return std::unexpected(cert.error());
    auto key = ReadFile(key_file);
    if (!key) return std::unexpected(key.error());
    cfg.server.tls_cert_pem = *cert;
    cfg.server.tls_key_pem = *key;
  }
  return cfg;
}

}  // namespace sandbox
