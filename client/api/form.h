// The multipart form of the uploads: text fields, then the file streamed as
// the part "file".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "client/api/client.h"

namespace client::api {

struct FileFormOptions {
  // (form field name, value) in the order they are written.
  std::vector<std::pair<std::string, std::string>> fields;
  // Leave out fields whose value is empty.
  bool skip_empty = false;
  std::string file_path;
};

// A form function that, on every call: opens the file read-only, when it is
// a regular file ("failed to open file: %w"), writes the fields ("failed to write <name> field: %w"),
// creates the file part named after the path's last element ("failed to
// create form file: %w") and copies the file into it in small pieces
// ("failed to copy file content: %w"), exactly as many bytes as the file
// held when it was opened: a file that shrinks or grows meanwhile fails the
// form. The file is closed on every way out.
MultipartFormFunc FileForm(FileFormOptions options);

// Fails as the form function would when `path` is not a regular file that
// can be opened ("failed to open file: %w"), before any request is sent: a
// directory, FIFO or device is never streamed.
base::Result<void> CheckFormFile(const std::string& path);

}  // namespace client::api
