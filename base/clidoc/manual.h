// What a program's manual page says beyond its command line: the
// environment it reads, its exit statuses and the files it writes. Each
// program keeps one next to the registration of its commands, so the pages
// are generated from the same place as the programs' interface.
#pragma once

#include <string>
#include <vector>

namespace base::clidoc {

struct EnvVar {
  std::string name;
  std::string default_value;  // empty: no default
  std::string meaning;
};

struct ExitCode {
  int code;
  std::string meaning;
};

struct File {
  std::string path;
  std::string meaning;
};

// One everyday job, as an operator types it.
struct Example {
  std::string job;       // one sentence, without the final full stop
  std::string commands;  // shell lines, one per line
};

struct Manual {
  std::string summary;      // one line for NAME
  std::string description;  // paragraphs separated by empty lines
  std::vector<EnvVar> environment;
  std::vector<ExitCode> exit_status;
  std::vector<File> files;
  std::vector<Example> examples;
  std::vector<std::string> see_also;  // related programs, each a page in section 1
};

// `own` followed by the variables every program's HTTP client (base/http)
// follows: the proxy settings and SSL_CERT_FILE.
inline std::vector<EnvVar> WithHTTPClientVariables(std::vector<EnvVar> own) {
  own.push_back({"HTTPS_PROXY, HTTP_PROXY, NO_PROXY", "",
                 "the proxy settings (the lower-case forms too); loopback hosts are never proxied"});
  own.push_back({"SSL_CERT_FILE", "", "a PEM file of trusted certification authorities, in place of the system's"});
  return own;
}

// `own` followed by the variables that turn off the progress line the
// program draws on a terminal during long work.
inline std::vector<EnvVar> WithProgressVariables(std::vector<EnvVar> own) {
  own.push_back({"NO_PROGRESS", "",
                 "when set (to anything), no progress line is drawn; otherwise long work shows one line on "
                 "standard error, redrawn in place and erased when done, only when standard error is a terminal"});
  own.push_back({"TERM", "", "\"dumb\" also turns the progress line off"});
  return own;
}

// 0 success, 1 failure, 2 usage error: the statuses of every program.
inline std::vector<ExitCode> StandardExitStatus() {
  return {{0, "success"},
          {1, "failure: a failed operation, or settings that cannot be read"},
          {2, "usage error: an unknown command, a bad flag or a missing required flag"}};
}

}  // namespace base::clidoc
