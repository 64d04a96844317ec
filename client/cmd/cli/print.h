// Printing results: compact JSON without HTML escaping, re-indented by two
// spaces, followed by an empty line, on the stream a command is handed.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "base/log/log.h"

namespace client::cmd::cli {

// Records that print differently from their JSON form (secrets masked)
// provide PrintedForm().
template <class T>
concept HasPrintedForm = requires(const T& t) {
  t.PrintedForm();
};

// Writes "mustMarshal: <err>" on standard error and aborts.
[[noreturn]] void MustMarshalFailed(const base::Error& err);

// The compact encoding used for printing; an encoding failure is a
// programming error and aborts.
template <class T>
std::string mustMarshal(const T& value) {
  auto out = base::json::MarshalChecked(value, false);
  if (!out) MustMarshalFailed(out.error());
  return std::move(*out) + "\n";
}

// Re-indents compact JSON and prints it; logs "dump" when that fails.
void PrintIndented(std::ostream& out, const std::string& compact);

// Prints value indented, written in one buffer; a value that cannot be
// written so takes the path of mustMarshal and PrintIndented, with their
// failures.
template <class T>
void PrintWhole(const T& value, std::ostream& out) {
  auto text = base::json::MarshalIndent(value, false, "", "  ");
  if (!text) {
    PrintIndented(out, mustMarshal(value));
    return;
  }
  *text += "\n\n";
  out.write(text->data(), static_cast<std::streamsize>(text->size()));
  out.flush();
}

// Lists are written one element at a time into a buffer handed to the
// stream whenever it passes a megabyte, so a long list's text is never held
// whole. The text is MarshalIndent's: "[", each element on a line of its
// own indented once, commas between, "]". An empty list goes the way of
// any other value. An element that cannot be written ends the process as
// mustMarshal does (after what was already handed over, for a list past a
// megabyte).
inline constexpr size_t kPrintBufferBytes = size_t{1} << 20;

template <class T>
void PrintValue(const std::vector<T>& list, std::ostream& out) {
  if (list.empty()) {
    PrintWhole(list, out);
    return;
  }
  std::string buffer = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    auto text = base::json::MarshalIndent(list[i], false, "  ", "  ");
    if (!text) {
      out.flush();
      PrintIndented(out, mustMarshal(list));
      return;
    }
    buffer += i == 0 ? "\n  " : ",\n  ";
    buffer += *text;
    if (buffer.size() >= kPrintBufferBytes) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  buffer += "\n]\n\n";
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.flush();
}

template <class T>
void PrintValue(const std::optional<std::vector<T>>& list, std::ostream& out) {
  if (list) {
    PrintValue(*list, out);
  } else {
    PrintWhole(list, out);
  }
}

template <class T>
void PrintValue(const T& value, std::ostream& out) {
  PrintWhole(value, out);
}

template <class T>
void prettyPrint(const T& value, std::ostream& out) {
  if constexpr (HasPrintedForm<T>) {
    PrintValue(value.PrintedForm(), out);
  } else {
    PrintValue(value, out);
  }
}

}  // namespace client::cmd::cli
