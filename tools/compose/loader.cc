/*
 * Turns the text of a Compose file into a checked ProjectModel. ParseYAML builds a JSON tree
 * through Converter, which expands aliases and merge keys within fixed limits; ProjectFromText
 * then settles the project name, substitutes variables in place, validates each service and sorts
 * the services by profile. The order matters: the name must be known before the tree is
 * substituted, because values may refer to COMPOSE_PROJECT_NAME, and the service checks must see
 * substituted text. Failures travel up as base::Result errors, and text taken from the file is
 * shown in the validation messages only through QuotedName or KeyStep.
 */
#include "tools/compose/loader.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "base/fs/read.h"
#include "base/gotext/strconv.h"
#include "base/log/log.h"
#include "tools/compose/interpolation.h"
#include "tools/compose/raw.h"

namespace tools::compose {
namespace {

using Json = nlohmann::ordered_json;

// YAML nodes to a document tree ---------------------------------------------

base::Error AtLine(const YAML::Mark& mark, const std::string& text) {
  // yaml-cpp counts lines from zero, people from one.
  return base::Error("yaml: line " + std::to_string(mark.line + 1) + ": " + text);
}

// A YAML parser message without the text of the document some of them end
// with ("unknown escape character: q", "bad YAML version: 9").
std::string WithoutContent(const std::string& msg) { return msg.substr(0, std::min(msg.find(": "), msg.find(" ("))); }

// The name of a key as a step of a position ("services.api"), the key
// shown only as QuotedName would.
std::string KeyStep(const std::string& key) {
  const std::string quoted = QuotedName(key);
  // QuotedName puts a double quote first only for a plain name, so the first character tells the
  // two results apart: api stays api in the path, while "my key" becomes (not a plain name).
  return quoted.front() == '"' ? key : quoted;
}

// The tree of a YAML document with its aliases expanded. Aliases can
// multiply a small file without end ("billion laughs"), and nesting makes
// deep recursion: both are bounded, and a file beyond the bounds fails.
class Converter {
 public:
  // Recurses once per level, with the root at depth 0. Each call counts one node, and the counters
  // run on across the whole document, so a failure anywhere ends the conversion and no partial
  // tree is returned.
  base::Result<Json> Convert(const YAML::Node& node, int depth) {
    if (depth > kMaxDepth) {
      return base::Fail(
          AtLine(node.Mark(), "document nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)"));
    }
    // An aliased node is counted again at each place it is used, which is what bounds the
    // expansion: an anchor of 50 nodes used ten times costs 500, although the file holds it once.
    if (++nodes_ > kMaxNodes) {
      return base::Fail(TooLarge(std::to_string(kMaxNodes) + " nodes"));
    }
    switch (node.Type()) {
      // A key with nothing after it arrives here as null. It stays distinct from an empty string,
      // and the later checks treat a null image or container_name as not set.
      case YAML::NodeType::Null:
      case YAML::NodeType::Undefined:
        return Json(nullptr);
      case YAML::NodeType::Scalar:
        bytes_ += node.Scalar().size();
        if (bytes_ > kMaxBytes) {
          return base::Fail(TooLarge(std::to_string(kMaxBytes >> 20) + " MiB of text"));
        }
        // Scalars stay text whatever they look like: 8080 and true become "8080" and "true".
        // Substitution therefore reaches every scalar that isn't null, and `container_name: 123`
        // passes the later test for a string.
        return Json(node.Scalar());
      case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : node) {
          auto v = Convert(item, depth + 1);
          if (!v) return v;
          out.push_back(std::move(*v));
        }
        return out;
      }
      case YAML::NodeType::Map:
        return ConvertMap(node, depth);
    }
    return Json(nullptr);
  }

 private:
  static constexpr int kMaxDepth = 200;

  // An alias's node has no one position in the file: the error names none.
  static base::Error TooLarge(const std::string& what) {
    return base::Error("yaml: document too large once its aliases are expanded (more than " + what + ")");
  }
  static constexpr size_t kMaxNodes = 200000;
  static constexpr size_t kMaxBytes = 16 << 20;

