#include "base/clidoc/render.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace base::clidoc {

namespace {

struct FlagDoc {
  std::string name;
  std::string kind;  // "" for booleans
  std::string usage;
  std::string default_suffix;  // " (default ...)" or ""
  std::vector<std::string> choices;
  bool path = false;
};

struct CommandDoc {
  std::string name;
  std::string synopsis;
  std::string usage;
  std::vector<FlagDoc> flags;
};

struct ProgramDoc {
  std::string name;
  std::vector<FlagDoc> top;
  std::vector<CommandDoc> commands;  // registration order
  std::string command_names;         // space-separated, registration order
};

std::vector<FlagDoc> Flags(const flag::FlagSet& set) {
  std::vector<FlagDoc> out;
  set.VisitAll([&](const flag::Flag& f) {
    auto [kind, usage] = flag::UnquoteUsage(f);
    out.push_back({f.name, kind, usage, flag::DefaultSuffix(f), f.choices, f.path});
  });
  return out;
}

ProgramDoc Describe(const subcommands::Commander& commander) {
  ProgramDoc doc{commander.Name(), {}, {}, {}};
  if (commander.TopFlags() != nullptr) doc.top = Flags(*commander.TopFlags());
  for (const auto& group : commander.Groups()) {
    for (const auto& cmd : group.commands) {
      // A fresh set, as the dispatcher builds one for every run of a command.
      flag::FlagSet set(cmd->Name());
      cmd->SetFlags(set);
      doc.commands.push_back({cmd->Name(), cmd->Synopsis(), cmd->Usage(), Flags(set)});
      if (!doc.command_names.empty()) doc.command_names += ' ';
      doc.command_names += cmd->Name();
    }
  }
  return doc;
}

std::string Join(const std::vector<std::string>& words, std::string_view sep) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += sep;
    out += w;
  }
  return out;
}

