/*
 * Checks how DockerCli chooses an endpoint, its TLS settings and its error texts, using files
 * written to a temporary directory and no Engine. WriteContext lays out a context the way the
 * store does, and Init runs Initialize with an environment taken from a map. Files have to be
 * written before Init, because Initialize reads them once and the returned DockerCli only reports
 * the results. Two of the tests are tables, with one fresh DockerCli for each row.
 */
#include "tools/container/dockercli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace tools::container {
namespace {

namespace fs = std::filesystem;

class DockerCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps runs side by side from sharing files; leftovers under the same name are
    // removed first.
    dir_ = (fs::temp_directory_path() / ("dockercli-" + std::to_string(getpid()))).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/cfg");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteContext(const std::string& name, const std::string& host, bool tls_files, bool skip = false) {
    // The directory name comes from the same function LoadNamedContext uses, so these tests would
    // not notice a change in the hashing itself.
    const std::string id = ContextDirName(name);
    fs::create_directories(dir_ + "/cfg/contexts/meta/" + id);
    // name and host go into the JSON unescaped, so they must not contain quotes or backslashes.
    // The temporary stream closes at the end of the statement, which puts the file on disk before
    // Init reads it.
    std::ofstream(dir_ + "/cfg/contexts/meta/" + id + "/meta.json")
        << R"({"Name":")" << name << R"(","Metadata":{"Description":"test"},"Endpoints":{"docker":{"Host":")" << host
        << R"(","SkipTLSVerify":)" << (skip ? "true" : "false") << "}}}";
    if (tls_files) {
      const std::string tls = dir_ + "/cfg/contexts/tls/" + id + "/docker";
      fs::create_directories(tls);
      // The content is no real certificate; it is enough here that the files exist.
      for (const char* f : {"ca.pem", "cert.pem", "key.pem"}) std::ofstream(tls + "/" + f) << "pem";
    }
  }

  base::Result<DockerCli> Init(std::map<std::string, std::string> env) {
    env.try_emplace("DOCKER_CONFIG", dir_ + "/cfg");
    // The lookup holds its own copy of env, since the DockerCli returned to the test still carries
    // it.
    DockerCli cli([env](const std::string& n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    if (auto ok = cli.Initialize(); !ok) return base::Fail(ok.error());
    return cli;
  }

  std::string dir_;
};

TEST_F(DockerCliTest, ChoosesTheEndpointInTheClientsOrder) {
  WriteContext("remote", "tcp://10.0.0.5:2376", true);
  WriteContext("local", "unix:///run/user/1000/docker.sock", false);
  // This makes "local" the choice when no variable says otherwise.
  std::ofstream(dir_ + "/cfg/config.json") << R"({"auths":{},"currentContext":"local"})";
  // The first row has no variables and follows config.json; each later row sets one that must win
  // over it. The last two differ only in DOCKER_TLS_VERIFY, which moves the added port from 2375
  // to 2376.
  struct Case {
    std::map<std::string, std::string> env;
    std::string context, host, proto, addr;
    bool tls;
  } cases[] = {
      {{}, "local", "unix:///run/user/1000/docker.sock", "unix", "/run/user/1000/docker.sock", false},
      {{{"DOCKER_CONTEXT", "remote"}}, "remote", "tcp://10.0.0.5:2376", "tcp", "10.0.0.5:2376", true},
      {{{"DOCKER_HOST", "unix:///tmp/d.sock"}, {"DOCKER_CONTEXT", "remote"}},
       "default",
       "unix:///tmp/d.sock",
       "unix",
       "/tmp/d.sock",
       false},
      {{{"DOCKER_CONTEXT", "default"}}, "default", kDefaultHost, "unix", "/var/run/docker.sock", false},
      {{{"DOCKER_HOST", "tcp://engine.example"}},
       "default",
       "tcp://engine.example",
       "tcp",
       "engine.example:2375",
       false},
      {{{"DOCKER_HOST", "tcp://engine.example"}, {"DOCKER_TLS_VERIFY", "1"}},
       "default",
       "tcp://engine.example",
       "tcp",
       "engine.example:2376",
       true},
  };
  for (const auto& c : cases) {
    auto cli = Init(c.env);
    ASSERT_TRUE(cli) << cli.error().Text();
    EXPECT_EQ(cli->CurrentContext(), c.context);
    const Endpoint& ep = cli->DockerEndpoint();
    EXPECT_EQ(ep.host, c.host);
    EXPECT_EQ(ep.proto, c.proto);
    EXPECT_EQ(ep.addr, c.addr);
    EXPECT_EQ(ep.tls, c.tls) << c.host;
  }
  // A named context takes its files from the store's tls directory, without DOCKER_CERT_PATH being
  // set.
  auto remote = Init({{"DOCKER_CONTEXT", "remote"}});
  ASSERT_TRUE(remote);
  const std::string tls = dir_ + "/cfg/contexts/tls/" + ContextDirName("remote") + "/docker";
  EXPECT_EQ(remote->DockerEndpoint().ca_file, tls + "/ca.pem");
  EXPECT_EQ(remote->DockerEndpoint().key_file, tls + "/key.pem");
  EXPECT_FALSE(remote->DockerEndpoint().skip_tls_verify);
}

TEST_F(DockerCliTest, TLSFilesFromTheCertPath) {
  // key.pem is deliberately not created, so that one of the three files is absent.
  fs::create_directories(dir_ + "/certs");
  std::ofstream(dir_ + "/certs/ca.pem") << "pem";
  std::ofstream(dir_ + "/certs/cert.pem") << "pem";
  auto cli = Init({{"DOCKER_HOST", "tcp://127.0.0.1:2376"},
                   {"DOCKER_TLS_VERIFY", "1"},
                   {"DOCKER_CERT_PATH", dir_ + "/certs"},
                   {"DOCKER_API_VERSION", "1.41"}});
  ASSERT_TRUE(cli) << cli.error().Text();
  EXPECT_EQ(cli->DockerEndpoint().ca_file, dir_ + "/certs/ca.pem");
  EXPECT_EQ(cli->DockerEndpoint().cert_file, dir_ + "/certs/cert.pem");
  EXPECT_EQ(cli->DockerEndpoint().key_file, "");  // missing files are left out
  EXPECT_FALSE(cli->DockerEndpoint().skip_tls_verify);
  EXPECT_EQ(cli->APIVersion(), "1.41");

  // DOCKER_TLS alone gives TLS without verification. With no DOCKER_CERT_PATH the files are looked
  // for in the configuration directory, which has none.
  auto lax = Init({{"DOCKER_HOST", "tcp://127.0.0.1:2376"}, {"DOCKER_TLS", "1"}});
  ASSERT_TRUE(lax);
  EXPECT_TRUE(lax->DockerEndpoint().tls);
  EXPECT_TRUE(lax->DockerEndpoint().skip_tls_verify);
}

TEST_F(DockerCliTest, ConfigurationErrors) {
  // The expected message contains the full path of the metadata file, hash included, so it has to
  // be computed.
  const std::string meta = dir_ + "/cfg/contexts/meta/" + ContextDirName("gone") + "/meta.json";
  // The unknown context is reached once through the variable and once through config.json. The
  // hosts fail for a missing "://", an empty socket path, a port that is not digits, and a scheme
  // that is not supported.
  struct Case {
    std::map<std::string, std::string> env;
    std::string config_json;
    std::string err;
  } cases[] = {
      {{{"DOCKER_CONTEXT", "gone"}},
       "",
       "context \"gone\": context not found: open " + meta + ": no such file or directory"},
      {{},
       R"({"currentContext":"gone"})",
       "context \"gone\": context not found: open " + meta + ": no such file or directory"},
      {{{"DOCKER_HOST", "10.0.0.5:2375"}}, "", "unable to parse docker host `10.0.0.5:2375`"},
      {{{"DOCKER_HOST", "unix://"}}, "", "unable to parse docker host `unix://`"},
      {{{"DOCKER_HOST", "tcp://h:port"}}, "", "unable to parse docker host `tcp://h:port`"},
      {{{"DOCKER_HOST", "ssh://user@h"}}, "", "unsupported docker host scheme \"ssh\" in `ssh://user@h`"},
  };
  for (const auto& c : cases) {
    // Rows share one directory, so the file of the previous row has to go first.
    fs::remove(dir_ + "/cfg/config.json");
    // An empty string means no file at all; an empty file would be a parse error and hide the
    // error the row expects.
    if (!c.config_json.empty()) std::ofstream(dir_ + "/cfg/config.json") << c.config_json;
    auto cli = Init(c.env);
    ASSERT_FALSE(cli) << c.err;
    EXPECT_EQ(cli.error().Text(), c.err);
  }
  std::ofstream(dir_ + "/cfg/config.json") << "{not json";
  auto broken = Init({});
  ASSERT_FALSE(broken);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // JSON parser's own wording open.
  EXPECT_EQ(broken.error().Text().rfind("loading config file " + dir_ + "/cfg/config.json: ", 0), 0u)
      << broken.error().Text();
}

}  // namespace
}  // namespace tools::container