  // Appends a key known to be new (the lookup of operator[] would make
  // large mappings quadratic).
  static void Append(Json& object, const std::string& key, Json value) {
    object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
  }

  // Converts the mapping's own entries first and puts its "<<" values aside, so that own keys win
  // wherever the merge key stands. The own entries keep their file order and the merged ones
  // follow them.
  base::Result<Json> ConvertMap(const YAML::Node& node, int depth) {
    Json out = Json::object();
    std::map<std::string, int> lines;
    std::vector<YAML::Node> merges;
    for (const auto& kv : node) {
      if (!kv.first.IsScalar()) return base::Fail(AtLine(kv.first.Mark(), "mapping keys must be scalars"));
      const std::string key = kv.first.Scalar();
      // yaml-cpp gives a quoted scalar the tag "!", so a quoted "<<" is an ordinary key and only
      // the plain one merges. Merge keys skip the duplicate check below, so a mapping may have
      // several.
      if (key == "<<" && kv.first.Tag() != "!") {
        merges.push_back(kv.second);
        continue;
      }
      const int line = kv.first.Mark().line + 1;
      // The tree is filled by appending, which would keep both copies of a repeated key. This map
      // is what makes keys unique, and it remembers the first line for the message.
      if (auto [it, fresh] = lines.emplace(key, line); !fresh) {
        return base::Fail(base::Error("yaml: line " + std::to_string(line) + ": mapping key " + QuotedName(key) +
                                      " already defined at line " + std::to_string(it->second)));
      }
      // Keys count toward the same byte total as scalar values.
      bytes_ += key.size();
      auto v = Convert(kv.second, depth + 1);
      if (!v) return v;
      Append(out, key, std::move(*v));
    }
    // Sources are applied in order and the first to bring a key wins. With an own `image: a` and
    // the sources {image: b, user: u} and {user: v}, the result is image a, user u.
    for (const auto& m : merges) {
      if (auto ok = MergeInto(out, lines, m, depth); !ok) return base::Fail(ok.error());
    }
    return out;
  }

  // Adds the entries of a merged mapping that the mapping does not set itself.
  // `present` holds the keys `into` has.
  base::Result<void> MergeInto(Json& into, std::map<std::string, int>& present, const YAML::Node& source, int depth) {
    auto add = [&](const YAML::Node& m) -> base::Result<void> {
      if (!m.IsMap()) return base::Fail(AtLine(m.Mark(), "map merge requires map or sequence of maps as the value"));
      // Converting the source as a full mapping resolves its own merge keys first, so chains of
      // merges work. It also counts the source's nodes and bytes again for each mapping that
      // merges it.
      auto converted = Convert(m, depth + 1);
      if (!converted) return base::Fail(converted.error());
      for (auto& [k, v] : converted->get_ref<Json::object_t&>()) {
        // The 0 stands where ConvertMap keeps a line number. It is never shown, because the
        // duplicate check is over by the time merging starts.
        if (present.emplace(k, 0).second) Append(into, k, std::move(v));
      }
      return {};
    };
    // A sequence may hold only mappings, since each item goes through the same check as a single
    // source; a list inside the list fails. An empty sequence merges nothing.
    if (source.IsSequence()) {
      for (const auto& m : source) {
        if (auto ok = add(m); !ok) return ok;
      }
      return {};
    }
    return add(source);
  }

  // Both totals only grow, so a Converter serves one document; ParseYAML makes a new one for each
  // call.
  size_t nodes_ = 0;
  size_t bytes_ = 0;
};

// Substitution ---------------------------------------------------------------

// The position of a value in the document, as "services.api.image" or
// "services.api.ports[0]"; written out only for an error.
using TreePath = std::vector<std::variant<const std::string*, size_t>>;

// Keys are joined with dots and indexes are attached without one: the steps services, api, ports,
// 0 give services.api.ports[0].
std::string PathText(const TreePath& path) {
  std::string out;
  for (const auto& step : path) {
    if (const auto* key = std::get_if<const std::string*>(&step)) {
      if (!out.empty()) out += '.';
      out += KeyStep(**key);
    } else {
      out += "[" + std::to_string(std::get<size_t>(step)) + "]";
    }
  }
  return out;
}

