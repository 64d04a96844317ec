/*
 * Checks the JSON writer from its smallest parts up to whole records, mostly by comparing exact
 * output text. The first tests call AppendString and AppendFloat directly; later ones pass small
 * records to Marshal, MarshalChecked or MarshalIndent, and the last ones also drive an Encoder by
 * hand. Each record lists its members in a static table returned by JsonFields, and that table
 * sets the names, order and options seen in the output. A few tests also decode with Unmarshal, to
 * build input or to check that the same table works in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "base/json/tree.h"

namespace base::json {
namespace {

TEST(JsonEncode, StringsAsGo) {
  struct Case {
    std::string in;
    bool escape_html;
    std::string want;
  };
  const Case cases[] = {
      {"<a href=\"x\">&</a>", true, R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"<a href=\"x\">&</a>", false, R"("<a href=\"x\">&</a>")"},
      {"\b\f\n\r\t\\", false, R"("\b\f\n\r\t\\")"},
      {std::string("\x00\x01\x1f\x7f", 4), false, "\"\\u0000\\u0001\\u001f\x7f\""},
      {"a\xff"
       "b\xc3",
       false, R"("a\ufffdb\ufffd")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", false, R"("\u2028\u2029")"},
      {"\xc3\xa9\xf0\x9f\x98\x80", true, "\"\xc3\xa9\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendString(out, c.in, c.escape_html);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(JsonEncode, FloatsAsGo) {
  struct Case {
    double in;
    int bits;
    std::string want;
  };
  // The values sit on both sides of the limits: 1e20 is written in full and 1e21 with an exponent,
  // 1e-6 in full and 1e-7 with one. 9007199254740993 is 2^53 + 1, which a double can't hold, so it
  // is already 2^53 when the call is made. With 32 bits, 0.1f prints as 0.1 and not as the longer
  // digits of its double value.
  const Case cases[] = {
      {0, 64, "0"},
      {-0.0, 64, "-0"},
      {1, 64, "1"},
      {0.5, 64, "0.5"},
      {100000, 64, "100000"},
      {1e20, 64, "100000000000000000000"},
      {1e21, 64, "1e+21"},
      {-1.5e300, 64, "-1.5e+300"},
      {1e-6, 64, "0.000001"},
      {1e-7, 64, "1e-7"},
      {1.5e-7, 64, "1.5e-7"},
      {5e-324, 64, "5e-324"},
      {123456789.125, 64, "123456789.125"},
      {9007199254740993.0, 64, "9007199254740992"},
      {0.1, 64, "0.1"},
      {static_cast<double>(0.1f), 32, "0.1"},
      {static_cast<double>(3.4028235e38f), 32, "3.4028235e+38"},
      {static_cast<double>(1e-7f), 32, "1e-7"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendFloat(out, c.in, c.bits);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(JsonEncode, NonFiniteFloatsFail) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    std::string err;
  };
  for (const Case& c : {Case{std::nan(""), "json: unsupported value: NaN"}, Case{inf, "json: unsupported value: +Inf"},
                        Case{-inf, "json: unsupported value: -Inf"}}) {
    // The bad number follows a good one inside an array, so the error has to come out of a nested
    // value and replace the whole result.
    auto out = MarshalChecked(std::vector<double>{1, c.in}, false);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().Text(), c.err);
  }
  // A number held in an Any is refused as well.
  Any any = FromTree({{"x", std::nan("")}});
  EXPECT_FALSE(MarshalChecked(any, false));
}

// The optional list tells null from []: nullopt is written as null, an engaged empty vector as [].
struct Inner {
  int64_t n = 0;
  std::optional<std::vector<std::string>> list;
  static const Fields<Inner>& JsonFields() {
    static const Fields<Inner> kFields("test.Inner", {{"n", &Inner::n}, {"list", &Inner::list}});
    return kFields;
  }
};

// Holds one member of each common kind, so that a single output shows how they all look side by
// side.
struct Outer {
  std::string s;
  bool b = false;
  double d = 0;
  std::vector<int> ints;
  std::map<std::string, int> m;
  std::optional<Inner> ptr;
  Inner inner;
  Time at;
  Any any;
  static const Fields<Outer>& JsonFields() {
    static const Fields<Outer> kFields("test.Outer", {{"s", &Outer::s},
                                                      {"b", &Outer::b},
                                                      {"d", &Outer::d},
                                                      {"ints", &Outer::ints},
                                                      {"m", &Outer::m},
                                                      {"ptr", &Outer::ptr},
                                                      {"inner", &Outer::inner},
                                                      {"at", &Outer::at},
                                                      {"any", &Outer::any}});
    return kFields;
  }
};

TEST(JsonEncode, RecordsInDeclaredOrder) {
  Outer o;
  // With nothing set, a plain vector or map gives [] or {}, while an empty optional or Any gives
  // null. The zero Time is the first second of year 1.
  EXPECT_EQ(Marshal(o, true), R"({"s":"","b":false,"d":0,"ints":[],"m":{},"ptr":null,"inner":{"n":0,"list":null},)"
                              R"("at":"0001-01-01T00:00:00Z","any":null})");

  o.s = "<x>";
  o.d = 2.5;
  o.ints = {3, 1};
  // Map keys come out in byte order, so "<" (0x3C) precedes "a" (0x61) whatever the order here.
  o.m = {{"b", 2}, {"a", 1}, {"<", 0}};
  o.ptr = Inner{7, std::vector<std::string>{}};
  o.inner.list = std::vector<std::string>{"x"};
  // Seconds, nanoseconds and offset from UTC in seconds. 1700000000 is 22:13:20 UTC, which the
  // offset of 3600 shows as 23:13:20+01:00; the fraction loses its trailing zeros and becomes .12.
  o.at = Time{1700000000, 120000000, 3600};
  // The keys of an Any are written sorted too, so z moves to the end, and 1e21 comes back as
  // 1e+21.
  o.any = FromTree(nlohmann::json::parse(R"({"z":1,"a":[1.5,"s",null,true],"big":1e21})"));
  EXPECT_EQ(Marshal(o, false),
            R"({"s":"<x>","b":false,"d":2.5,"ints":[3,1],"m":{"<":0,"a":1,"b":2},"ptr":{"n":7,"list":[]},)"
            R"("inner":{"n":0,"list":["x"]},"at":"2023-11-14T23:13:20.12+01:00",)"
            R"("any":{"a":[1.5,"s",null,true],"big":1e+21,"z":1}})");
  // HTML escaping applies to keys as well as values.
  EXPECT_EQ(Marshal(o.m, true), R"({"\u003c":0,"a":1,"b":2})");
}

// One member of each kind under kOmitEmpty, to pin down which values count as empty.
struct Omit {
  std::string s;
  int i = 0;
  bool b = false;
  double d = 0;
  std::vector<int> v;
  std::map<std::string, int> m;
  std::optional<int> p;
  Any any;
  Inner rec;  // a struct is never empty
  Time at;    // nor is a time
  static const Fields<Omit>& JsonFields() {
    static const Fields<Omit> kFields("test.Omit", {{"s", &Omit::s, kOmitEmpty},
                                                    {"i", &Omit::i, kOmitEmpty},
                                                    {"b", &Omit::b, kOmitEmpty},
                                                    {"d", &Omit::d, kOmitEmpty},
                                                    {"v", &Omit::v, kOmitEmpty},
                                                    {"m", &Omit::m, kOmitEmpty},
                                                    {"p", &Omit::p, kOmitEmpty},
                                                    {"any", &Omit::any, kOmitEmpty},
                                                    {"rec", &Omit::rec, kOmitEmpty},
                                                    {"at", &Omit::at, kOmitEmpty}});
    return kFields;
  }
};

TEST(JsonEncode, OmitEmpty) {
  Omit o;
  // All but the record and the time drop out, although those two hold just zero values.
  EXPECT_EQ(Marshal(o, true), R"({"rec":{"n":0,"list":null},"at":"0001-01-01T00:00:00Z"})");
  o.s = "x";
  o.i = -1;
  o.b = true;
  o.d = 0.5;
  // Length decides, not content: a vector holding a single 0 is kept, as is the map below whose
  // one value is 0.
  o.v = {0};
  o.m = {{"k", 0}};
  o.p = 0;  // a pointer to zero is not empty
  // An Any holding the number 0 is kept, unlike the plain int i, which is dropped at 0; the unset
  // Any above was dropped.
  o.any = 0;
  EXPECT_EQ(Marshal(o, true), R"({"s":"x","i":-1,"b":true,"d":0.5,"v":[0],"m":{"k":0},"p":0,"any":0,)"
                              R"("rec":{"n":0,"list":null},"at":"0001-01-01T00:00:00Z"})");
}

// Nil-able slices and maps under omitempty: Go leaves out every one of
// length zero, nil or not.
struct OmitNilable {
  std::optional<std::vector<std::string>> list;
  std::optional<std::map<std::string, int>> map;
  std::optional<std::vector<int>> kept;  // no omitempty: null or []
  static const Fields<OmitNilable>& JsonFields() {
    static const Fields<OmitNilable> kFields("test.OmitNilable", {{"list", &OmitNilable::list, kOmitEmpty},
                                                                  {"map", &OmitNilable::map, kOmitEmpty},
                                                                  {"kept", &OmitNilable::kept}});
    return kFields;
  }
};

TEST(JsonEncode, OmitEmptyDropsZeroLengthNilableSlicesAndMaps) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"{}", R"({"kept":null})"},
      {R"({"list":null,"map":null,"kept":null})", R"({"kept":null})"},
      {R"({"list":[],"map":{},"kept":[]})", R"({"kept":[]})"},
      {R"({"list":[""],"map":{"a":0}})", R"({"list":[""],"map":{"a":0},"kept":null})"},
  };
  for (const auto& c : cases) {
    // Decoding sets up the states: a missing key or a null leaves the optional empty, while [] and
    // {} engage it with length zero. The first two are told apart from the third only by kept,
    // which writes null or [].
    OmitNilable o;
    ASSERT_TRUE(Unmarshal(c.in, o)) << c.in;
    EXPECT_EQ(Marshal(o, true), c.out) << c.in;
  }
}

struct Base {
  std::string id;
  std::string name;
  static const Fields<Base>& JsonFields() {
    static const Fields<Base> kFields("test.Base", {{"id", &Base::id}, {"name", &Base::name}});
    return kFields;
  }
};

// Shares the name id with Base but not the name extra, so embedding both gives one clash and one
// member that survives.
struct Other {
  std::string id;
  std::string extra;
  static const Fields<Other>& JsonFields() {
    static const Fields<Other> kFields("test.Other", {{"id", &Other::id}, {"extra", &Other::extra}});
    return kFields;
  }
};

// The empty name with kEmbedded lifts Base's members to this level, at the place where base is
// declared; that is why id is written first.
struct User {
  Base base;
  std::string name;  // outranks Base's name
  std::string mail;
  static const Fields<User>& JsonFields() {
    static const Fields<User> kFields("test.User",
                                      {{"", &User::base, kEmbedded}, {"name", &User::name}, {"mail", &User::mail}});
    return kFields;
  }
};

struct Both {
  Base base;
  Other other;  // its id collides with Base's at the same depth: both drop out
  static const Fields<Both>& JsonFields() {
    static const Fields<Both> kFields("test.Both", {{"", &Both::base, kEmbedded}, {"", &Both::other, kEmbedded}});
    return kFields;
  }
};

// Here id lies two levels down and the two names at different depths, so the rules must hold
// through more than one embedding.
struct Wrapper {
  User user;  // embedded twice over
  static const Fields<Wrapper>& JsonFields() {
    static const Fields<Wrapper> kFields("test.Wrapper", {{"", &Wrapper::user, kEmbedded}});
    return kFields;
  }
};

TEST(JsonEncode, EmbeddedRecordsFlattenWithGosRules) {
  User u{{"1", "base name"}, "outer name", "m@x"};
  EXPECT_EQ(Marshal(u, true), R"({"id":"1","name":"outer name","mail":"m@x"})");
  Both b{{"1", "n"}, {"2", "e"}};
  // The two ids are equally deep and neither wins, so neither is written and no error is raised;
  // name and extra have no rival and stay.
  EXPECT_EQ(Marshal(b, true), R"({"name":"n","extra":"e"})");
  EXPECT_EQ(Marshal(Wrapper{u}, true), R"({"id":"1","name":"outer name","mail":"m@x"})");

  User back;
  ASSERT_TRUE(Unmarshal(R"({"id":"9","name":"n","mail":"q"})", back));
  EXPECT_EQ(back.base.id, "9");
  // Decoding follows the same precedence: the text's name goes to the outer member, and the hidden
  // one in base is left untouched.
  EXPECT_EQ(back.base.name, "");
  EXPECT_EQ(back.name, "n");
}

// kString wraps a scalar's JSON text in a string; the optional d shows what happens to null under
// it.
struct Quoted {
  int64_t n = 0;
  std::string s;
  bool b = false;
  std::optional<double> d;
  static const Fields<Quoted>& JsonFields() {
    static const Fields<Quoted> kFields("test.Quoted", {{"n", &Quoted::n, kString},
                                                        {"s", &Quoted::s, kString},
                                                        {"b", &Quoted::b, kString},
                                                        {"d", &Quoted::d, kString}});
    return kFields;
  }
};

TEST(JsonEncode, StringOption) {
  Quoted q{5, "a<", true, std::nullopt};
  EXPECT_EQ(Marshal(q, true), R"({"n":"5","s":"\"a\\u003c\"","b":"true","d":null})");
  q.d = 1e21;
  // Without HTML escaping the inner text has no backslash to double, and the number keeps its
  // usual format inside the quotes.
  EXPECT_EQ(Marshal(q, false), R"({"n":"5","s":"\"a<\"","b":"true","d":"1e+21"})");
}

TEST(JsonEncode, TimesOutsideFourDigitYearsFail) {
  Time t;
  t.sec = 253402300800;  // 10000-01-01
  auto out = MarshalChecked(t, false);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Text(),
            "json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year outside of range [0,9999]");
  // One second earlier is the last moment of year 9999, which is still accepted.
  t.sec = 253402300799;
  EXPECT_EQ(Marshal(t, false), R"("9999-12-31T23:59:59Z")");
}

// Inside the array, -1 gets no comma and the 2 and the raw {} each get one. Closing the array
// returns to the object's own flag, already cleared by "a", so "b" is preceded by a comma.
TEST(JsonEncode, EncoderSeparatesMembers) {
  Encoder e(false);
  e.BeginObject();
  e.Key("a");
  e.BeginArray();
  e.Int(-1);
  e.Uint(2);
  e.Raw("{}");
  e.EndArray();
  e.Key("b");
  e.Null();
  e.EndObject();
  EXPECT_EQ(e.Out(), R"({"a":[-1,2,{}],"b":null})");
}

// MarshalIndent writes what Indent makes of the compact text.
TEST(JsonEncode, MarshalIndentIsIndentOfMarshal) {
  Outer o;
  // Compares the two routes on one value. The ASSERTs return from this lambda alone, so the calls
  // after a failed one still run.
  const auto same = [](const auto& v, std::string_view prefix, std::string_view indent) {
    auto direct = MarshalIndent(v, false, prefix, indent);
    auto compact = MarshalChecked(v, false);
    ASSERT_TRUE(direct && compact);
    auto indented = Indent(*compact, prefix, indent);
    ASSERT_TRUE(indented);
    EXPECT_EQ(*direct, *indented);
  };
  // The default record covers empty containers, which must stay on one line as [] or {}.
  same(o, "", "  ");
  o.ints = {3, 1};
  o.m = {{"b", 2}, {"a", 1}};
  o.ptr = Inner{7, std::vector<std::string>{}};
  o.inner.list = std::vector<std::string>{"x", "y"};
  // Empty and filled containers are nested in each other, so that a wrong depth at any closing
  // bracket shows.
  o.any = FromTree(nlohmann::json::parse(R"({"z":[[],{},[{"q":[1]}]],"a":{}})"));
  same(o, "", "  ");
  // A visible prefix and a tab make a missing prefix, or one swapped with the indent, show up in
  // the text.
  same(o, "> ", "\t");
  same(std::vector<Quoted>{Quoted{5, "a<", true, 1e21}, Quoted{}}, "", "  ");
  // An empty container at the top level has no lines to indent and must come out the same by both
  // routes.
  same(std::map<std::string, std::vector<int>>{}, "", "  ");
  same(Any(1.5), "", "  ");

  Encoder e(false, "", "  ");
  e.BeginArray();
  // Raw text is laid out again to fit its place: with one array open its closing brace gets two
  // spaces and "a" gets four.
  e.Raw(R"({"a":[1,{}]})");
  e.EndArray();
  EXPECT_EQ(e.Out(), "[\n  {\n    \"a\": [\n      1,\n      {}\n    ]\n  }\n]");
  Encoder bad(false, "", "  ");
  // Indenting has to parse the raw text, so an unfinished object is reported here; without
  // indentation Raw copies its input unread.
  bad.Raw("{");
  ASSERT_TRUE(bad.Failure());
  EXPECT_EQ(bad.Failure()->Text(), "unexpected end of JSON input");
}

}  // namespace
}  // namespace base::json
