/*
 * Builds the sandbox's Config from the environment, then the options, then a check of values that
 * parse but cannot be used. Both sources append to the same credential vectors, so options add to
 * the environment's users instead of replacing them. Most options write straight into cfg, while
 * -auth and the TLS file names pass through local strings that the check turns into settings.
 * Errors found after parsing are printed with the usage text and returned as parse errors.
 */
#include "sandbox/config.h"

#include <ostream>
#include <sstream>

#include "base/flag/flag.h"
#include "base/fs/read.h"
#include "base/gotext/strconv.h"

namespace sandbox {
namespace {

base::Result<Credential> ParseCredential(std::string_view text, std::string_view what) {
  // The first colon separates: passwords may hold colons, names rarely do.
  size_t colon = text.find(':');
  // "u:p:q" gives user "u" and password "p:q", and "u:" gives an empty password; "u" and ":p" are
  // refused.
  if (colon == std::string_view::npos || colon == 0) {
    return base::Fail(std::string(what) + ": want user:password");
  }
  return Credential{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

// Stops at the first bad line, with the earlier ones already in out. The error names the source
// but not the line, which may hold a password.
base::Result<> AddCredentialLines(const std::string& text, std::string_view what, std::vector<Credential>& out) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline leaves the carriage return of a CRLF line ending, which would otherwise become part
    // of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto c = ParseCredential(line, what);
    if (!c) return std::unexpected(c.error());
    out.push_back(*std::move(c));
  }
  return {};
}

// A certificate or key named by an option: its reader's error is not shown.
base::Result<std::string> ReadFile(const std::string& path) {
  auto text = base::fs::ReadFile(path);
  if (!text) return base::Fail("failed to read " + path);
  return text;
}

// A repeatable user:password option.
class CredentialList : public base::flag::Value {
 public:
  CredentialList(std::vector<Credential>& list, std::string what) : list_(list), what_(std::move(what)) {}
  // Shows nothing of the list, since its entries hold passwords.
  std::string String() const override { return ""; }
  base::Result<void> Set(std::string_view text) override {
    auto c = ParseCredential(text, what_);
    if (!c) return base::Fail("want user:password");
    // Appending is what makes the option repeatable and keeps the entries read from the
    // environment.
    list_.push_back(*std::move(c));
    return {};
  }
  std::string TypeName() const override { return "user:password"; }

