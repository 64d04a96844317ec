// A Compose project as kestrap loads it: the file beside its .env, and
// nothing from the process environment.
#pragma once

#include <string>
#include <vector>

#include "base/core/context.h"
#include "base/core/error.h"
#include "tools/compose/loader.h"

namespace tools::compose {

class Project {
 public:
  explicit Project(ProjectModel raw) : raw_(std::move(raw)) {}

  // The container_name of every active service ("" for a service that sets
  // none), in file order.
  std::vector<std::string> GetContainerNames() const;

  const ProjectModel& raw() const { return raw_; }

 private:
  ProjectModel raw_;
};

// Loads composeFile with composeDir as the working directory; ${...}
// references are resolved from composeDir/.env alone, and no profile is
// activated. Fails with "failed to parse: <reason>".
base::Result<Project> NewProject(const base::Context& ctx, const std::string& compose_dir,
                                 const std::string& compose_file);

}  // namespace tools::compose
