#include "tools/compose/project.h"

#include "base/fs/path.h"

namespace tools::compose {
namespace {

base::Result<ProjectModel> Load(const std::string& compose_dir, const std::string& compose_file) {
  auto dir = base::fs::AbsPath(compose_dir);
  if (!dir) return base::Fail(dir.error());
  const std::string env_path = *dir + "/.env";
  std::vector<std::string> env_files;
  auto env_found = base::fs::Exists(env_path);
  if (!env_found) return base::Fail(base::Wrap("failed to stat " + env_path, env_found.error()));
  if (*env_found) env_files.push_back(env_path);
  auto options = NewProjectOptions({compose_file}, *dir, env_files);
  if (!options) return base::Fail(base::Wrap("failed to create project options", options.error()));
  auto model = ProjectFromOptions(*options);
  if (!model) return base::Fail(base::Wrap("failed to get project from options", model.error()));
  return model;
}

}  // namespace

std::vector<std::string> Project::GetContainerNames() const {
  std::vector<std::string> out;
  out.reserve(raw_.services.size());
  for (const auto& s : raw_.services) out.push_back(s.container_name);
  return out;
}

base::Result<Project> NewProject(const base::Context&, const std::string& compose_dir,
                                 const std::string& compose_file) {
  auto model = Load(compose_dir, compose_file);
  if (!model) return base::Fail(base::Wrap("failed to parse", model.error()));
  return Project(std::move(*model));
}

}  // namespace tools::compose
