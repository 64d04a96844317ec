/*
 * Parses command lines in the style of Go's flag package. Each flag is a Value that writes through
 * a pointer to the caller's variable, so these variables must outlive the set. Define registers a
 * flag in formal_, and Parse then takes arguments off the front of args_ one flag at a time,
 * noting the flags it set in actual_. What is left in args_ are the positional arguments. A
 * mistake in a definition ends the process, while a mistake in the arguments is printed with the
 * usage and returned.
 */
#include "base/flag/flag.h"

#include <cstdlib>
#include <iostream>
#include <limits>

#include "base/gotext/strconv.h"

namespace base::flag {
namespace {

// Users see only "parse error" or "value out of range", never strconv's
// wording, so messages stay the same whatever the number's spelling.
Error ParseFailure(const Error& err) {
  // An error that carries no NumError is passed on unchanged.
  if (const NumError* ne = err.As<NumError>()) return ne->out_of_range ? kErrRange : kErrParse;
  return err;
}

class StringValue final : public Value {
 public:
  explicit StringValue(std::string* p) : p_(p) {}
  std::string String() const override { return *p_; }
  Result<void> Set(std::string_view text) override {
    *p_ = std::string(text);
    return {};
  }
  // Tells DefaultSuffix that this default is not worth printing; the text compared is what
  // String() gave at definition.
  bool IsZeroValue(std::string_view def) const override { return def.empty(); }
  std::string TypeName() const override { return "string"; }

 private:
  std::string* p_;
};

class BoolValue final : public Value {
 public:
  explicit BoolValue(bool* p) : p_(p) {}
  std::string String() const override { return *p_ ? "true" : "false"; }
  Result<void> Set(std::string_view text) override {
    auto v = ParseBool(text);
    if (!v) return Fail(kErrParse);
    *p_ = *v;
    return {};
  }
  // Lets ParseOne accept the flag without a value.
  bool IsBoolFlag() const override { return true; }
  bool IsZeroValue(std::string_view def) const override { return def == "false"; }
  std::string TypeName() const override { return ""; }

 private:
  bool* p_;
};

// Signed and unsigned integers of any width, parsed with Go's base prefixes
// (0x, 0o, 0b, 0) and checked against the width of the target.
template <class T>
class IntegerValue final : public Value {
 public:
  explicit IntegerValue(T* p) : p_(p) {}
  std::string String() const override { return std::to_string(*p_); }
  Result<void> Set(std::string_view text) override {
    // The full width of T: int has 31 digits plus the sign bit, 32 in all, while unsigned has 32
    // digits already.
    constexpr int kBits = std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0);
    if constexpr (std::is_signed_v<T>) {
      auto v = ParseInt(text, 0, kBits);
      if (!v) return Fail(ParseFailure(v.error()));
      *p_ = static_cast<T>(*v);
    } else {
      auto v = ParseUint(text, 0, kBits);
      if (!v) return Fail(ParseFailure(v.error()));
      *p_ = static_cast<T>(*v);
    }
    return {};
  }
  bool IsZeroValue(std::string_view def) const override { return def == "0"; }
  std::string TypeName() const override { return std::is_signed_v<T> ? "int" : "uint"; }

 private:
  T* p_;
};

class DurationValue final : public Value {
 public:
  explicit DurationValue(Duration* p) : p_(p) {}
  std::string String() const override { return FormatDuration(*p_); }
  Result<void> Set(std::string_view text) override {
    auto v = ParseDuration(text);
    if (!v) return Fail(kErrParse);
    *p_ = *v;
    return {};
  }
  // Must match FormatDuration's spelling of zero, since the recorded default comes from String().
  bool IsZeroValue(std::string_view def) const override { return def == "0s"; }
  std::string TypeName() const override { return "duration"; }

 private:
  Duration* p_;
};

}  // namespace

// Finds the name to show for a flag's value. Usage "read `file` first" gives the name "file" and
// the text "read file first". Without a pair of backquotes the usage stays as it is and the name
// is the type's, or empty for a boolean.
std::pair<std::string, std::string> UnquoteUsage(const Flag& flag) {
  const std::string& usage = flag.usage;
  const size_t i = usage.find('`');
  if (i != std::string::npos) {
    const size_t j = usage.find('`', i + 1);
    if (j != std::string::npos) {
      std::string name = usage.substr(i + 1, j - i - 1);
      return {name, usage.substr(0, i) + name + usage.substr(j + 1)};
    }
  }
  if (flag.value->IsBoolFlag()) return {"", usage};
  return {flag.value->TypeName(), usage};
}

FlagSet::FlagSet(std::string name) : name_(std::move(name)), output_(&std::cerr) {}

