/*
 * Works out which Engine to reach, and with which TLS files, from environment variables and the
 * Docker client's files. Initialize sets the order: configuration directory, config.json, context
 * name, endpoint, API version. The default context goes through ParseDockerHost and then
 * DefaultTLS; a named one goes through LoadNamedContext, which reads the context store. Later
 * steps depend on members set by earlier ones, config_dir_ above all. PEM files are only checked
 * for existence here, not read.
 */
#include "tools/container/dockercli.h"

#include <openssl/sha.h>
#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "base/fs/path.h"
#include "base/fs/read.h"
#include "base/gotext/strconv.h"

namespace tools::container {
namespace {

bool Exists(const std::string& path) {
  // A check that itself fails counts as absent.
  auto found = base::fs::Exists(path);
  return found && *found;
}

// Go's encoding/json matches member names ignoring case.
const nlohmann::json* Member(const nlohmann::json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  // An exact spelling wins over one that differs in case. The pointer returned leads into obj, so
  // it must not outlive it.
  if (auto it = obj.find(std::string(name)); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return &*it;
    }
  }
  return nullptr;
}

std::string StringMember(const nlohmann::json& obj, std::string_view name) {
  const nlohmann::json* m = Member(obj, name);
  // A member of the wrong type is treated like a missing one and gives an empty string.
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

// A configuration file of the Docker client: a small regular file (a FIFO
// or device is refused without waiting). A parse error names the position,
// not the text read there.
base::Result<nlohmann::json> ReadJSON(const std::string& path) {
  auto text = base::fs::ReadRegularFile(path, {1 << 20, "configuration file"});
  if (!text) return base::Fail(text.error());
  try {
    return nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    const std::string what = e.what();
    // When the marker does not occur, find gives npos and substr keeps the whole message.
    return base::Fail(what.substr(0, what.find("; last read")));
  }
}

}  // namespace

std::string ContextDirName(const std::string& name) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    // Each byte gives two digits, high half first, so 0x0a becomes "0a" and the name is 64
    // characters long. The digits must be lower case to match the store's directories.
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

base::Result<Endpoint> ParseDockerHost(const std::string& host, bool tls) {
  const auto bad = [&] { return base::Fail("unable to parse docker host `" + host + "`"); };
  const size_t sep = host.find("://");
  if (sep == std::string::npos) return bad();
  Endpoint ep;
  // host keeps the configured text for messages, while proto and addr are normalised below.
  ep.host = host;
  ep.proto = host.substr(0, sep);
  ep.tls = tls;
  std::string rest = host.substr(sep + 3);
  if (ep.proto == "unix") {
    if (rest.empty()) return bad();
    ep.addr = rest;
    return ep;
  }
  if (ep.proto == "http" || ep.proto == "https") {
    ep.tls = ep.tls || ep.proto == "https";
    ep.proto = "tcp";
  }
  if (ep.proto != "tcp") {
    return base::Fail("unsupported docker host scheme " + base::Quote(ep.proto) + " in `" + host + "`");
  }
  if (const size_t slash = rest.find('/'); slash != std::string::npos) {
    if (rest.substr(slash) != "/") return bad();  // a base path is not supported
    rest.resize(slash);
  }
  if (rest.empty()) return bad();
  const size_t colon = rest.rfind(':');
  const bool bracketed = rest.front() == '[';
  // Inside brackets a colon belongs to the address. In "[a::b]" the last colon follows another
  // colon, so there is no port; in "[a::b]:2376" it follows "]", so there is one.
  const bool has_port = colon != std::string::npos && (!bracketed || rest[colon - 1] == ']');
  if (!has_port) {
    rest += ep.tls ? ":2376" : ":2375";
  } else if (colon + 1 == rest.size() || rest.find_first_not_of("0123456789", colon + 1) != std::string::npos) {
    return bad();
  }
  ep.addr = rest;
  return ep;
}

// Unset and empty variables look the same to every caller.
std::string DockerCli::Env(const std::string& name) const { return lookup_(name).value_or(""); }

base::Result<std::string> DockerCli::ResolveContextName() {
  // DOCKER_HOST is read only on the default context's path, so it has to win over DOCKER_CONTEXT
  // here to have an effect.
  if (!Env("DOCKER_HOST").empty()) return std::string(kDefaultContext);
  if (auto c = Env("DOCKER_CONTEXT"); !c.empty()) return c;
  if (!current_context_in_config_.empty()) return current_context_in_config_;
  return std::string(kDefaultContext);
}

void DockerCli::DefaultTLS() {
  // Only presence counts, not the value: DOCKER_TLS_VERIFY=0 also turns verification on.
  const bool verify = !Env("DOCKER_TLS_VERIFY").empty();
  endpoint_.tls = endpoint_.tls || verify || !Env("DOCKER_TLS").empty();
  // TLS that comes from DOCKER_TLS or an https host alone is used without verifying the server.
  endpoint_.skip_tls_verify = endpoint_.tls && !verify;
  if (!endpoint_.tls) return;
  std::string dir = Env("DOCKER_CERT_PATH");
  if (dir.empty()) dir = config_dir_;
  // Missing files are left out, as the command-line client does.
  auto file = [&](const char* name) { return Exists(dir + "/" + name) ? dir + "/" + name : std::string(); };
  endpoint_.ca_file = file("ca.pem");
  endpoint_.cert_file = file("cert.pem");
  endpoint_.key_file = file("key.pem");
}

base::Result<void> DockerCli::LoadNamedContext(const std::string& name) {
  const std::string id = ContextDirName(name);
  const std::string meta_path = config_dir_ + "/contexts/meta/" + id + "/meta.json";
  const std::string prefix = "context " + base::Quote(name);
  auto meta = ReadJSON(meta_path);
  if (!meta) {
    // The file is looked for again only after reading has failed, to tell an unknown context from
    // one whose metadata is unreadable or malformed.
    if (!Exists(meta_path)) return base::Fail(base::Wrap(prefix + ": context not found", meta.error()));
    return base::Fail(base::Wrap(prefix + ": invalid context metadata " + meta_path, meta.error()));
  }
  const nlohmann::json* endpoints = Member(*meta, "Endpoints");
  const nlohmann::json* docker = endpoints ? Member(*endpoints, "docker") : nullptr;
  if (docker == nullptr || !docker->is_object()) return base::Fail(prefix + ": no docker endpoint");
  const std::string host = StringMember(*docker, "Host");
  const nlohmann::json* skip = Member(*docker, "SkipTLSVerify");
  const std::string tls_dir = config_dir_ + "/contexts/tls/" + id + "/docker";
  auto file = [&](const char* f) { return Exists(tls_dir + "/" + f) ? tls_dir + "/" + f : std::string(); };
  const std::string ca = file("ca.pem"), cert = file("cert.pem"), key = file("key.pem");
  // A CA or client certificate in the store turns TLS on, as does SkipTLSVerify; a key alone does
  // not. This has to be known before parsing, because it picks the default port.
  const bool tls = !ca.empty() || !cert.empty() || (skip && skip->is_boolean() && skip->get<bool>());
  auto ep = ParseDockerHost(host.empty() ? std::string(kDefaultHost) : host, tls);
  if (!ep) return base::Fail(base::Wrap(prefix, ep.error()));
  // endpoint_ is replaced whole, so the TLS fields have to be set after this. If parsing failed it
  // has not been touched.
  endpoint_ = std::move(*ep);
  endpoint_.ca_file = ca;
  endpoint_.cert_file = cert;
  endpoint_.key_file = key;
  endpoint_.skip_tls_verify = skip && skip->is_boolean() && skip->get<bool>();
  return {};
}

base::Result<void> DockerCli::Initialize() {
  config_dir_ = Env("DOCKER_CONFIG");
  if (config_dir_.empty()) {
    std::string home = Env("HOME");
    if (home.empty()) {
      if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
    }
    config_dir_ = home + "/.docker";
  }
  const std::string config_file = config_dir_ + "/config.json";
  // A missing config.json is normal and leaves the current context empty, but one that exists and
  // cannot be read or parsed stops the start.
  if (Exists(config_file)) {
    auto cfg = ReadJSON(config_file);
    if (!cfg) return base::Fail(base::Wrap("loading config file " + config_file, cfg.error()));
    current_context_in_config_ = StringMember(*cfg, "currentContext");
  }
  auto name = ResolveContextName();
  if (!name) return base::Fail(name.error());
  context_ = *name;
  // A context named "default" in DOCKER_CONTEXT or config.json also lands here and is not looked
  // up in the store.
  if (context_ == kDefaultContext) {
    std::string host = Env("DOCKER_HOST");
    if (host.empty()) host = kDefaultHost;
    // ParseDockerHost needs this flag to choose between ports 2376 and 2375; DefaultTLS then
    // settles verification and the files.
    const bool tls = !Env("DOCKER_TLS_VERIFY").empty() || !Env("DOCKER_TLS").empty();
    auto ep = ParseDockerHost(host, tls);
    if (!ep) return base::Fail(ep.error());
    endpoint_ = std::move(*ep);
    DefaultTLS();
  } else if (auto ok = LoadNamedContext(context_); !ok) {
    return ok;
  }
  api_version_ = Env("DOCKER_API_VERSION");
  return {};
}

}  // namespace tools::container
