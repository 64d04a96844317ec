/*
 * Builds error texts in Go's wording from errno values.
 */
#include "base/fs/errno.h"

#include <cstring>

namespace base::fs {

namespace {

bool Upper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  // "No such file" has a small second letter and becomes "no such file"; "RFS" has two capitals
  // and stays.
  if (!text.empty() && Upper(text[0]) && !(text.size() > 1 && Upper(text[1]))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

base::Error PathError(std::string_view op, std::string_view path, int err) {
  return base::Error(std::string(op) + " " + std::string(path) + ": " + ErrnoText(err));
}

}  // namespace base::fs