void FlagSet::Usage() const {
  if (usage_) {
    usage_();
    return;
  }
  if (name_.empty()) {
    Output() << "Usage:\n";
  } else {
    Output() << "Usage of " << name_ << ":\n";
  }
  PrintDefaults();
}

// The default is stored before Define runs, because Define records the variable's current text as
// the flag's default. The other typed variants depend on the same order.
void FlagSet::StringVar(std::string* p, std::string name, std::string value, std::string usage) {
  *p = std::move(value);
  Define(std::make_unique<StringValue>(p), nullptr, std::move(name), std::move(usage));
}

void FlagSet::BoolVar(bool* p, std::string name, bool value, std::string usage) {
  *p = value;
  Define(std::make_unique<BoolValue>(p), nullptr, std::move(name), std::move(usage));
}

void FlagSet::IntVar(int* p, std::string name, int value, std::string usage) {
  *p = value;
  Define(std::make_unique<IntegerValue<int>>(p), nullptr, std::move(name), std::move(usage));
}

void FlagSet::Int64Var(int64_t* p, std::string name, int64_t value, std::string usage) {
  *p = value;
  Define(std::make_unique<IntegerValue<int64_t>>(p), nullptr, std::move(name), std::move(usage));
}

void FlagSet::UintVar(unsigned* p, std::string name, unsigned value, std::string usage) {
  *p = value;
  Define(std::make_unique<IntegerValue<unsigned>>(p), nullptr, std::move(name), std::move(usage));
}

void FlagSet::Uint64Var(uint64_t* p, std::string name, uint64_t value, std::string usage) {
  *p = value;
  Define(std::make_unique<IntegerValue<uint64_t>>(p), nullptr, std::move(name), std::move(usage));
}

void FlagSet::DurationVar(Duration* p, std::string name, Duration value, std::string usage) {
  *p = value;
  Define(std::make_unique<DurationValue>(p), nullptr, std::move(name), std::move(usage));
}

// The set does not own this value: the caller must keep it alive as long as the set uses it.
void FlagSet::Var(Value* value, std::string name, std::string usage) {
  Define(nullptr, value, std::move(name), std::move(usage));
}

void FlagSet::Define(std::unique_ptr<Value> owned, Value* value, std::string name, std::string usage) {
  if (owned) {
    // The raw pointer is taken first, as the move below leaves `owned` null. The object itself
    // does not move, so the pointer in the Flag stays good.
    value = owned.get();
    owned_.push_back(std::move(owned));
  }
  // Only a programming error gets here, so it ends the process at once.
  auto die = [this](const std::string& msg) {
    // std::endl flushes the message, which abort would not do.
    Output() << msg << std::endl;
    std::abort();
  };
  // ParseOne could never reach such names: it rejects a third minus as bad syntax and cuts a name
  // at its first equals sign.
  if (name.starts_with('-')) die("flag " + Quote(name) + " begins with -");
  if (name.find('=') != std::string::npos) die("flag " + Quote(name) + " contains =");
  if (formal_.contains(name)) {
    die(name_.empty() ? "flag redefined: " + name : name_ + " flag redefined: " + name);
  }
  // The default is recorded as text now, so that help still shows it after parsing has changed the
  // variable.
  Flag f{name, std::move(usage), value, value->String(), value->Choices(), value->IsPath()};
  formal_.emplace(std::move(name), std::move(f));
}

// For calls that adjust a flag already defined; an unknown name is a programming error and aborts,
// unlike Lookup, which returns null.
Flag& FlagSet::MustFind(std::string_view name) {
  auto it = formal_.find(name);
  if (it == formal_.end()) {
    Output() << "flag provided but not defined: -" << name << std::endl;
    std::abort();
  }
  return it->second;
}

void FlagSet::SetChoices(std::string_view name, std::vector<std::string> choices) {
  MustFind(name).choices = std::move(choices);
}

void FlagSet::SetPath(std::string_view name) { MustFind(name).path = true; }

std::string FlagSet::Arg(int i) const {
  // An index outside the remaining arguments gives an empty string, so callers need not check NArg
  // first.
  if (i < 0 || i >= NArg()) return "";
  return args_[static_cast<size_t>(i)];
}

const Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : &it->second;
}

Result<void> FlagSet::Set(std::string_view name, std::string_view value) {
  auto it = formal_.find(name);
  if (it == formal_.end()) return Fail("no such flag -" + std::string(name));
  // A rejected value returns before the flag is noted as set, so Visit does not report it.
  if (auto r = it->second.value->Set(value); !r) return r;
  actual_[it->first] = &it->second;
  return {};
}

