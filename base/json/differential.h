// Records that use every kind of codec, and one call that decodes a text
// into each of them with Unmarshal and with the reference tree path (see
// reference.h). Shared by the tests and the fuzz target; not for use
// elsewhere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "base/json/reference.h"
#include "base/json/tree.h"

namespace base::json::differential {

// Written as a JSON string; "bad" is refused (an error that stops decoding).
struct Token {
  std::string value;
};

// A codec with Decode in place of Read, as a format that weighs the whole
// value as a tree has: it is handed a Node of each value.
struct Legacy {
  std::string literal;
};

}  // namespace base::json::differential

template <>
struct base::json::Codec<base::json::differential::Token>
    : base::json::StringCodec<base::json::differential::Token, base::json::Codec<base::json::differential::Token>> {
  static std::string GoType() { return "auth.Token"; }
  static std::string_view Text(const differential::Token& t) { return t.value; }
  static Result<void> SetText(differential::Token& t, std::string v) {
    if (v == "bad") return Fail("token: bad value");
    t.value = std::move(v);
    return {};
  }
};

template <>
struct base::json::Codec<base::json::differential::Legacy> {
  static void Encode(Encoder& e, const differential::Legacy& v) { e.String(v.literal); }
  static Result<void> Decode(const Node& n, differential::Legacy& v, DecodeState& s) {
    if (n.kind == Node::Kind::kArray) return Fail("legacy: no arrays");
    v.literal = n.kind == Node::Kind::kObject ? "{" + std::to_string(n.members.size()) + "}" : n.Literal();
    return {};
  }
  static bool IsEmpty(const differential::Legacy& v) { return v.literal.empty(); }
  static std::string GoType() { return "test.Legacy"; }
};

namespace base::json::differential {

struct Rule {
  int64_t maxLength = 0;
  uint8_t small = 0;
  int16_t mid = 0;
  uint64_t big = 0;
  float f = 0;
  bool on = false;
  std::optional<std::vector<std::string>> prohibited;
  static const Fields<Rule>& JsonFields() {
    static const Fields<Rule> kFields("ppolicy.Rule", {{"maxLength", &Rule::maxLength},
                                                       {"small", &Rule::small},
                                                       {"mid", &Rule::mid},
                                                       {"big", &Rule::big, kNone, "uint64"},
                                                       {"f", &Rule::f},
                                                       {"on", &Rule::on},
                                                       {"prohibited", &Rule::prohibited, kOmitEmpty}});
    return kFields;
  }
};

struct Base {
  std::string id;
  std::string name;
  static const Fields<Base>& JsonFields() {
    static const Fields<Base> kFields("test.Base", {{"id", &Base::id}, {"name", &Base::name}});
    return kFields;
  }
};

struct Entity {
  Base base;
  std::string name;  // outranks the embedded one
  std::string Name;  // folds like name: the first declared wins a folded match
  double d = 0;
  Rule rule;
  std::vector<Rule> rules;
  std::map<std::string, int> counts;
  std::optional<int> ptr;
  std::optional<std::map<std::string, std::vector<int64_t>>> lists;
  Time at;
  Any extra;
  Token token;
  std::map<std::string, Token> tokens;
  Legacy legacy;
  std::vector<Legacy> legacies;
  int64_t qn = 0;
  std::string qs;
  bool qb = false;
  std::optional<int> qp;
  static const Fields<Entity>& JsonFields() {
    static const Fields<Entity> kFields("ppolicy.Entity", {{"", &Entity::base, kEmbedded},
                                                           {"name", &Entity::name},
                                                           {"Name", &Entity::Name},
                                                           {"d", &Entity::d},
                                                           {"rule", &Entity::rule},
                                                           {"rules", &Entity::rules},
                                                           {"counts", &Entity::counts},
                                                           {"ptr", &Entity::ptr},
                                                           {"lists", &Entity::lists},
                                                           {"at", &Entity::at},
                                                           {"extra", &Entity::extra},
                                                           {"token", &Entity::token},
                                                           {"tokens", &Entity::tokens},
                                                           {"legacy", &Entity::legacy},
                                                           {"legacies", &Entity::legacies},
                                                           {"qn", &Entity::qn, kString},
                                                           {"qs", &Entity::qs, kString},
                                                           {"qb", &Entity::qb, kString},
                                                           {"qp", &Entity::qp, kString}});
    return kFields;
  }
};

// An entity with values already set, to see what decoding keeps, merges
// and replaces (and that a syntax error leaves it all alone).
inline Entity Prefilled() {
  Entity e;
  e.base.id = "id0";
  e.name = "name0";
  e.d = 1.5;
  e.rule.maxLength = 9;
  e.rule.prohibited = std::vector<std::string>{"p"};
  e.rules = {Rule{}};
  e.counts = {{"k", 1}};
  e.ptr = 4;
  e.at = Time{1700000000, 5, 3600};
  e.extra = FromTree(nlohmann::json::parse(R"({"keep":[1]})"));
  e.tokens = {{"t", Token{"v"}}};
  e.qp = 2;
  return e;
}

// Every type and mode on the same text; "" when all agree with the
// reference, else the first disagreement.
inline std::string CompareAll(std::string_view text) {
  const auto named = [](const char* what, std::string diff) {
    return diff.empty() ? diff : std::string(what) + ":\n" + diff;
  };
  std::string d;
  if (d = named("Entity", reference::Compare(text, Entity{})); !d.empty()) return d;
  if (d = named("Entity strict", reference::Compare(text, Entity{}, {.disallow_unknown_fields = true})); !d.empty()) {
    return d;
  }
  if (d = named("prefilled Entity", reference::Compare(text, Prefilled())); !d.empty()) return d;
  if (d = named("Any", reference::Compare(text, Any())); !d.empty()) return d;
  if (d = named("[]Rule", reference::Compare(text, std::vector<Rule>{})); !d.empty()) return d;
  if (d = named("map[string]interface {}", reference::Compare(text, std::map<std::string, Any>{{"a", 1}}));
      !d.empty()) {
    return d;
  }
  if (d = named("*[]int64", reference::Compare(text, std::optional<std::vector<int64_t>>{})); !d.empty()) return d;
  if (d = named("string", reference::Compare(text, std::string("s"))); !d.empty()) return d;
  if (d = named("float32", reference::Compare(text, 0.5f)); !d.empty()) return d;
  if (d = named("time.Time", reference::Compare(text, Time{})); !d.empty()) return d;
  if (d = named("Legacy", reference::Compare(text, Legacy{})); !d.empty()) return d;
  return "";
}

}  // namespace base::json::differential
