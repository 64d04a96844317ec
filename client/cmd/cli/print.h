// Printing results: compact JSON without HTML escaping, re-indented by two
// spaces, followed by an empty line, on standard output.
#pragma once

#include <cstdlib>
#include <iostream>
#include <string>

#include "base/json/json.h"
#include "base/log/log.h"

namespace client::cmd::cli {

// Records that print differently from their JSON form (secrets masked)
// provide PrintedForm().
template <class T>
concept HasPrintedForm = requires(const T& t) {
  t.PrintedForm();
};

// The compact encoding used for printing; an encoding failure is a
// programming error and aborts.
template <class T>
std::string mustMarshal(const T& value) {
  auto out = base::json::MarshalChecked(value, false);
  if (!out) {
    std::cerr << "mustMarshal: " << out.error().Text() << std::endl;
    std::abort();
  }
  return std::move(*out) + "\n";
}

// Re-indents compact JSON and prints it; logs "dump" when that fails.
void PrintIndented(std::ostream& out, const std::string& compact);

// Prints value indented, written in one buffer; a value that cannot be
// written so takes the path of mustMarshal and PrintIndented, with their
// failures.
template <class T>
void PrintValue(const T& value, std::ostream& out) {
  auto text = base::json::MarshalIndent(value, false, "", "  ");
  if (!text) {
    PrintIndented(out, mustMarshal(value));
    return;
  }
  *text += "\n\n";
  out.write(text->data(), static_cast<std::streamsize>(text->size()));
  out.flush();
}

template <class T>
void prettyPrint(const T& value, std::ostream& out = std::cout) {
  if constexpr (HasPrintedForm<T>) {
    PrintValue(value.PrintedForm(), out);
  } else {
    PrintValue(value, out);
  }
}

}  // namespace client::cmd::cli