// Rewrites string values in place, depth first and in document order, and stops at the first
// failure. Nulls and mapping keys are left as they are. `path` holds pointers to the keys of the
// tree, which stay valid because the walk replaces values but never adds or removes entries.
base::Result<void> InterpolateTree(Json& node, TreePath& path, const Lookup& lookup, const OnUnset& unset) {
  if (node.is_string()) {
    auto v = Interpolate(node.get_ref<const std::string&>(), lookup, unset);
    // The callers pop their steps only after this returns, so the path still leads to the failing
    // value here.
    if (!v) return base::Fail(base::Wrap("error while interpolating " + PathText(path), v.error()));
    node = std::move(*v);
  } else if (node.is_array()) {
    for (size_t i = 0; i < node.size(); ++i) {
      path.emplace_back(i);
      auto ok = InterpolateTree(node[i], path, lookup, unset);
      path.pop_back();
      if (!ok) return ok;
    }
  } else if (node.is_object()) {
    for (auto& [k, v] : node.get_ref<Json::object_t&>()) {
      path.emplace_back(&k);
      auto ok = InterpolateTree(v, path, lookup, unset);
      path.pop_back();
      if (!ok) return ok;
    }
  }
  return {};
}

// Checks ---------------------------------------------------------------------

const std::set<std::string, std::less<>> kTopLevel = {"version", "name",    "services", "networks", "volumes",
                                                      "secrets", "configs", "include",  "models"};

// CheckService refuses a service with any key outside this set unless the key starts with "x-", so
// support for a new service key begins with an entry here. Only the names are checked against it,
// not the shape of the values.
const std::set<std::string, std::less<>> kServiceKeys = {"annotations",
                                                         "attach",
                                                         "blkio_config",
                                                         "build",
                                                         "cap_add",
                                                         "cap_drop",
                                                         "cgroup",
                                                         "cgroup_parent",
                                                         "command",
                                                         "configs",
                                                         "container_name",
                                                         "cpu_count",
                                                         "cpu_percent",
                                                         "cpu_period",
                                                         "cpu_quota",
                                                         "cpu_rt_period",
                                                         "cpu_rt_runtime",
                                                         "cpu_shares",
                                                         "cpus",
                                                         "cpuset",
                                                         "credential_spec",
                                                         "depends_on",
                                                         "deploy",
                                                         "develop",
                                                         "device_cgroup_rules",
                                                         "devices",
                                                         "dns",
                                                         "dns_opt",
                                                         "dns_search",
                                                         "domainname",
                                                         "entrypoint",
                                                         "env_file",
                                                         "environment",
                                                         "expose",
                                                         "extends",
                                                         "external_links",
                                                         "extra_hosts",
                                                         "gpus",
                                                         "group_add",
                                                         "healthcheck",
                                                         "hostname",
                                                         "image",
                                                         "init",
                                                         "ipc",
                                                         "isolation",
                                                         "label_file",
                                                         "labels",
                                                         "links",
                                                         "logging",
                                                         "mac_address",
                                                         "mem_limit",
                                                         "mem_reservation",
                                                         "mem_swappiness",
                                                         "memswap_limit",
                                                         "models",
                                                         "network_mode",
                                                         "networks",
                                                         "oom_kill_disable",
                                                         "oom_score_adj",
                                                         "pid",
                                                         "pids_limit",
                                                         "platform",
                                                         "ports",
                                                         "post_start",
                                                         "pre_stop",
                                                         "privileged",
                                                         "profiles",
                                                         "provider",
                                                         "pull_policy",
                                                         "read_only",
                                                         "restart",
                                                         "runtime",
                                                         "scale",
                                                         "secrets",
                                                         "security_opt",
                                                         "shm_size",
                                                         "stdin_open",
                                                         "stop_grace_period",
                                                         "stop_signal",
                                                         "storage_opt",
                                                         "sysctls",
                                                         "tmpfs",
                                                         "tty",
                                                         "ulimits",
                                                         "use_api_socket",
                                                         "user",
                                                         "userns_mode",
                                                         "uts",
                                                         "volumes",
                                                         "volumes_from",
                                                         "working_dir"};

