// Shell completion scripts (bash, zsh, fish) and a manual page (section 1)
// rendered from a program's dispatcher: its name, top-level flags and
// commands with their flags, synopses and usage texts, read through the
// same Commander the program runs. Flags whose values are fixed words or
// file names say so through Flag::Choices and Flag::Path.
#pragma once

#include <string>

#include "base/clidoc/manual.h"
#include "base/flag/subcommands.h"

namespace base::clidoc {

// A script for bash-completion: defines _<name> ('-' as '_') and binds it
// to the program with `complete -F`.
std::string BashCompletion(const subcommands::Commander& commander);
// A zsh completion function file (#compdef <name>).
std::string ZshCompletion(const subcommands::Commander& commander);
// A fish completion file, for fish's vendor_completions.d: completes the
// commands, the flags and the flags' fixed words and file names.
std::string FishCompletion(const subcommands::Commander& commander);
// The manual page in man(7) markup.
std::string ManPage(const subcommands::Commander& commander, const Manual& manual);

}  // namespace base::clidoc
