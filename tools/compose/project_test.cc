#include "tools/compose/project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tools/compose/raw.h"

namespace tools::compose {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

const std::string kData = COMPOSE_TESTDATA;

base::Result<Project> Load(const std::string& dir, const std::string& file) {
  return NewProject(base::Context::Background(), dir, dir + "/" + file);
}

TEST(NewProject, LoadsTheMorvaStack) {
  auto p = Load(kData + "/morva", "docker-compose.yml");
  ASSERT_TRUE(p) << p.error().Text();
  EXPECT_THAT(p->GetContainerNames(), ElementsAre("morva-mongo", "morva-rabbitmq", "morva-server-2.4.1", "morva-web"));
  const ProjectModel& m = p->raw();
  EXPECT_EQ(m.name, "morva");
  EXPECT_EQ(m.working_dir, kData + "/morva");
  ASSERT_EQ(m.disabled_services.size(), 1u);
  EXPECT_EQ(m.disabled_services[0].name, "debug-shell");
  const auto& server = m.raw->tree["services"]["server"];
  // Merge keys bring the shared defaults; explicit keys win over them.
  EXPECT_EQ(server["restart"], "unless-stopped");
  EXPECT_EQ(server["logging"]["options"]["max-size"], "50m");
  EXPECT_EQ(server["networks"]["backend"]["aliases"][0], "api");
  EXPECT_EQ(m.raw->tree["services"]["web"]["restart"], "unless-stopped");
  EXPECT_EQ(server["image"], "registry.example.com:5000/morva-server:2.4.1");
  EXPECT_EQ(server["environment"][1], "JOB_QUEUE=jobs.${HOSTNAME}");
  EXPECT_EQ(server["labels"]["com.example.description"], "morva API, 2.4.1");
  EXPECT_EQ(m.raw->tree["services"]["mongo"]["environment"]["MONGO_INITDB_ROOT_PASSWORD"], "s3cr$t");
  EXPECT_EQ(m.raw->tree["services"]["rabbitmq"]["ports"][1]["published"], "5673");
  EXPECT_EQ(m.environment.at("COMPOSE_PROJECT_NAME"), "morva");
}

TEST(NewProject, ServicesWithoutNamesOrOutsideProfiles) {
  auto web = Load(kData + "/webapp", "compose.yaml");
  ASSERT_TRUE(web) << web.error().Text();
  EXPECT_THAT(web->GetContainerNames(), ElementsAre("", "webapp", "webapp-db"));
  EXPECT_EQ(web->raw().name, "webapp");

  auto debug = Load(kData + "/profiles-only", "compose.yml");
  ASSERT_TRUE(debug) << debug.error().Text();
  EXPECT_TRUE(debug->GetContainerNames().empty());
}

class ComposeDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("compose-test-" + std::to_string(getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes dir/compose.yml (and dir/.env when env is given) and loads it.
  base::Result<Project> Write(const std::string& dir_name, const std::string& yaml,
                              std::optional<std::string> env = std::nullopt) {
    dir_ = (root_ / dir_name).string();
    fs::create_directories(dir_);
    std::ofstream(dir_ + "/compose.yml") << yaml;
    if (env) std::ofstream(dir_ + "/.env") << *env;
    return Load(dir_, "compose.yml");
  }
  std::string File() const { return dir_ + "/compose.yml"; }

  fs::path root_;
  std::string dir_;
};

TEST_F(ComposeDir, VariablesComeFromTheEnvFileAlone) {
  const std::string yaml = "services:\n  app:\n    image: app\n    container_name: app-${TAG}\n";
  auto with_env = Write("a", yaml, "TAG=1\n");
  ASSERT_TRUE(with_env) << with_env.error().Text();
  EXPECT_THAT(with_env->GetContainerNames(), ElementsAre("app-1"));

  setenv("TAG", "9", 1);
  auto without = Write("b", yaml);
  unsetenv("TAG");
  ASSERT_TRUE(without) << without.error().Text();
  EXPECT_THAT(without->GetContainerNames(), ElementsAre("app-"));
}

TEST_F(ComposeDir, ProjectNameRules) {
  const std::string svc = "services:\n  app:\n    image: app\n";
  struct Case {
    std::string dir, yaml;
    std::optional<std::string> env;
    std::string want;
  } cases[] = {
      {"My_Stack.v2", svc, std::nullopt, "my_stackv2"},
      {"_-lead", svc, std::nullopt, "lead"},
      {"d1", "name: from-file\n" + svc, std::nullopt, "from-file"},
      {"d2", "name: ${PREFIX}-x\n" + svc, "PREFIX=pre\n", "pre-x"},
      {"d3", "name: from-file\n" + svc, "COMPOSE_PROJECT_NAME=from-env\n", "from-env"},
      {"d4", "name: Bad Name\n" + svc, std::nullopt, "ERR"},
  };
  for (const auto& c : cases) {
    auto p = Write(c.dir, c.yaml, c.env);
    if (c.want == "ERR") {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().Text(),
                "failed to parse: failed to get project from options: invalid project name (not a plain name): must "
                "consist only of lowercase alphanumeric characters, hyphens, and underscores as well as start with "
                "a letter or number");
      continue;
    }
    ASSERT_TRUE(p) << c.dir << ": " << p.error().Text();
    EXPECT_EQ(p->raw().name, c.want) << c.dir;
  }
}

// A file of `levels` defaults nested in one another.
std::string Nested(int levels) {
  std::string s = "x";
  for (int i = 0; i < levels; ++i) s = "${A:-" + s + "}";
  return s;
}

TEST_F(ComposeDir, BadFilesGiveClearErrors) {
  const std::string prefix = "failed to parse: failed to get project from options: ";
  std::string laughs = "x-a: &a [l, l, l, l, l, l, l, l, l, l]\n";
  for (char c = 'b'; c <= 'g'; ++c) {
    laughs += std::string("x-") + c + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", " : "") + "*" + static_cast<char>(c - 1);
    laughs += "]\n";
  }
  struct Case {
    std::string yaml;
    std::optional<std::string> env;
    std::string err;  // $F stands for the file's path
  } cases[] = {
      {"services:\n  app:\n    image: app\n    container_name: x-${TAG:?set TAG in .env}\n", std::nullopt,
       prefix + "error while interpolating services.app.container_name: required variable TAG is missing a value: "
                "set TAG in .env"},
      {"services:\n  app:\n    image: [unclosed\n", std::nullopt,
       prefix + "$F: yaml: line 4: end of sequence flow not found"},
      {"services:\n  app:\n    image: a\n    image: b\n", std::nullopt,
       prefix + "$F: yaml: line 4: mapping key \"image\" already defined at line 3"},
      {"services:\n  web:\n    image: a\n    imgae: b\n", std::nullopt,
       prefix + "validating $F: services.web additional property \"imgae\" is not allowed"},
      {"services:\n  web:\n", std::nullopt, prefix + "validating $F: services.web must be a mapping"},
      {"services:\n  web:\n    container_name: w\n", std::nullopt,
       prefix + "validating $F: service \"web\" has neither an image nor a build context"},
      {"services:\n  web:\n    image: a\n    container_name: [w]\n", std::nullopt,
       prefix + "validating $F: services.web.container_name must be a string"},
      {"services:\n  web:\n    image: a\n    profiles: debug\n", std::nullopt,
       prefix + "validating $F: services.web.profiles must be a list of strings"},
      {"services:\n  web:\n    image: a\n    depends_on: [db]\n", std::nullopt,
       prefix + "validating $F: service \"web\" depends on undefined service \"db\""},
      {"services:\n  a:\n    image: a\n    container_name: x\n  b:\n    image: b\n    container_name: x\n",
       std::nullopt, prefix + "validating $F: services \"a\" and \"b\" both use container name \"x\""},
      {"servcies:\n  a:\n    image: a\n", std::nullopt,
       prefix + "validating $F: (root) additional property \"servcies\" is not allowed"},
      {"- a\n- b\n", std::nullopt, prefix + "validating $F: top-level object must be a mapping"},
      {"", std::nullopt, prefix + "validating $F: empty compose file"},
      // Hostile files: bounded expansion, nesting and substitution.
      {laughs + "services: {}\n", std::nullopt,
       prefix + "$F: yaml: document too large once its aliases are expanded (more than 200000 nodes)"},
      {"services: {}\nx-deep: " + std::string(300, '[') + std::string(300, ']') + "\n", std::nullopt,
       prefix + "$F: yaml: line 2: document nested too deeply (more than 200 levels)"},
      {"services:\n  a:\n    image: " + Nested(65) + "\n", std::nullopt,
       prefix + "$F: error while interpolating services.a.image: variable substitution nested too deeply (more than "
                "64 levels)"},
      {"services: {}\n", "A=" + Nested(65) + "\n",
       "failed to parse: failed to create project options: failed to read $D/.env: line 1: variable substitution "
       "nested too deeply (more than 64 levels)"},
      {"services: {}\n", "A=\"open\n",
       "failed to parse: failed to create project options: failed to read $D/.env: line 1: unterminated quoted value"},
      // A file that is no Compose file: no error quotes what it holds.
      {"root:$6$SECRETHASH$abc:19000:0:99999:7:::\ndaemon:*:19000:0:99999:7:::\n", std::nullopt,
       prefix + "validating $F: (root) additional property (not a plain name) is not allowed"},
      {"services:\n  a:\n    image: a\n    x SECRET: b\n", std::nullopt,
       prefix + "validating $F: services.a additional property (not a plain name) is not allowed"},
      {"services:\n  a b SECRET:\n    image: \"${}\"\n", std::nullopt,
       prefix + "error while interpolating services.(not a plain name).image: invalid interpolation format: you "
                "may need to escape any $ with another $"},
      {"services:\n  a:\n    image: \"\\qSECRET\"\n", std::nullopt,
       prefix + "$F: yaml: line 3: unknown escape character"},
      {"%YAML 9SECRET\n---\nservices: {}\n", std::nullopt, prefix + "$F: yaml: line 1: bad YAML version"},
      {"services: {}\n", "A=\"SECRET\" SECRET\n",
       "failed to parse: failed to create project options: failed to read $D/.env: line 1: unexpected text after "
       "quoted value"},
      {"services: {}\n", "root:$6$SECRET:1:2\nSECRET KEY\n",
       "failed to parse: failed to create project options: failed to read $D/.env: line 2: unexpected character in "
       "variable name"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto p = Write("e" + std::to_string(n++), c.yaml, c.env);
    ASSERT_FALSE(p) << c.yaml;
    std::string want = c.err;
    if (auto at = want.find("$F"); at != std::string::npos) want.replace(at, 2, File());
    if (auto at = want.find("$D"); at != std::string::npos) want.replace(at, 2, dir_);
    EXPECT_EQ(p.error().Text(), want) << c.yaml;
  }
}

TEST_F(ComposeDir, UnreadableFile) {
  auto p = Write("ok", "services:\n  app:\n    image: a\n    container_name: c\n");
  ASSERT_TRUE(p);
  auto project = NewProject(base::Context::Background(), dir_, File());
  ASSERT_TRUE(project) << project.error().Text();
  EXPECT_THAT(project->GetContainerNames(), ElementsAre("c"));

  auto dir_as_file = NewProject(base::Context::Background(), dir_, dir_);
  ASSERT_FALSE(dir_as_file);
  EXPECT_EQ(dir_as_file.error().Text(),
            "failed to parse: failed to get project from options: open " + dir_ + ": is a directory");

  // A FIFO is refused before it is opened for good: nobody writes to it,
  // and the load does not wait.
  ASSERT_EQ(mkfifo((dir_ + "/fifo.yml").c_str(), 0600), 0);
  auto fifo = NewProject(base::Context::Background(), dir_, dir_ + "/fifo.yml");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().Text(),
            "failed to parse: failed to get project from options: open " + dir_ + "/fifo.yml: not a regular file");
  ASSERT_EQ(mkfifo((dir_ + "/.env").c_str(), 0600), 0);
  auto env_fifo = NewProject(base::Context::Background(), dir_, File());
  ASSERT_FALSE(env_fifo);
  EXPECT_EQ(env_fifo.error().Text(), "failed to parse: failed to create project options: failed to read " + dir_ +
                                         "/.env: open " + dir_ + "/.env: not a regular file");
}

}  // namespace
}  // namespace tools::compose