// A shell word in single quotes.
std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string Identifier(std::string_view name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

bool IsBuiltinListing(std::string_view name) { return name == "help" || name == "flags"; }

// One `scope:flag)` branch per flag that takes a value: its fixed words,
// file names, or nothing for free text.
void BashValueCases(std::ostream& w, const std::string& scope, const std::vector<FlagDoc>& flags) {
  for (const auto& f : flags) {
    if (f.kind.empty()) continue;
    w << "    " << ShellQuote(scope + ":" + f.name) << ")\n";
    if (!f.choices.empty()) {
      w << "      COMPREPLY=($(compgen -P \"$pre\" -W " << ShellQuote(Join(f.choices, " ")) << " -- \"$cur\"))\n";
    } else if (f.path) {
      w << "      compopt -o filenames 2>/dev/null\n"
        << "      COMPREPLY=($(compgen -P \"$pre\" -f -- \"$cur\"))\n";
    }
    w << "      return 0 ;;\n";
  }
}

std::string FlagWords(const std::vector<FlagDoc>& flags) {
  std::vector<std::string> words;
  for (const auto& f : flags) words.push_back("-" + f.name);
  return Join(words, " ");
}

// zsh: a text inside the brackets of an _arguments argument or after the colon
// of a _describe item, in a single-quoted word.
std::string ZshDescription(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    if (c == '\'') {
      out += "'\\''";
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string ZshSpec(const FlagDoc& f) {
  std::string arg = "'-" + f.name + "[" + ZshDescription(f.usage) + "]";
  if (!f.kind.empty()) {
    arg += ":" + f.kind + ":";
    if (!f.choices.empty()) {
      arg += "(" + Join(f.choices, " ") + ")";
    } else if (f.path) {
      arg += "_files";
    } else {
      arg += " ";
    }
  }
  return arg + "'";
}

// fish: a word in single quotes, where only \\ and \' are escapes.
std::string FishQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// One `complete` line per flag, offered while `condition` holds: fixed words
// for its value, file names, or nothing for free text.
void FishFlags(std::ostream& w, const std::string& program, const std::string& condition,
               const std::vector<FlagDoc>& flags) {
  for (const auto& f : flags) {
    w << "complete -c " << program << " -n " << FishQuote(condition) << " -o " << FishQuote(f.name);
    if (!f.choices.empty()) {
      w << " -x -a " << FishQuote(Join(f.choices, " "));
    } else if (f.path) {
      w << " -r -F";
    } else if (!f.kind.empty()) {
      w << " -x";
    }
    w << " -d " << FishQuote(FirstLine(f.usage)) << "\n";
  }
}

// Text for a roff text line or macro argument: backslashes and minus signs
// escaped, and a leading control character neutralised.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A line of shell text: as Roff, with straight quotes kept straight, so
// that what is copied from the page runs.
std::string RoffCode(std::string_view text) {
  std::string out;
  for (char c : Roff(text)) {
    if (c == '\'') {
      out += "\\(aq";
    } else if (c == '`') {
      out += "\\(ga";
    } else if (c == '^') {
      out += "\\(ha";
    } else if (c == '~') {
      out += "\\(ti";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Upper(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void ManFlags(std::ostream& w, const std::vector<FlagDoc>& flags) {
  for (const auto& f : flags) {
    w << ".TP\n";
    if (f.kind.empty()) {
      w << ".B \\-" << Roff(f.name) << "\n";
    } else {
      w << ".BI \\-" << Roff(f.name) << " \" " << Roff(f.kind) << "\"\n";
    }
    // A usage of several lines stays several lines.
    std::istringstream lines(f.usage + f.default_suffix);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      if (!first) w << ".br\n";
      w << Roff(line) << "\n";
      first = false;
    }
    if (!f.choices.empty()) w << ".br\nValues: " << Roff(Join(f.choices, ", ")) << ".\n";
    if (f.path) w << ".br\nNames a file.\n";
  }
}

void ManParagraphs(std::ostream& w, const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (line.empty()) {
      w << ".PP\n";
      continue;
    }
    if (first) w << ".PP\n";
    w << Roff(line) << "\n";
    first = false;
  }
}

}  // namespace

std::string BashCompletion(const subcommands::Commander& commander) {
  const ProgramDoc doc = Describe(commander);
  const std::string fn = "_" + Identifier(doc.name);
  std::ostringstream w;
  w << "# bash completion for " << doc.name << "; generated from the program's commands and flags.\n"
    << fn << "() {\n"
    << "  local cur=${COMP_WORDS[COMP_CWORD]} pre= eq= flag= cmd= i w\n"
    << "  COMPREPLY=()\n"
    << "  # The command word: the first word that is not a top-level flag or its value.\n"
    << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
    << "    w=${COMP_WORDS[i]}\n"
    << "    case $w in\n"
    << "      =) ((i++)) ;;\n";
  for (const auto& f : doc.top) {
    if (!f.kind.empty()) w << "      -" << f.name << "|--" << f.name << ") ((i++)) ;;\n";
  }
  w << "      -*) ;;\n"
    << "      *) cmd=$w; break ;;\n"
    << "    esac\n"
    << "  done\n"
    << "  # The flag whose value is being completed: -flag value, -flag=value, or\n"
    << "  # the same split at '=' by the shell.\n"
    << "  if [[ $cur == -*=* ]]; then\n"
    << "    flag=${cur%%=*}; pre=$flag=; cur=${cur#*=}\n"
    << "  elif [[ $cur == = ]]; then\n"
    << "    flag=${COMP_WORDS[COMP_CWORD-1]}; cur=; eq=1\n"
    << "  elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD-1]} == = ]]; then\n"
    << "    flag=${COMP_WORDS[COMP_CWORD-2]}; eq=1\n"
    << "  elif ((COMP_CWORD > 1)); then\n"
    << "    flag=${COMP_WORDS[COMP_CWORD-1]}\n"
    << "  fi\n"
    << "  if [[ $flag == -* ]]; then\n"
    << "    flag=${flag#-}; flag=${flag#-}\n"
    << "    case $cmd:$flag in\n";
  BashValueCases(w, "", doc.top);
  for (const auto& c : doc.commands) BashValueCases(w, c.name, c.flags);
  w << "    esac\n"
    << "  fi\n"
    << "  [[ -n $pre$eq ]] && return 0\n"
    << "  if [[ $cur == -* ]]; then\n"
    << "    case $cmd in\n"
    << "      '') COMPREPLY=($(compgen -W " << ShellQuote(FlagWords(doc.top)) << " -- \"$cur\")) ;;\n";
  for (const auto& c : doc.commands) {
    if (c.flags.empty()) continue;
    w << "      " << ShellQuote(c.name) << ") COMPREPLY=($(compgen -W " << ShellQuote(FlagWords(c.flags))
      << " -- \"$cur\")) ;;\n";
  }
  w << "    esac\n"
    << "    return 0\n"
    << "  fi\n"
    << "  case $cmd in\n"
    << "    '' | help | flags) COMPREPLY=($(compgen -W " << ShellQuote(doc.command_names) << " -- \"$cur\")) ;;\n"
    << "  esac\n"
    << "  return 0\n"
    << "}\n"
    << "complete -F " << fn << " " << doc.name << "\n";
  return w.str();
}

std::string ZshCompletion(const subcommands::Commander& commander) {
  const ProgramDoc doc = Describe(commander);
  const std::string fn = "_" + Identifier(doc.name);
  std::ostringstream w;
  w << "#compdef " << doc.name << "\n"
    << "# zsh completion for " << doc.name << "; generated from the program's commands and flags.\n\n"
    << fn << "_commands() {\n"
    << "  local -a commands\n"
    << "  commands=(\n";
  for (const auto& c : doc.commands) {
    w << "    '" << c.name << ":" << ZshDescription(c.synopsis) << "'\n";
  }
  w << "  )\n"
    << "  _describe -t commands '" << doc.name << " command' commands\n"
    << "}\n\n"
    << fn << "() {\n"
    << "  local curcontext=$curcontext state line ret=1\n"
    << "  local -A opt_args\n"
    << "  _arguments -C \\\n";
  for (const auto& f : doc.top) w << "    " << ZshSpec(f) << " \\\n";
  w << "    '1: :" << fn << "_commands' \\\n"
    << "    '*:: :->args' && ret=0\n"
    << "  if [[ $state == args ]]; then\n"
    << "    case $words[1] in\n";
  for (const auto& c : doc.commands) {
    if (IsBuiltinListing(c.name)) {
      w << "      " << c.name << ") _arguments '1: :" << fn << "_commands' && ret=0 ;;\n";
      continue;
    }
    if (c.flags.empty()) continue;
    w << "      " << c.name << ")\n"
      << "        _arguments";
    for (const auto& f : c.flags) w << " \\\n          " << ZshSpec(f);
    w << " && ret=0 ;;\n";
  }
  w << "    esac\n"
    << "  fi\n"
    << "  return ret\n"
    << "}\n\n"
    << fn << " \"$@\"\n";
  return w.str();
}

std::string FishCompletion(const subcommands::Commander& commander) {
  const ProgramDoc doc = Describe(commander);
  const std::string fn = "__" + Identifier(doc.name);
  std::vector<std::string> top_values;
  for (const auto& f : doc.top) {
    if (!f.kind.empty()) top_values.insert(top_values.end(), {FishQuote("-" + f.name), FishQuote("--" + f.name)});
  }
  std::ostringstream w;
  w << "# fish completion for " << doc.name << "; generated from the program's commands and flags.\n\n"
    << "# The command word: the first word that is not a top-level flag or its value.\n"
    << "function " << fn << "_command\n"
    << "    set -l words (commandline -opc)\n"
    << "    set -l skip 0\n"
    << "    for w in $words[2..-1]\n"
    << "        if test $skip -eq 1\n"
    << "            set skip 0\n"
    << "            continue\n"
    << "        end\n"
    << "        switch $w\n";
  if (!top_values.empty()) {
    w << "            case " << Join(top_values, " ") << "\n"
      << "                set skip 1\n";
  }
  w << "            case '-*'\n"
    << "            case '*'\n"
    << "                echo $w\n"
    << "                return 0\n"
    << "        end\n"
    << "    end\n"
    << "    return 1\n"
    << "end\n\n"
    << "# True when the command word is one of the arguments; without arguments,\n"
    << "# when there is none yet.\n"
    << "function " << fn << "_using\n"
    << "    set -l cmd (" << fn << "_command)\n"
    << "    if test (count $argv) -eq 0\n"
    << "        test -z \"$cmd\"\n"
    << "    else\n"
    << "        contains -- \"$cmd\" $argv\n"
    << "    end\n"
    << "end\n\n"
    << "complete -c " << doc.name << " -f\n";
  const std::string listing = fn + "_using; or " + fn + "_using help flags";
  for (const auto& c : doc.commands) {
    w << "complete -c " << doc.name << " -n " << FishQuote(listing) << " -a " << FishQuote(c.name) << " -d "
      << FishQuote(c.synopsis) << "\n";
  }
  FishFlags(w, doc.name, fn + "_using", doc.top);
  for (const auto& c : doc.commands) FishFlags(w, doc.name, fn + "_using " + FishQuote(c.name), c.flags);
  return w.str();
}

std::string ManPage(const subcommands::Commander& commander, const Manual& manual) {
  const ProgramDoc doc = Describe(commander);
  std::ostringstream w;
  w << ".\\\" Generated from the program's commands and flags; do not edit.\n"
    << ".TH " << Roff(Upper(doc.name)) << " 1 \"\" \"morva\" \"morva tools\"\n"
    << ".SH NAME\n"
    << Roff(doc.name) << " \\- " << Roff(manual.summary) << "\n"
    << ".SH SYNOPSIS\n"
    << ".B " << Roff(doc.name) << "\n";
  for (const auto& f : doc.top) {
    if (f.kind.empty()) {
      w << ".RB [ \\-" << Roff(f.name) << " ]\n";
    } else {
      w << ".RB [ \\-" << Roff(f.name) << "\n.IR " << Roff(f.kind) << " ]\n";
    }
  }
  w << ".I command\n"
    << ".RI [ flags ]\n"
    << ".SH DESCRIPTION\n";
  ManParagraphs(w, manual.description);
  w << ".PP\n"
    << "Top\\-level flags come before the command word, the command's flags after it. A flag is written\n"
    << ".BI \\- name\n"
    << ".IR value ,\n"
    << ".BI \\- name = value\n"
    << "or the same with two dashes; a boolean flag needs no value.\n";
  if (!doc.top.empty()) {
    w << ".SH OPTIONS\n";
    ManFlags(w, doc.top);
  }
  w << ".SH COMMANDS\n";
  for (const auto& c : doc.commands) {
    w << ".SS " << Roff(c.name) << "\n" << Roff(c.synopsis) << ".\n";
    w << ".PP\n.RS 4\n.nf\n";
    std::istringstream lines(c.usage);
    std::string line;
    while (std::getline(lines, line)) {
      std::replace(line.begin(), line.end(), '\t', ' ');
      w << Roff(line) << "\n";
    }
    w << ".fi\n.RE\n";
    ManFlags(w, c.flags);
  }
  if (!manual.environment.empty()) {
    w << ".SH ENVIRONMENT\n";
    for (const auto& v : manual.environment) {
      w << ".TP\n.B " << Roff(v.name) << "\n" << Roff(v.meaning);
      if (!v.default_value.empty()) w << " (default: " << Roff(v.default_value) << ")";
      w << ".\n";
    }
  }
  w << ".SH EXIT STATUS\n";
  for (const auto& e : manual.exit_status) w << ".TP\n.B " << e.code << "\n" << Roff(e.meaning) << ".\n";
  if (!manual.files.empty()) {
    w << ".SH FILES\n";
    for (const auto& f : manual.files) w << ".TP\n.I " << Roff(f.path) << "\n" << Roff(f.meaning) << ".\n";
  }
  if (!manual.examples.empty()) {
    w << ".SH EXAMPLES\n";
    for (const auto& e : manual.examples) {
      w << ".PP\n" << Roff(e.job) << ":\n.PP\n.RS 4\n.nf\n";
      std::istringstream lines(e.commands);
      std::string line;
      while (std::getline(lines, line)) w << RoffCode(line) << "\n";
      w << ".fi\n.RE\n";
    }
  }
  if (!manual.see_also.empty()) {
    w << ".SH SEE ALSO\n";
    for (size_t i = 0; i < manual.see_also.size(); ++i) {
      w << ".BR " << Roff(manual.see_also[i]) << " (1)" << (i + 1 < manual.see_also.size() ? "," : "") << "\n";
    }
  }
  return w.str();
}

}  // namespace base::clidoc