void FlagSet::VisitAll(const std::function<void(const Flag&)>& fn) const {
  for (const auto& [name, f] : formal_) fn(f);
}

void FlagSet::Visit(const std::function<void(const Flag&)>& fn) const {
  for (const auto& [name, f] : actual_) fn(*f);
}

void FlagSet::PrintDefaults() const {
  VisitAll([this](const Flag& f) {
    // With the two spaces and the minus, a one-letter name makes four characters, the limit tested
    // below. "  -n int" has eight and puts its usage on the next line.
    std::string line = "  -" + f.name;
    auto [kind, usage] = UnquoteUsage(f);
    if (!kind.empty()) line += " " + kind;
    // A one-letter boolean keeps its usage on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    for (char c : usage) {
      // Further lines of a usage text get the same indent as the first.
      if (c == '\n') {
        line += "\n    \t";
      } else {
        line += c;
      }
    }
    Output() << line << DefaultSuffix(f) << "\n";
  });
}

std::string DefaultSuffix(const Flag& f) {
  if (f.value->IsZeroValue(f.def_value)) return "";
  // Only the built-in string flags are quoted; a caller's own Value prints its default bare,
  // whatever its type name.
  if (dynamic_cast<const StringValue*>(f.value) != nullptr) return " (default " + Quote(f.def_value) + ")";
  return " (default " + f.def_value + ")";
}

// Prints the message and then the usage before returning the error, so a caller that prints it
// again would show it twice.
Error FlagSet::Failf(std::string msg) {
  Output() << msg << "\n";
  Usage();
  return Error(std::move(msg));
}

Result<void> FlagSet::Parse(std::vector<std::string> args) {
  parsed_ = true;
  args_ = std::move(args);
  while (true) {
    auto seen = ParseOne();
    // Stops at the first bad argument. Flags set before it keep their new values.
    if (!seen) return std::unexpected(seen.error());
    if (!*seen) return {};
  }
}

// Handles one flag with its value. True means that a flag was set and more may follow, false that
// the flags have ended; the arguments still in args_ are then positional.
Result<bool> FlagSet::ParseOne() {
  if (args_.empty()) return false;
  // A copy, because the erase calls below would leave a reference to the front element invalid.
  const std::string s = args_.front();
  // A lone "-" counts as an ordinary argument and stays in args_, as does the first word without a
  // minus.
  if (s.size() < 2 || s[0] != '-') return false;
  size_t minuses = 1;
  if (s[1] == '-') {
    minuses = 2;
    if (s.size() == 2) {
      // "--" ends the flags and is itself dropped, so that a following "-x" is kept as a
      // positional argument.
      args_.erase(args_.begin());
      return false;
    }
  }
  std::string name = s.substr(minuses);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Fail(Failf("bad flag syntax: " + s));
  }
  args_.erase(args_.begin());

  bool has_value = false;
  std::string value;
  // Cuts at the first equals sign only: "-a=b=c" sets a to "b=c". "-a=" counts as having a value,
  // the empty one.
  if (size_t eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    has_value = true;
    name.resize(eq);
  }

  auto it = formal_.find(name);
  if (it == formal_.end()) {
    // Reached only if the set has no flag of that name, so a program can define its own "h" or
    // "help".
    if (name == "help" || name == "h") {
      Usage();
      return Fail(kErrHelp);
    }
    return Fail(Failf("flag provided but not defined: -" + name));
  }
  Flag& flag = it->second;
  // A boolean never takes the next argument: in "-v false" the flag becomes true and "false" ends
  // the flags as a positional argument. Only "-v=false" turns it off.
  if (flag.value->IsBoolFlag()) {
    if (has_value) {
      if (auto r = flag.value->Set(value); !r) {
        return Fail(Failf("invalid boolean value " + Quote(value) + " for -" + name + ": " + r.error().Text()));
      }
    } else if (auto r = flag.value->Set("true"); !r) {
      return Fail(Failf("invalid boolean flag " + name + ": " + r.error().Text()));
    }
  } else {
    // The next argument is taken whatever it looks like, so "-n -5" gives n the value -5.
    if (!has_value && !args_.empty()) {
      has_value = true;
      value = args_.front();
      args_.erase(args_.begin());
    }
    if (!has_value) return Fail(Failf("flag needs an argument: -" + name));
    if (auto r = flag.value->Set(value); !r) {
      return Fail(Failf("invalid value " + Quote(value) + " for flag -" + name + ": " + r.error().Text()));
    }
  }
  // Repeating a flag sets it again and keeps one entry, so the last value wins.
  actual_[it->first] = &flag;
  return true;
}

}  // namespace base::flag
