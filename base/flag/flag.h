// Command-line flag parsing with the syntax, messages and help layout of
// Go's flag package, which the programs' users and scripts depend on.
//
//   -name value, -name=value, --name value, --name=value
//   -flag, -flag=true|false        (boolean flags only)
//   --                             ends the flags
//   "-" or the first non-flag      ends the flags; the rest is in Args()
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/gotext/duration.h"

namespace base::flag {

// Returned by Parse when -h or -help was given and not defined; the usage
// has been printed already and there is nothing more to say.
inline const Error kErrHelp("flag: help requested");

// What the built-in number, boolean and duration values report, whatever
// the underlying parser said (Go's flag package hides strconv's details).
inline const Error kErrParse("parse error");
inline const Error kErrRange("value out of range");

// The dynamic value behind a flag. Typed flags (paths, enumerations)
// implement it and are registered with FlagSet::Var.
class Value {
 public:
  virtual ~Value() = default;
  virtual std::string String() const = 0;
  // The error's text is shown to the user after "invalid value ...: ".
  virtual Result<void> Set(std::string_view text) = 0;
  // A boolean flag needs no argument: a bare -name means Set("true").
  virtual bool IsBoolFlag() const { return false; }
  // Whether `def` (String() at definition) is what the zero value of this
  // type prints; help output shows no default then.
  virtual bool IsZeroValue(std::string_view def) const { return def.empty(); }
  // The kind shown in help output when the usage names none.
  virtual std::string TypeName() const { return "value"; }
  // For shell completion: the fixed values the flag accepts (none when any
  // text goes), and whether the value names a file.
  virtual std::vector<std::string> Choices() const { return {}; }
  virtual bool IsPath() const { return false; }
};

struct Flag {
  std::string name;
  std::string usage;
  Value* value = nullptr;
  std::string def_value;  // the value's String() when the flag was defined
  // For shell completion and manual pages only, never shown in help output:
  // the value's Choices() and IsPath() at definition, or what SetChoices
  // and SetPath said.
  std::vector<std::string> choices;
  bool path = false;
};

// The kind name and usage shown for a flag: a `backquoted` word in the usage
// is the kind (and loses its backquotes); otherwise the value's TypeName()
// ("" for booleans, "string", "int", "uint", "duration", "value").
std::pair<std::string, std::string> UnquoteUsage(const Flag& flag);

// " (default ...)" as the flag listing shows it after the usage: the
// default quoted for text flags, as it is for others; "" when the default
// is the type's zero value.
std::string DefaultSuffix(const Flag& flag);

class FlagSet {
 public:
  explicit FlagSet(std::string name);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  const std::string& Name() const { return name_; }

  // Messages, usage and defaults go here; standard error unless set.
  std::ostream& Output() const { return *output_; }
  void SetOutput(std::ostream& out) { output_ = &out; }

  // Called on -h/-help and after every parse error message. The default
  // prints "Usage of <name>:" and PrintDefaults.
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }
  void Usage() const;

  // Defining a name twice is a programming error and aborts the process.
  // The pointed-to variables must outlive the set; they get the default now.
  void StringVar(std::string* p, std::string name, std::string value, std::string usage);
  void BoolVar(bool* p, std::string name, bool value, std::string usage);
  void IntVar(int* p, std::string name, int value, std::string usage);
  void Int64Var(int64_t* p, std::string name, int64_t value, std::string usage);
  void UintVar(unsigned* p, std::string name, unsigned value, std::string usage);
  void Uint64Var(uint64_t* p, std::string name, uint64_t value, std::string usage);
  void DurationVar(Duration* p, std::string name, Duration value, std::string usage);
  // `value` must outlive the set; its current String() is the default.
  void Var(Value* value, std::string name, std::string usage);

  // Any type with `Result<void> Set(std::string_view)` and
  // `std::string String() const`; its default counts as zero when it
  // prints like a default-constructed T.
  template <class T>
  requires(!std::is_base_of_v<Value, T>) void Var(T* value, std::string name, std::string usage);

  // Parses flags from `args` (the program name excluded). Errors have been
  // printed on Output(), followed by Usage(); ErrHelp prints only Usage().
  Result<void> Parse(std::vector<std::string> args);
  bool Parsed() const { return parsed_; }

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return args_; }
  int NArg() const { return static_cast<int>(args_.size()); }
  // The i'th remaining argument, "" when there is none.
  std::string Arg(int i) const;
  // The number of flags that were set on the command line or by Set.
  int NFlag() const { return static_cast<int>(actual_.size()); }

  const Flag* Lookup(std::string_view name) const;
  // Completion hints for a defined flag whose value type knows nothing of
  // them (a plain text flag with a fixed set of values, or naming a file).
  // Help output is unchanged. Aborts when `name` is not defined.
  void SetChoices(std::string_view name, std::vector<std::string> choices);
  void SetPath(std::string_view name);
  // Sets a defined flag as if given on the command line.
  Result<void> Set(std::string_view name, std::string_view value);

  // Every defined flag / every flag that was set, in name order.
  void VisitAll(const std::function<void(const Flag&)>& fn) const;
  void Visit(const std::function<void(const Flag&)>& fn) const;

  // One entry per defined flag in name order:
  //   "  -name kind\n    \tusage (default ...)\n"
  void PrintDefaults() const;

 private:
  void Define(std::unique_ptr<Value> owned, Value* value, std::string name, std::string usage);
  // The defined flag `name`; aborts when there is none (a programming error).
  Flag& MustFind(std::string_view name);
  // Parses one argument; true when it was a flag.
  Result<bool> ParseOne();
  Error Failf(std::string msg);

  std::string name_;
  std::ostream* output_;
  std::function<void()> usage_;
  bool parsed_ = false;
  std::map<std::string, Flag, std::less<>> formal_;
  std::map<std::string, const Flag*, std::less<>> actual_;
  std::vector<std::unique_ptr<Value>> owned_;
  std::vector<std::string> args_;
};

namespace internal {

template <class T>
class AdaptedValue final : public Value {
 public:
  explicit AdaptedValue(T* v) : v_(v) {}
  std::string String() const override { return v_->String(); }
  Result<void> Set(std::string_view text) override { return v_->Set(text); }
  bool IsZeroValue(std::string_view def) const override {
    if constexpr (std::is_default_constructible_v<T>) return T{}.String() == def;
    return def.empty();
  }
  std::vector<std::string> Choices() const override {
    if constexpr (requires { T::Choices(); }) return T::Choices();
    return {};
  }
  bool IsPath() const override {
    if constexpr (requires { T::IsPath(); }) return T::IsPath();
    return false;
  }

 private:
  T* v_;
};

}  // namespace internal

template <class T>
requires(!std::is_base_of_v<Value, T>) void FlagSet::Var(T* value, std::string name, std::string usage) {
  auto owned = std::make_unique<internal::AdaptedValue<T>>(value);
  Value* v = owned.get();
  Define(std::move(owned), v, std::move(name), std::move(usage));
}

}  // namespace base::flag