bool IsExtension(std::string_view key) { return key.starts_with("x-"); }

base::Error Invalid(const std::string& file, const std::string& what) {
  return base::Error("validating " + file + ": " + what);
}

// Null counts as an empty list, so a bare `profiles:` is accepted. A single string is refused
// rather than taken as a list of one, and so is a null item within the list.
base::Result<std::vector<std::string>> StringList(const Json& v, const std::string& file, const std::string& path) {
  std::vector<std::string> out;
  if (v.is_null()) return out;
  if (!v.is_array()) return base::Fail(Invalid(file, path + " must be a list of strings"));
  for (const auto& item : v) {
    if (!item.is_string()) return base::Fail(Invalid(file, path + " must be a list of strings"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Expects a service that is already substituted, since it copies the values it finds into the
// result. Reading a missing key of a const JSON object with [] is undefined behaviour, so each
// access below comes after a contains() test.
base::Result<ServiceConfig> CheckService(const std::string& file, const std::string& name, const Json& svc) {
  const std::string path = "services." + KeyStep(name);
  if (!svc.is_object()) return base::Fail(Invalid(file, path + " must be a mapping"));
  for (const auto& [k, v] : svc.items()) {
    if (!IsExtension(k) && !kServiceKeys.contains(k)) {
      return base::Fail(Invalid(file, path + " additional property " + QuotedName(k) + " is not allowed"));
    }
  }
  ServiceConfig out;
  out.name = name;
  // Takes a copy of the subtree, so the service stays valid on its own when ProjectFromText later
  // moves the whole document into the model.
  out.raw = std::make_shared<const RawDocument>(RawDocument{svc});
  if (svc.contains("container_name") && !svc["container_name"].is_null()) {
    if (!svc["container_name"].is_string()) {
      return base::Fail(Invalid(file, path + ".container_name must be a string"));
    }
    out.container_name = svc["container_name"].get<std::string>();
  }
  if (svc.contains("profiles")) {
    auto p = StringList(svc["profiles"], file, path + ".profiles");
    if (!p) return base::Fail(p.error());
    out.profiles = std::move(*p);
  }
  // A null image or build counts as absent, while `extends` and `provider` satisfy the check just
  // by being present.
  const bool image = svc.contains("image") && !svc["image"].is_null();
  const bool build = svc.contains("build") && !svc["build"].is_null();
  if (!image && !build && !svc.contains("extends") && !svc.contains("provider")) {
    return base::Fail(Invalid(file, "service " + QuotedName(name) + " has neither an image nor a build context"));
  }
  return out;
}

// Reads both forms of depends_on: a list gives its string items, a mapping gives its keys, and the
// conditions under those keys are not looked at. ["db", "cache"] and {db: {...}, cache: {...}}
// give the same names.
std::vector<std::string> Dependencies(const Json& svc) {
  std::vector<std::string> out;
  if (!svc.contains("depends_on")) return out;
  const Json& d = svc["depends_on"];
  if (d.is_array()) {
    for (const auto& item : d) {
      if (item.is_string()) out.push_back(item.get<std::string>());
    }
  } else if (d.is_object()) {
    for (const auto& [k, v] : d.items()) out.push_back(k);
  }
  return out;
}

// Project name ---------------------------------------------------------------

base::Result<std::string> CheckedName(const std::string& name) {
  // Accepts only a name that normalizing leaves unchanged, so "My_App" fails because it would
  // become "my_app". The empty name would pass this comparison; ProjectName calls this only with
  // text that is not empty.
  if (NormalizeProjectName(name) != name) {
    return base::Fail("invalid project name " + QuotedName(name) +
                      ": must consist only of lowercase alphanumeric characters, hyphens, and underscores as well "
                      "as start with a letter or number");
  }
  return name;
}

// Tries COMPOSE_PROJECT_NAME, then the file's `name`, then the last part of the working directory,
// passing over an empty value in the first two. A name that was set explicitly must already be
// valid, whereas a directory name is normalized: /srv/My App gives "myapp".
base::Result<std::string> ProjectName(const ProjectOptions& o, const Json& doc, const Lookup& lookup) {
  if (auto it = o.environment.find("COMPOSE_PROJECT_NAME"); it != o.environment.end() && !it->second.empty()) {
    return CheckedName(it->second);
  }
  if (doc.contains("name") && doc["name"].is_string()) {
    // Runs before the whole tree is substituted, so `name` gets its own pass here. No callback for
    // unset variables is given; the later walk over the tree meets the same value again and
    // reports them then.
    auto name = Interpolate(doc["name"].get<std::string>(), lookup);
    if (!name) return base::Fail(base::Wrap("error while interpolating name", name.error()));
    if (!name->empty()) return CheckedName(*name);
  }
  std::string base_name = o.working_dir;
  if (const size_t slash = base_name.find_last_of('/'); slash != std::string::npos) {
    base_name = base_name.substr(slash + 1);
  }
  std::string name = NormalizeProjectName(base_name);
  // Reached when the directory part has no usable character, as with "/" or a path that ends in a
  // slash.
  if (name.empty()) return base::Fail("project name must not be empty");
  return name;
}

}  // namespace

std::string QuotedName(std::string_view text) {
  // Compares bytes against ASCII ranges, so the result does not depend on the locale and any byte
  // of a non-ASCII letter makes the text not plain. Empty text is not plain either.
  const bool plain = !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
  return plain ? base::Quote(text) : "(not a plain name)";
}

// Drops characters outside the set instead of replacing them, then strips leading separators:
// "_My.App" becomes "_myapp" and then "myapp". Text with no letter or digit gives the empty
// string, which callers must handle. Normalizing a result again changes nothing, and CheckedName
// relies on that.
std::string NormalizeProjectName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out += c;
  }
  const size_t start = out.find_first_not_of("_-");
  return start == std::string::npos ? std::string() : out.substr(start);
}

base::Result<Json> ParseYAML(const std::string& text) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
    // The conversion stays inside the try block because yaml-cpp can throw while nodes are being
    // read, not only while the text is parsed.
    return Converter().Convert(root, 0);
  } catch (const YAML::Exception& e) {
    return base::Fail(AtLine(e.mark, WithoutContent(e.msg)));
  }
}

