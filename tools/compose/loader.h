// The Compose file loader: YAML with anchors and merge keys, substitution
// from the project's environment, the checks that make a file a Compose
// project, the project name, and the split of services by profile.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/error.h"
#include "tools/compose/dotenv.h"

namespace tools::compose {

// The document tree of a Compose file or of one service, as written, merged
// and substituted. Only the compose units (and their tests) look inside:
// tools/compose/raw.h.
struct RawDocument;

// What a project is loaded from.
struct ProjectOptions {
  std::string working_dir;                // absolute
  std::vector<std::string> config_files;  // absolute; the first is read
  Variables environment;                  // the only source of ${...} values
  std::vector<std::string> profiles;      // activated profiles
};

struct ServiceConfig {
  std::string name;
  std::string container_name;  // empty when the service sets none
  std::vector<std::string> profiles;
  std::shared_ptr<const RawDocument> raw;  // the service as written, substituted
};

// The loaded project.
struct ProjectModel {
  std::string name;
  std::string working_dir;
  std::vector<std::string> compose_files;
  Variables environment;
  std::vector<ServiceConfig> services;           // active, in file order
  std::vector<ServiceConfig> disabled_services;  // assigned only to profiles not activated
  std::shared_ptr<const RawDocument> raw;        // the whole file, merged and substituted
};

// The options for one Compose file in working_dir, with the variables of
// the env files (later files win). Fails with the env file's error.
base::Result<ProjectOptions> NewProjectOptions(std::vector<std::string> config_files, std::string working_dir,
                                               const std::vector<std::string>& env_files);

// The most bytes of a Compose file that are read.
inline constexpr size_t kMaxComposeFile = 16 << 20;

// Reads, substitutes and checks the project. Only a regular file is read
// (a FIFO or device is refused without waiting). Errors: the file's read error,
// "yaml: line N: ...", "error while interpolating <path>: ...",
// "validating <file>: <what>", the project-name errors.
base::Result<ProjectModel> ProjectFromOptions(const ProjectOptions& options);

// ProjectFromOptions with the text of the first Compose file given.
base::Result<ProjectModel> ProjectFromText(const ProjectOptions& options, const std::string& text);

// `text` taken from a file, as an error may show it: quoted when it is a
// plain name (letters, digits, '.', '_' and '-', at most 64 bytes: every
// key, service and container name a Compose file has), otherwise
// "(not a plain name)", so that an error never quotes what a file that is
// no Compose file holds (a line of a password file read as a key).
std::string QuotedName(std::string_view text);

// The project name form of a directory name: lower case, only [a-z0-9_-],
// no leading '_' or '-'.
std::string NormalizeProjectName(std::string_view name);

}  // namespace tools::compose