 private:
  // Refers to a vector inside the Config being built, so that Config must outlive this object.
  std::vector<Credential>& list_;
  std::string what_;
};

}  // namespace

base::Result<Config> ParseConfig(const std::vector<std::string>& args, const EnvLookup& env, std::ostream& out) {
  Config cfg;
  const std::pair<const char*, std::vector<Credential>*> env_lists[] = {{"SANDBOX_ACCOUNTS", &cfg.accounts},
                                                                        {"SANDBOX_LDAP_USERS", &cfg.ldap_users},
                                                                        {"SANDBOX_BASIC_USERS", &cfg.basic_users}};
  for (const auto& [name, list] : env_lists) {
    if (auto v = env(name)) {
      // Returns before the options are read: no usage text is printed, and the error does not wrap
      // kErrParse.
      if (auto r = AddCredentialLines(*v, name, *list); !r) return std::unexpected(r.error());
    }
  }

  base::flag::FlagSet f("morva-sandbox");
  f.SetOutput(out);
  f.SetUsage([&] {
    out << "usage: morva-sandbox [options]\n";
    f.PrintDefaults();
    out << "The SANDBOX_ACCOUNTS, SANDBOX_LDAP_USERS and SANDBOX_BASIC_USERS variables hold one user:password a "
           "line.\n";
  });
  // The initial "required" is also the option's default, so credentials are needed unless -auth
  // none is given.
  std::string cert_file, key_file, auth = "required";
  // The flag set is given the addresses of these objects, so they must stay in place until Parse
  // is done.
  CredentialList accounts(cfg.accounts, "-account"), ldap_users(cfg.ldap_users, "-ldap-user"),
      basic_users(cfg.basic_users, "-basic");
  // Passing a field as its own default keeps the value it starts with in Config, the one place to
  // change it.
  f.StringVar(&cfg.server.host, "host", cfg.server.host, "address to listen on");
  f.IntVar(&cfg.server.port, "port", cfg.server.port, "port, 0 for any free one");
  f.StringVar(&cert_file, "tls-cert", "", "PEM certificate `file`; with -tls-key serves HTTPS");
  f.StringVar(&key_file, "tls-key", "", "PEM private key `file`");
  f.StringVar(&auth, "auth", auth, "whether /p/ paths need credentials: none or required");
  f.Var(&accounts, "account", "a local account (repeatable; also SANDBOX_ACCOUNTS)");
  f.Var(&ldap_users, "ldap-user", "an LDAP user, DN:password (repeatable; also SANDBOX_LDAP_USERS)");
  f.Var(&basic_users, "basic", "a Basic user (repeatable; also SANDBOX_BASIC_USERS)");
  f.DurationVar(&cfg.access_ttl, "access-ttl", cfg.access_ttl, "access token lifetime");
  f.DurationVar(&cfg.refresh_ttl, "refresh-ttl", cfg.refresh_ttl, "refresh token lifetime");
  f.StringVar(&cfg.versions.morva, "morva-version", cfg.versions.morva, "morvaVersion of /status/version");
  f.StringVar(&cfg.versions.server, "server-version", cfg.versions.server, "serverVersion of /status/version");
  f.StringVar(&cfg.versions.id_federation_client, "client-version", cfg.versions.id_federation_client,
              "idFederationClientVersion of /status/version");
  f.StringVar(&cfg.versions.mongodb, "mongodb-version", cfg.versions.mongodb, "mongoDBVersion of /status/version");
  f.StringVar(&cfg.versions.rabbitmq, "rabbitmq-version", cfg.versions.rabbitmq, "rabbitMQVersion of /status/version");
  f.IntVar(&cfg.seed_users, "seed-users", 0, "`number` of generated users in the directory at start-up");
  f.BoolVar(&cfg.unlimited_lists, "unlimited-lists", false,
            "user, group and OU lists answer every match whatever the limit (for benchmarks)");
  if (auto r = f.Parse(args); !r) return base::Fail(r.error());
  // A bad value the parser cannot see is explained like a parse error.
  auto check = [&]() -> base::Result<void> {
    if (f.NArg() > 0) return base::Fail("unexpected argument " + base::Quote(f.Arg(0)));

    // IntVar accepts any integer, so the range is checked here: 0 and 65535 pass, -1 and 65536 do
    // not.
    if (cfg.server.port < 0 || cfg.server.port > 65535) {
      return base::Fail("-port: invalid port " + std::to_string(cfg.server.port));
    }
    if (cfg.seed_users < 0) return base::Fail("-seed-users: cannot be negative");
    if (auth == "none") {
      cfg.auth = AuthMode::kNone;
    } else if (auth == "required") {
      cfg.auth = AuthMode::kRequired;
    } else {
      return base::Fail("-auth: want none or required");
    }
    // Zero is allowed; only negative lifetimes are refused.
    if (cfg.access_ttl < base::Duration::zero() || cfg.refresh_ttl < base::Duration::zero()) {
      return base::Fail("token lifetimes cannot be negative");
    }
    // True when exactly one of the two is given. With both empty, the PEM fields are left alone.
    if (cert_file.empty() != key_file.empty()) {
      return base::Fail("-tls-cert and -tls-key go together");
    }
    if (!cert_file.empty()) {
      auto cert = ReadFile(cert_file);
      if (!cert) return std::unexpected(cert.error());
      auto key = ReadFile(key_file);
      if (!key) return std::unexpected(key.error());
      // Assigned only after both files were read, so cfg never holds a certificate without its
      // key.
      cfg.server.tls_cert_pem = *cert;
      cfg.server.tls_key_pem = *key;
    }
    return {};
  };
  if (auto r = check(); !r) {
    out << r.error().Text() << "\n";
    f.Usage();
    // Keeps the message but wraps kErrParse, so a caller testing for that error sees a bad value
    // as a parse failure.
    return base::Fail(base::Error::Wrapping(r.error().Text(), base::flag::kErrParse));
  }
  return cfg;
}

}  // namespace sandbox