base::Result<ProjectOptions> NewProjectOptions(std::vector<std::string> config_files, std::string working_dir,
                                               const std::vector<std::string>& env_files) {
  ProjectOptions o;
  o.working_dir = std::move(working_dir);
  o.config_files = std::move(config_files);
  // ProjectFromOptions and ProjectFromText take the front of this list without a test of their
  // own, so options built in another way must also name at least one file.
  if (o.config_files.empty()) return base::Fail("no configuration file provided");
  for (const auto& f : env_files) {
    auto vars = ReadDotEnv(f);
    if (!vars) return base::Fail(vars.error());
    // Assignment through [] replaces an earlier value, so with TAG=1 in the first file and TAG=2
    // in the second, TAG is 2.
    for (auto& [k, v] : *vars) o.environment[k] = std::move(v);
  }
  return o;
}

base::Result<ProjectModel> ProjectFromOptions(const ProjectOptions& o) {
  auto text = base::fs::ReadRegularFile(o.config_files.front(), {kMaxComposeFile, "compose file"});
  if (!text) return base::Fail(text.error());
  return ProjectFromText(o, *text);
}

// `options` is only read: the variables are copied before the project name is added. The file
// named first in the options serves for messages here and is not opened.
base::Result<ProjectModel> ProjectFromText(const ProjectOptions& o, const std::string& text) {
  const std::string& file = o.config_files.front();
  auto parsed = ParseYAML(text);
  if (!parsed) return base::Fail(base::Wrap(file, parsed.error()));
  Json doc = std::move(*parsed);
  // A file that is empty or holds only comments parses to null, and gets a clearer message than
  // the one about mappings.
  if (doc.is_null()) return base::Fail(Invalid(file, "empty compose file"));
  if (!doc.is_object()) return base::Fail(Invalid(file, "top-level object must be a mapping"));
  for (const auto& [k, v] : doc.items()) {
    if (!IsExtension(k) && !kTopLevel.contains(k)) {
      return base::Fail(Invalid(file, "(root) additional property " + QuotedName(k) + " is not allowed"));
    }
  }

  // The lookup below holds a reference to this copy, so the project name added further down is
  // visible to the substitution of the tree but not to that of `name` itself.
  Variables env = o.environment;
  Lookup lookup = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  // A substitution nested beyond reason is the file's fault: say which.
  auto named = [&file](const base::Error& err) {
    return err.As<NestingTooDeep>() != nullptr ? base::Wrap(file, err) : err;
  };
  auto name = ProjectName(o, doc, lookup);
  if (!name) return base::Fail(named(name.error()));
  // try_emplace leaves an entry that the environment already has untouched. The addition must come
  // before InterpolateTree, or ${COMPOSE_PROJECT_NAME} in a service would count as unset.
  env.try_emplace("COMPOSE_PROJECT_NAME", *name);

  std::set<std::string> warned;
  OnUnset unset = [&warned](const std::string& var) {
    // A variable used in many places is logged once per load, because insert reports true only for
    // a name it has not seen.
    if (warned.insert(var).second) {
      base::log::Warn("variable is not set, defaulting to a blank string", {{"name", var}});
    }
  };
  TreePath path;
  if (auto ok = InterpolateTree(doc, path, lookup, unset); !ok) return base::Fail(named(ok.error()));

  ProjectModel model;
  model.name = *name;
  model.working_dir = o.working_dir;
  model.compose_files = o.config_files;
  model.environment = env;
  // All services are read before any dependency is checked, since a service may depend on one that
  // stands later in the file.
  std::set<std::string> names;
  std::vector<ServiceConfig> all;
  if (doc.contains("services") && !doc["services"].is_null()) {
    if (!doc["services"].is_object()) return base::Fail(Invalid(file, "services must be a mapping"));
    for (const auto& [svc_name, svc] : doc["services"].items()) {
      auto checked = CheckService(file, svc_name, svc);
      if (!checked) return base::Fail(checked.error());
      names.insert(svc_name);
      all.push_back(std::move(*checked));
    }
  }
  std::map<std::string, std::string> container_owner;
  for (const auto& s : all) {
    // The names come from substituted text, so `depends_on: ["${DB}"]` is checked by the value of
    // DB. `names` also holds services whose profile is not active, so depending on one of those is
    // no error here.
    for (const auto& dep : Dependencies(s.raw->tree)) {
      if (!names.contains(dep)) {
        return base::Fail(
            Invalid(file, "service " + QuotedName(s.name) + " depends on undefined service " + QuotedName(dep)));
      }
    }
    // Without this, two services that set no container name would collide on the empty string.
    if (s.container_name.empty()) continue;
    // The check covers services of all profiles, so two of them cannot share a container name even
    // when they are never active together.
    if (auto [it, fresh] = container_owner.emplace(s.container_name, s.name); !fresh) {
      return base::Fail(Invalid(file, "services " + QuotedName(it->second) + " and " + QuotedName(s.name) +
                                          " both use container name " + QuotedName(s.container_name)));
    }
  }
  for (auto& s : all) {
    auto enabled = [&](const std::string& p) {
      return std::find(o.profiles.begin(), o.profiles.end(), p) != o.profiles.end();
    };
    // A service without profiles is always active, and "*" among the activated profiles turns on
    // all the others. With "debug" activated, a service in [debug, dev] is active and one in [dev]
    // goes to disabled_services.
    const bool active =
        s.profiles.empty() || enabled("*") || std::any_of(s.profiles.begin(), s.profiles.end(), enabled);
    (active ? model.services : model.disabled_services).push_back(std::move(s));
  }
  // The document is moved only now, as the last step, because the checks above read from it; the
  // services keep their own copies.
  model.raw = std::make_shared<const RawDocument>(RawDocument{std::move(doc)});
  return model;
}

}  // namespace tools::compose
