/*
 * Pins how JSON text becomes typed values, mostly by passing texts to Unmarshal and comparing the
 * filled members or the exact error text. The targets are small records declared beside the tests,
 * each with a field table that ties JSON names to members. Some tests also send the same text
 * through Parse and Decode, so the reader and the tree must agree. Member order inside the texts
 * matters where errors compete: the first type error is kept while decoding goes on, whereas a
 * syntax error or a failure from a type's own reader ends it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "base/json/tree.h"

namespace base::json {
namespace {

// Its numbers differ in width and sign, so that the range limits of each can be tested through a
// nested record.
struct Rule {
  int64_t maxLength = 0;
  uint8_t small = 0;
  uint64_t big = 0;
  float f = 0;
  std::optional<std::vector<std::string>> prohibited;
  static const Fields<Rule>& JsonFields() {
    // "big" states its Go type by hand, while maxLength relies on the default name, which for an
    // int64_t is "int" in error texts.
    static const Fields<Rule> kFields("ppolicy.Rule", {{"maxLength", &Rule::maxLength},
                                                       {"small", &Rule::small},
                                                       {"big", &Rule::big, kNone, "uint64"},
                                                       {"f", &Rule::f},
                                                       {"prohibited", &Rule::prohibited}});
    return kFields;
  }
};

// Brings the kinds of member together in one record: plain values, a nested record, a list, a map,
// an optional, a time and an Any.
struct Entity {
  std::string name;
  bool on = false;
  double d = 0;
  Rule rule;
  std::vector<Rule> rules;
  std::map<std::string, int> counts;
  std::optional<int> ptr;
  Time at;
  Any extra;
  static const Fields<Entity>& JsonFields() {
    static const Fields<Entity> kFields("ppolicy.Entity", {{"name", &Entity::name},
                                                           {"on", &Entity::on},
                                                           {"d", &Entity::d},
                                                           {"rule", &Entity::rule},
                                                           {"rules", &Entity::rules},
                                                           {"counts", &Entity::counts},
                                                           {"ptr", &Entity::ptr},
                                                           {"at", &Entity::at},
                                                           {"extra", &Entity::extra}});
    return kFields;
  }
};

TEST(JsonDecode, Records) {
  Entity e;
  // "unknown" is not in the field table, and without the strict option its nested value has to be
  // skipped whole for the decode to succeed.
  ASSERT_TRUE(Unmarshal(R"({"name":"n","on":true,"d":-2.5e3,"rule":{"maxLength":8,"prohibited":["a"]},
      "rules":[{"maxLength":1},{}],"counts":{"a":1,"b":2},"ptr":3,"at":"2024-01-02T03:04:05.5+01:00",
      "extra":{"k":[1,"x",null]},"unknown":{"deep":[1]}})",
                        e));
  EXPECT_EQ(e.name, "n");
  EXPECT_TRUE(e.on);
  EXPECT_EQ(e.d, -2500);
  EXPECT_EQ(e.rule.maxLength, 8);
  EXPECT_EQ(e.rule.prohibited, std::vector<std::string>{"a"});
  ASSERT_EQ(e.rules.size(), 2u);
  EXPECT_EQ(e.rules[0].maxLength, 1);
  EXPECT_EQ(e.counts, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(e.ptr, 3);
  // The offset is kept with the time, +01:00 as 3600 seconds, so formatting gives back the text
  // that was read and not its UTC form. The fraction .5 is held as 500000000 nanoseconds.
  EXPECT_EQ(e.at.offset_seconds, 3600);
  EXPECT_EQ(e.at.nsec, 500000000);
  EXPECT_EQ(FormatRFC3339Nano(e.at), "2024-01-02T03:04:05.5+01:00");
  EXPECT_EQ(Marshal(e.extra, false), R"({"k":[1,"x",null]})");
}

// A null leaves name, rule and at as they were, but empties ptr, rules and counts, whose Go
// counterparts can be nil. Every member concerned is filled first, so that being kept or cleared
// can be told from a default.
TEST(JsonDecode, NullLeavesValuesAndClearsPointers) {
  Entity e;
  e.name = "keep";
  e.rule.maxLength = 4;
  e.ptr = 1;
  e.rules = {Rule{}};
  e.counts = {{"a", 1}};
  e.at = Time{1, 0, 0};
  ASSERT_TRUE(Unmarshal(R"({"name":null,"rule":null,"ptr":null,"rules":null,"counts":null,"at":null})", e));
  EXPECT_EQ(e.name, "keep");
  EXPECT_EQ(e.rule.maxLength, 4);
  EXPECT_FALSE(e.ptr);
  EXPECT_TRUE(e.rules.empty());
  EXPECT_TRUE(e.counts.empty());
  EXPECT_EQ(e.at.sec, 1);
}

// The record named in a text is the innermost one, while the path starts at the outermost:
// maxLength inside rule gives "Rule.rule.maxLength". If rule itself has the wrong kind, its holder
// Entity is named. List positions and map keys leave no trace in the path, as
// "Rule.rules.maxLength" and "Entity.counts" show.
TEST(JsonDecode, TypeErrorsAsGo) {
  struct Case {
    std::string in, err;
  };
  // A number's literal is quoted only when a number was acceptable but this one does not fit: 5
  // for a string gives "number", 256 for a uint8 gives "number 256". An integer member refuses 1e2
  // although its value is whole, because the literal is not written as an integer.
  const Case cases[] = {
      {R"({"name":5})", "json: cannot unmarshal number into Go struct field Entity.name of type string"},
      {R"({"on":"x"})", "json: cannot unmarshal string into Go struct field Entity.on of type bool"},
      {R"({"d":{}})", "json: cannot unmarshal object into Go struct field Entity.d of type float64"},
      {R"({"d":1e400})", "json: cannot unmarshal number 1e400 into Go struct field Entity.d of type float64"},
      {R"({"rule":{"maxLength":"x"}})",
       "json: cannot unmarshal string into Go struct field Rule.rule.maxLength of type int"},
      {R"({"rule":{"maxLength":1.5}})",
       "json: cannot unmarshal number 1.5 into Go struct field Rule.rule.maxLength of type int"},
      {R"({"rule":{"maxLength":1e2}})",
       "json: cannot unmarshal number 1e2 into Go struct field Rule.rule.maxLength of type int"},
      {R"({"rule":{"maxLength":9223372036854775808}})",
       "json: cannot unmarshal number 9223372036854775808 into Go struct field Rule.rule.maxLength of type int"},
      {R"({"rule":{"small":256}})",
       "json: cannot unmarshal number 256 into Go struct field Rule.rule.small of type uint8"},
      {R"({"rule":{"big":-1}})", "json: cannot unmarshal number -1 into Go struct field Rule.rule.big of type uint64"},
      {R"({"rule":{"f":1e39}})", "json: cannot unmarshal number 1e39 into Go struct field Rule.rule.f of type float32"},
      {R"({"rule":{"prohibited":"x"}})",
       "json: cannot unmarshal string into Go struct field Rule.rule.prohibited of type []string"},
      {R"({"rule":[]})", "json: cannot unmarshal array into Go struct field Entity.rule of type ppolicy.Rule"},
      {R"({"rules":[{"maxLength":true}]})",
       "json: cannot unmarshal bool into Go struct field Rule.rules.maxLength of type int"},
      {R"({"rules":{}})", "json: cannot unmarshal object into Go struct field Entity.rules of type []ppolicy.Rule"},
      {R"({"counts":{"a":"x"}})", "json: cannot unmarshal string into Go struct field Entity.counts of type int"},
      {R"({"counts":[]})", "json: cannot unmarshal array into Go struct field Entity.counts of type map[string]int"},
      {R"({"ptr":"x"})", "json: cannot unmarshal string into Go struct field Entity.ptr of type int"},
      {R"({"at":[1]})", "json: cannot unmarshal array into Go struct field Entity.at of type time.Time"},
      {R"({"extra":[1e999]})", "json: cannot unmarshal number 1e999 into Go struct field Entity.extra of type float64"},
      {"[1]", "json: cannot unmarshal array into Go value of type ppolicy.Entity"},
      {R"("x")", "json: cannot unmarshal string into Go value of type ppolicy.Entity"},
  };
  for (const auto& c : cases) {
    Entity e;
    auto r = Unmarshal(c.in, e);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().Text(), c.err) << c.in;
  }
}

// No record surrounds these values, so the texts say "Go value" in place of a struct field, even
// for the second element of a list.
TEST(JsonDecode, TopLevelTypeErrors) {
  std::vector<Rule> rules;
  auto r = Unmarshal(R"([{"maxLength":1},"x"])", rules);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "json: cannot unmarshal string into Go value of type ppolicy.Rule");
  std::map<std::string, Any> m;
  r = Unmarshal("[]", m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "json: cannot unmarshal array into Go value of type map[string]interface {}");
  int64_t n = 0;
  // The value is whole, but the literal has a decimal point, which an integer target does not
  // take.
  r = Unmarshal("1.0", n);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "json: cannot unmarshal number 1.0 into Go value of type int");
}

// A member whose Go number type is not the C++ type's default name: the
// name from the field table, through pointers, slices and maps.
struct Sized {
  int64_t one = 0;
  std::optional<std::vector<int64_t>> many;
  std::map<std::string, uint32_t> by;
  int64_t plain = 0;
  static const Fields<Sized>& JsonFields() {
    // The name covers the whole member and is peeled as decoding goes inwards: "*[]int64" is
    // reported as "[]int64" when the list has the wrong kind and as "int64" when an element does.
    // "quoted" writes to the same member as "one" and differs in the kString option.
    static const Fields<Sized> kFields("quota.Sized", {{"one", &Sized::one, kNone, "int64"},
                                                       {"many", &Sized::many, kNone, "*[]int64"},
                                                       {"by", &Sized::by, kNone, "map[string]uint32"},
                                                       {"plain", &Sized::plain},
                                                       {"quoted", &Sized::one, kString, "int64"}});
    return kFields;
  }
};

TEST(JsonDecode, FieldTableNamesTheGoNumberType) {
  const struct {
    const char* in;
    const char* err;
  } cases[] = {
      {R"({"one":"x"})", "json: cannot unmarshal string into Go struct field Sized.one of type int64"},
      {R"({"many":[1,"x"]})", "json: cannot unmarshal string into Go struct field Sized.many of type int64"},
      {R"({"many":{}})", "json: cannot unmarshal object into Go struct field Sized.many of type []int64"},
      {R"({"by":{"a":-1}})", "json: cannot unmarshal number -1 into Go struct field Sized.by of type uint32"},
      {R"({"by":[]})", "json: cannot unmarshal array into Go struct field Sized.by of type map[string]uint32"},
      {R"({"plain":"x"})", "json: cannot unmarshal string into Go struct field Sized.plain of type int"},
      {R"({"quoted":"x"})", R"(json: invalid use of ,string struct tag, trying to unmarshal "x" into int64)"},
  };
  for (const auto& c : cases) {
    Sized v;
    auto r = Unmarshal(c.in, v);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().Text(), c.err) << c.in;
    // The same text again by way of a tree, which must end in the same words. Reusing v does no
    // harm, as only the error is compared.
    auto node = Parse(c.in);
    ASSERT_TRUE(node) << c.in;
    r = Decode(*node, v);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().Text(), c.err) << "tree: " << c.in;
  }
}

// Records with checks and conversions after decoding, one of them decoded
// as a document of its own.
struct Span {
  int from = 0;
  int to = 0;
  static const Fields<Span>& JsonFields() {
    // The decoded hook runs after the members are filled and may both adjust the record and refuse
    // it.
    static const Fields<Span> kFields("quota.Span", {{"from", &Span::from}, {"to", &Span::to}},
                                      {.decoded = [](Span& s) -> Result<void> {
                                        // A zero stands for an end that was not given. It has to
                                        // be filled in before the check, or {"from":3} would be
                                        // refused because 0 is less than 3.
                                        if (s.to == 0) s.to = s.from;
                                        if (s.to < s.from) return Fail("span ends before it starts");
                                        return {};
                                      }});
    return kFields;
  }
};

struct Window {
  Span span;
  std::string name;
  std::string server_side;  // not on the wire
  static const Fields<Window>& JsonFields() {
    // own_document puts its text and ": " before errors from inside the record, and strict refuses
    // unknown members here even though the caller's options do not ask for that.
    static const Fields<Window> kFields(
        "quota.Window", {{"span", &Window::span}, {"name", &Window::name}},
        {.own_document = "failed to read window", .strict = true, .decoded = [](Window& w) -> Result<void> {
           if (w.name.empty()) w.name = "unnamed";
           return {};
         }});
    return kFields;
  }
};

// Gives the comparison below a text, so a failed decode shows its error in the test output.
std::string Describe(const Result<void>& r) { return r ? "ok" : r.error().Text(); }

TEST(JsonDecode, RecordOptions) {
  // Both ways of decoding go through the same expectations: straight from the text, and through a
  // parsed tree.
  for (const bool tree : {false, true}) {
    auto decode = [tree](std::string_view text, auto& v) -> Result<void> {
      if (!tree) return Unmarshal(text, v);
      auto node = Parse(text);
      if (!node) return Fail(node.error());
      return Decode(*node, v);
    };
    auto error = [&](std::string_view text) {
      Window w;
      auto r = decode(text, w);
      return r ? std::string() : r.error().Text();
    };
    SCOPED_TRACE(tree ? "tree" : "reader");
    Window w;
    w.name = "old";
    w.span.to = 9;
    w.server_side = "kept";
    // Neither the old name nor the old end survives, although the text mentions neither: a record
    // that is its own document starts from fresh members. So to is 0 when Span's hook runs and
    // becomes 3, and the empty name becomes "unnamed". server_side is not in the field table and
    // keeps its value.
    ASSERT_EQ(Describe(decode(R"({"span":{"from":3}})", w)), "ok");
    EXPECT_EQ(w.span.to, 3);
    EXPECT_EQ(w.name, "unnamed");
    EXPECT_EQ(w.server_side, "kept");
    w.name = "old";
    // Even a null resets the listed members of such a record and runs its hook, unlike the plain
    // records above, which a null leaves alone.
    ASSERT_TRUE(decode("null", w));
    EXPECT_EQ(w.name, "unnamed");
    EXPECT_EQ(w.span.from, 0);
    EXPECT_EQ(error(R"({"span":{"from":3,"to":1}})"), "failed to read window: span ends before it starts");
    EXPECT_EQ(error(R"({"nme":"x"})"), R"(failed to read window: json: unknown field "nme")");
    // The type error for name comes first and is only saved, so the failure of Span's hook
    // outranks it. The next case, without a bad span, lets the saved error through.
    EXPECT_EQ(error(R"({"name":1,"span":{"from":3,"to":1}})"), "failed to read window: span ends before it starts");
    EXPECT_EQ(error(R"({"name":1})"),
              "failed to read window: json: cannot unmarshal number into Go struct field Window.name of type string");
    EXPECT_EQ(error("[]"), "failed to read window: json: cannot unmarshal array into Go value of type quota.Window");
    // No prefix here: the text is refused as a whole before the record's own decoding begins.
    EXPECT_EQ(error(R"({"name":1)"), "unexpected end of JSON input");
    // A span left alone (null or another kind) is not checked.
    Span s{5, 1};
    ASSERT_TRUE(decode("null", s));
    EXPECT_EQ(s.to, 1);
  }
}

TEST(JsonDecode, GoesOnAfterTypeErrorAndReportsTheFirst) {
  Entity e;
  // Both name and on have the wrong kind. The second error is dropped because TypeError returns at
  // once when one is saved, and the members after them are still filled.
  auto r = Unmarshal(R"({"name":5,"on":"x","rule":{"maxLength":7},"d":1})", e);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "json: cannot unmarshal number into Go struct field Entity.name of type string");
  EXPECT_EQ(e.rule.maxLength, 7);
  EXPECT_EQ(e.d, 1);
}

TEST(JsonDecode, SyntaxIsCheckedBeforeAnyDecoding) {
  Entity e;
  // The valid name stands before the broken d, so a decoder that checked the syntax as it went
  // would already have stored "set".
  auto r = Unmarshal(R"({"name":"set","d":})", e);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "invalid character '}' looking for beginning of value");
  EXPECT_EQ(e.name, "");
}

TEST(JsonDecode, TimeErrorsAsGo) {
  struct Case {
    std::string in, err;
  };
  // The raw literal is matched against a layout that includes the quotes. That is why 1 and true
  // fail at the opening quote, and why a time without a zone fails at its closing quote, where
  // "Z07:00" is expected.
  const Case cases[] = {
      {R"({"at":"x"})", R"(parsing time "\"x\"" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "x\"" as "2006")"},
      {R"({"at":1})", R"(parsing time "1" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "1" as "\"")"},
      {R"({"at":true})", R"(parsing time "true" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "true" as "\"")"},
      {R"({"at":"2024-01-02T03:04:05"})",
       R"(parsing time "\"2024-01-02T03:04:05\"" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "\"" as "Z07:00")"},
      {R"({"at":"2024-01-02T03:04:05Zx"})",
       R"(parsing time "\"2024-01-02T03:04:05Zx\"" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "x\"" as "\"")"},
      {R"({"at":"2024-13-02T03:04:05Z"})", R"(parsing time "\"2024-13-02T03:04:05Z\"": month out of range)"},
      // The literal as written, escapes and all, is what is parsed.
      {R"({"at":"2024-01-02T03:04:05\u005a"})",
       R"(parsing time "\"2024-01-02T03:04:05\\u005a\"" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "\\u005a\"" as "Z07:00")"},
  };
  for (const auto& c : cases) {
    Entity e;
    auto r = Unmarshal(c.in, e);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().Text(), c.err) << c.in;
  }
  // An error of the time's own reader outranks an earlier type error and
  // stops decoding, as an UnmarshalJSON error does in Go.
  Entity e;
  // The members are ordered on purpose: name leaves a saved type error before the time fails, and
  // d comes after it to show whether decoding went on.
  auto r = Unmarshal(R"({"name":5,"at":"x","d":1})", e);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("parsing time"));
  EXPECT_EQ(e.d, 0);
}

struct Names {
  std::string lower;
  std::string upper;
  std::string key;
  static const Fields<Names>& JsonFields() {
    // "name" and "Name" differ only in case, so both the exact match and the order of the table
    // can be seen at work.
    static const Fields<Names> kFields("test.Names",
                                       {{"name", &Names::lower}, {"Name", &Names::upper}, {"key", &Names::key}});
    return kFields;
  }
};

TEST(JsonDecode, MemberNameMatching) {
  Names n;
  // "Name" goes to upper, because an exact match is preferred even though "name" stands earlier
  // and folds alike. "NAME" has no exact match and takes the first folded one. The Kelvin sign
  // folds to K, so the third name reaches key.
  ASSERT_TRUE(Unmarshal(R"({"Name":"exact","NAME":"folded","\u212Aey":"kelvin","x":1})", n));
  EXPECT_EQ(n.upper, "exact");
  EXPECT_EQ(n.lower, "folded");  // of equal foldings the first member wins
  EXPECT_EQ(n.key, "kelvin");

  Names dup;
  ASSERT_TRUE(Unmarshal(R"({"key":"a","KEY":"b"})", dup));
  EXPECT_EQ(dup.key, "b");  // a later duplicate wins

  Names strict;
  // Only the first unknown member is reported, with its quote escaped again, and key, read before
  // it, keeps its new value.
  auto r = Unmarshal(R"({"key":"a","zz\"z":1,"other":2})", strict, {.disallow_unknown_fields = true});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), R"(json: unknown field "zz\"z")");
  EXPECT_EQ(strict.key, "a");
  // A name that matches by folding counts as known, so the strict option does not refuse it.
  EXPECT_TRUE(Unmarshal(R"({"KEY":"a"})", strict, {.disallow_unknown_fields = true}));
}

TEST(JsonDecode, AnyTakesNumbersAsFloat64) {
  Any a;
  // This is 2^53 + 1, which a double cannot hold. It lies halfway between two doubles and rounds
  // to the even one, 9007199254740992.
  ASSERT_TRUE(Unmarshal("9007199254740993", a));
  EXPECT_TRUE(TreeOf(a).is_number_float());
  EXPECT_EQ(Marshal(a, false), "9007199254740992");
  // The new document replaces the number held before. The second "b" replaces the first although
  // its kind differs, -0 keeps its sign, and the escaped "<" is written plainly because HTML
  // escaping is off.
  ASSERT_TRUE(Unmarshal(R"({"b":1,"a":[0.0000001,1e21,-0],"b":{"x":"\u003c"}})", a));
  EXPECT_EQ(Marshal(a, false), R"({"a":[1e-7,1e+21,-0],"b":{"x":"<"}})");
  auto r = Unmarshal("1e400", a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "json: cannot unmarshal number 1e400 into Go value of type float64");
}

struct Quoted {
  int64_t n = 0;
  std::string s;
  bool b = false;
  std::optional<int> p;
  static const Fields<Quoted>& JsonFields() {
    // With kString a member travels as a JSON string whose content is itself a JSON literal, so
    // the string member s is quoted twice: "\"x\"" yields x.
    static const Fields<Quoted> kFields("test.Quoted", {{"n", &Quoted::n, kString},
                                                        {"s", &Quoted::s, kString},
                                                        {"b", &Quoted::b, kString},
                                                        {"p", &Quoted::p, kString}});
    return kFields;
  }
};

TEST(JsonDecode, StringOption) {
  Quoted q;
  ASSERT_TRUE(Unmarshal(R"({"n":"12","s":"\"x\"","b":"true","p":"3"})", q));
  EXPECT_EQ(q.n, 12);
  EXPECT_EQ(q.s, "x");
  EXPECT_TRUE(q.b);
  EXPECT_EQ(q.p, 3);
  // The null is inside the quotes and still clears the optional.
  ASSERT_TRUE(Unmarshal(R"({"p":"null"})", q));
  EXPECT_FALSE(q.p);

  struct Case {
    std::string in, err;
  };
  // The wording depends on what the quotes hold. Text that is no literal for the member, such as
  // an empty string or x, is a misuse of the option, while 1.5 is a proper number that does not
  // fit and gets the ordinary type error.
  const Case cases[] = {
      {R"({"n":12})", "json: invalid use of ,string struct tag, trying to unmarshal unquoted value into int"},
      {R"({"n":""})", R"(json: invalid use of ,string struct tag, trying to unmarshal "" into int)"},
      {R"({"n":"x"})", R"(json: invalid use of ,string struct tag, trying to unmarshal "x" into int)"},
      {R"({"s":"x"})", R"(json: invalid use of ,string struct tag, trying to unmarshal "x" into string)"},
      {R"({"n":"1.5"})", "json: cannot unmarshal number 1.5 into Go struct field Quoted.n of type int"},
  };
  for (const auto& c : cases) {
    Quoted x;
    auto r = Unmarshal(c.in, x);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error().Text(), c.err) << c.in;
  }
}

// A type written as a JSON string, the way a secret or an enum takes part.
struct Token {
  std::string value;
};

}  // namespace

// The unnamed namespace is closed above because a specialisation must be declared in a namespace
// that encloses its template. StringCodec builds on the functions given here: Text for writing,
// SetText for reading and GoType for type errors.
template <>
struct Codec<Token> : StringCodec<Token, Codec<Token>> {
  static std::string GoType() { return "auth.Token"; }
  static std::string_view Text(const Token& t) { return t.value; }
  // May refuse a string. The error then becomes the result of Unmarshal as it stands, without a
  // field or type name added.
  static Result<void> SetText(Token& t, std::string v) {
    if (v == "bad") return Fail("token: bad value");
    t.value = std::move(v);
    return {};
  }
};

namespace {

TEST(JsonDecode, StringCodecForOwnTypes) {
  std::map<std::string, Token> m;
  ASSERT_TRUE(Unmarshal(R"({"a":"x"})", m));
  EXPECT_EQ(m["a"].value, "x");
  EXPECT_EQ(Marshal(m, true), R"({"a":"x"})");
  auto r = Unmarshal(R"({"a":1})", m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "json: cannot unmarshal number into Go value of type auth.Token");
  r = Unmarshal(R"({"a":"bad"})", m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "token: bad value");
}

TEST(JsonDecode, RoundTripThroughText) {
  Entity e;
  // Begins with U+2028, followed by characters that the HTML mode escapes and a quote, so reading
  // has to undo several kinds of escape.
  e.name = "\xe2\x80\xa8<&>\"";
  e.d = 1e-7;
  // An empty list here and an absent one in the rule below are different values that the trip
  // through text must keep apart.
  e.rule.prohibited = std::vector<std::string>{};
  e.rules = {Rule{3, 4, 5, 0.25f, std::nullopt}};
  e.ptr = -4;
  // One nanosecond needs all nine fraction digits, and -18000 seconds is the offset -05:00.
  e.at = Time{1700000000, 1, -18000};
  e.extra = FromTree(nlohmann::json::parse(R"({"q":[true,{"r":null}]})"));
  const std::string text = Marshal(e, true);
  Entity back;
  ASSERT_TRUE(Unmarshal(text, back));
  // Encoding the result again and comparing the texts checks all listed members at once.
  EXPECT_EQ(Marshal(back, true), text);
  EXPECT_EQ(back.at.offset_seconds, -18000);
}

}  // namespace
}  // namespace base::json
