/*
 * Pins down what the entry request bodies accept and the exact text they produce. Each test
 * decodes literal JSON and compares either the record marshalled back or the full error, whose
 * prefix tells which stage failed. DecodeError reduces a failed decode to its text, and kRequired
 * is the common tail of the missing identifier errors. The edge case tables also run each input
 * through the tree decoder of reference.h and demand the same outcome from both.
 */
#include "server/api/handler/entry.h"

#include <gtest/gtest.h>

#include "base/json/reference.h"

namespace server::api::handler {
namespace {

// A bare character array, so expectations put a std::string in front of it before joining the two
// with +.
const char kRequired[] = R"(required "dn", "entryUUID", "primaryID" or "uniqueID")";

// An empty result means that the text decoded; the value itself is dropped. Each call starts from
// a fresh T, so nothing carries over from one expectation to the next.
template <class T>
std::string DecodeError(const std::string& json) {
  T v;
  auto r = base::json::Unmarshal(json, v);
  return r ? "" : r.error().Text();
}

TEST(IDsRequest, DecodesValidatesAndWritesAllMembers) {
  IDsRequest req;
  // "DN" matches the member dn in spite of its case, "other" is ignored, and the DN comes back
  // lowered and without the space after its comma.
  ASSERT_TRUE(base::json::Unmarshal(R"({"DN":"UID=a, DC=x","other":1})", req));
  EXPECT_EQ(base::json::Marshal(req, true), R"({"dn":"uid=a,dc=x","entryUUID":"","primaryID":"","uniqueID":""})");
  // A DN of blanks counts as no identifier at all: it fails validation, not DN parsing.
  EXPECT_EQ(DecodeError<IDsRequest>(R"({"dn":"   "})"), std::string("failed to validate: ") + kRequired);
  EXPECT_EQ(DecodeError<IDsRequest>(R"({"dn":5})"), "failed to unmarshal ids request: dn should be a string");
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
  // rest of the message is left open here.
  EXPECT_EQ(DecodeError<IDsRequest>(R"({"dn":"nodn"})").rfind("failed to unmarshal ids request: ", 0), 0u);
}

TEST(EntryRequest, StrictLoweredAndTimed) {
  EntryRequest req;
  ASSERT_TRUE(
      base::json::Unmarshal(R"({"dn":"CN=g","attributes":{"CN":["g"],"Description":["d"]},"merge":true})", req));
  // Attribute names are lowered on decoding. Without an updatedAt in the text, the decoder fills
  // in a time of its own at offset zero.
  EXPECT_EQ(req.Attributes, (core::entry::Attribute{{"cn", {"g"}}, {"description", {"d"}}}));
  EXPECT_FALSE(req.UpdatedAt.IsZero());
  EXPECT_EQ(req.UpdatedAt.offset_seconds, 0);
  // The output is compared in two pieces, before and after updatedAt, because the filled-in time
  // has no fixed text to compare with.
  const std::string out = base::json::Marshal(req, true);
  EXPECT_EQ(out.substr(0, out.find("\"updatedAt\"")),
            R"({"dn":"cn=g","attributes":{"cn":["g"],"description":["d"]},"operationalAttributes":{"entryUUID":"",)"
            R"("createTimestamp":null,"modifyTimestamp":null},)");
  EXPECT_TRUE(out.ends_with(R"(,"force":false,"merge":true,"exclusion":false})")) << out;

  EntryRequest bare;
  // A time given in the text keeps its own offset and is not turned into UTC. Absent attributes
  // are written as an empty object, not as null.
  ASSERT_TRUE(base::json::Unmarshal(R"({"dn":"cn=g","updatedAt":"2020-01-02T03:04:05+09:00"})", bare));
  EXPECT_NE(base::json::Marshal(bare, true).find(R"("attributes":{})"), std::string::npos);
  EXPECT_EQ(base::FormatRFC3339(bare.UpdatedAt), "2020-01-02T03:04:05+09:00");

  EXPECT_EQ(DecodeError<EntryRequest>(R"({"dn":"cn=g","atributes":{}})"),
            R"(failed to unmarshal entry request: json: unknown field "atributes")");
  // Strictness reaches into nested objects too, and the message names just the inner member
  // "uuid", without its path.
  EXPECT_EQ(DecodeError<EntryRequest>(R"({"operationalAttributes":{"uuid":"x"}})"),
            R"(failed to unmarshal entry request: json: unknown field "uuid")");
  // The same text as an identifier part is accepted.
  EXPECT_EQ(DecodeError<IDsRequest>(R"({"dn":"cn=g","atributes":{}})"), "");

  // Decoded as a document of its own: type errors end it, the path starts
  // at the record, the members start from zero and a null is a zero body.
  EXPECT_EQ(DecodeError<EntryRequest>(R"({"force":"yes","merge":1})"),
            "failed to unmarshal entry request: json: cannot unmarshal string into Go struct field "
            "EntryRequest.force of type bool");
  // With no object to look into, the message names the record's type instead of a field.
  EXPECT_EQ(DecodeError<EntryRequest>(R"("cn=g")"),
            "failed to unmarshal entry request: json: cannot unmarshal string into Go value of type "
            "handler.EntryRequest");
  // Filled beforehand to show what a null resets. Force falls back to false, while requester,
  // which is no part of the decoded body, must survive.
  EntryRequest kept;
  kept.Force = true;
  kept.requester = "admin";
  ASSERT_TRUE(base::json::Unmarshal("null", kept));
  EXPECT_FALSE(kept.Force);
  EXPECT_FALSE(kept.UpdatedAt.IsZero());
  EXPECT_EQ(kept.requester, "admin");
  // The same null that makes a valid entry request fails here, because an identifier part must
  // name an entry.
  EXPECT_EQ(DecodeError<IDsRequest>("null"), std::string("failed to validate: ") + kRequired);
  // Both members have the wrong type; the dn error wins and has a wording of its own. With only
  // uniqueID wrong, the general type error appears and names IDsParameter, not IDsRequest, as the
  // owner.
  EXPECT_EQ(DecodeError<IDsRequest>(R"({"dn":5,"uniqueID":1})"),
            "failed to unmarshal ids request: dn should be a string");
  EXPECT_EQ(DecodeError<IDsRequest>(R"({"uniqueID":1})"),
            "failed to unmarshal ids request: json: cannot unmarshal number into Go struct field "
            "IDsParameter.uniqueID of type string");
}

TEST(ExclusionAndPassword, TwoPassDecoding) {
  ExclusionRequest ex;
  // Exclusion has three states: absent is written as null, which differs from an explicit false.
  ASSERT_TRUE(base::json::Unmarshal(R"({"uniqueID":"u1"})", ex));
  EXPECT_EQ(base::json::Marshal(ex, true),
            R"({"dn":"","entryUUID":"","primaryID":"","uniqueID":"u1","exclusion":null})");
  ASSERT_TRUE(base::json::Unmarshal(R"({"uniqueID":"u1","exclusion":false})", ex));
  EXPECT_EQ(ex.Exclusion, std::optional<bool>(false));
  // The identifiers are decoded before the exclusion, so a valid exclusion does not hide their
  // absence. Both stages leave their prefix, the outer one first.
  EXPECT_EQ(DecodeError<ExclusionRequest>(R"({"exclusion":true})"),
            std::string("failed to unmarshal ids: failed to validate: ") + kRequired);
  EXPECT_EQ(
      DecodeError<ExclusionRequest>(R"({"primaryID":"p","exclusion":"yes"})").rfind("failed to unmarshal alias: ", 0),
      0u);

  PasswordRequest pw;
  ASSERT_TRUE(base::json::Unmarshal(R"({"primaryID":"p","password":"s3cret"})", pw));
  // The decoded secret gives back its plain text, and the marshalled body below carries it
  // unmasked.
  EXPECT_EQ(pw.Password.String(), "s3cret");
  EXPECT_FALSE(pw.UpdatedAt.IsZero());
  const std::string out = base::json::Marshal(pw, true);
  EXPECT_EQ(out.rfind(R"({"dn":"","entryUUID":"","primaryID":"p","uniqueID":"","password":"s3cret","updatedAt":")", 0),
            0u)
      << out;
}

// The two-document and quoting requests at their edges: null, member names
// in other cases, duplicates; read from the text and from a parsed tree
// alike.
TEST(ExclusionPasswordAlias, Edges) {
  // Validation of the identifier part fails inside the first pass, hence the two prefixes before
  // the shared tail.
  const std::string required = std::string("failed to unmarshal ids: failed to validate: ") + kRequired;
  struct Case {
    std::string json;
    std::string want;  // the request written back, or the error
  };
  // A later duplicate wins even when it is null: true followed by null ends as null. In the fourth
  // row exclusion is wrong and comes first in the text, yet dn is reported, since the identifier
  // pass runs before the other one.
  const Case exclusions[] = {
      {"null", required},
      {R"({"UNIQUEID":"u","EXCLUSION":true})",
       R"({"dn":"","entryUUID":"","primaryID":"","uniqueID":"u","exclusion":true})"},
      {R"({"uniqueID":"u","exclusion":true,"exclusion":null})",
       R"({"dn":"","entryUUID":"","primaryID":"","uniqueID":"u","exclusion":null})"},
      {R"({"uniqueID":"u","exclusion":1,"dn":2})",
       "failed to unmarshal ids: failed to unmarshal ids request: dn should be a string"},
      {R"({"uniqueID":"u","exclusion":1})",
       "failed to unmarshal alias: json: cannot unmarshal number into Go struct field ExclusionRequest.exclusion of "
       "type bool"},
  };
  // A given updatedAt is written back unchanged. The type error names config.Secret, the member's
  // type, and a bad time reports the text with its JSON quotes still on.
  const Case passwords[] = {
      {R"({"uniqueID":"u","Password":"p","updatedAt":"2024-01-02T03:04:05Z"})",
       R"({"dn":"","entryUUID":"","primaryID":"","uniqueID":"u","password":"p","updatedAt":"2024-01-02T03:04:05Z"})"},
      {R"({"uniqueID":"u","password":7})",
       "failed to unmarshal alias: json: cannot unmarshal number into Go struct field PasswordRequest.password of "
       "type config.Secret"},
      {R"({"uniqueID":"u","updatedAt":"x"})",
       R"(failed to unmarshal alias: parsing time "\"x\"" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "x\"" as "2006")"},
  };
  // Alias requests have no required member, so null yields two empty strings. The attribute name
  // is lowered but the value is not, the last duplicate wins, and a failure quotes the input
  // instead of naming the member.
  const Case aliases[] = {
      {"null", R"({"aliasAttribute":"","aliasValue":""})"},
      {R"({"ALIASATTRIBUTE":"CN","aliasvalue":"v","aliasValue":"w"})", R"({"aliasAttribute":"cn","aliasValue":"w"})"},
      {R"({"aliasValue":"v","aliasAttribute":["a"]})",
       R"(failed to unmarshal alias request: {"aliasValue":"v","aliasAttribute":["a"]})"},
  };
  // Takes the request by value and copies it, so both decoders start from the same state. When
  // they disagree, the result holds both texts and cannot equal the expected one, which makes the
  // failure show each side.
  auto both = [](const std::string& json, auto v) {
    auto tree = v;
    auto r = base::json::Unmarshal(json, v);
    auto t = base::json::reference::TreeUnmarshal(json, tree);
    const std::string got = r ? base::json::Marshal(v, true) : r.error().Text();
    const std::string from_tree = t ? base::json::Marshal(tree, true) : t.error().Text();
    return got == from_tree ? got : got + " | tree: " + from_tree;
  };
  for (const auto& c : exclusions) EXPECT_EQ(both(c.json, ExclusionRequest{}), c.want) << c.json;
  for (const auto& c : passwords) EXPECT_EQ(both(c.json, PasswordRequest{}), c.want) << c.json;
  for (const auto& c : aliases) EXPECT_EQ(both(c.json, AliasRequest{}), c.want) << c.json;
  // A null leaves the format empty, so nothing follows the colon. It does not select a default.
  EXPECT_EQ(DecodeError<ResponseFormat>("null"), R"(format should be "json" or "csv": )");
  EXPECT_EQ(DecodeError<ResponseFormat>(R"("\u0063sv")"), "");
}

TEST(MemberAndAlias, PartsAndNames) {
  MemberRequest m;
  // A part that is absent passes and is written with empty identifiers, but a part that is present
  // as {} is validated and fails, as the next expectation shows.
  ASSERT_TRUE(base::json::Unmarshal(R"({"group":{"dn":"cn=g"}})", m));
  EXPECT_EQ(base::json::Marshal(m, true), R"({"group":{"dn":"cn=g","entryUUID":"","primaryID":"","uniqueID":""},)"
                                          R"("member":{"dn":"","entryUUID":"","primaryID":"","uniqueID":""}})");
  EXPECT_EQ(DecodeError<MemberRequest>(R"({"group":{},"member":{"dn":"uid=a"}})"),
            std::string("failed to validate: ") + kRequired);

  AliasRequest a;
  ASSERT_TRUE(base::json::Unmarshal(R"({"aliasAttribute":"objectGUID","aliasValue":"V"})", a));
  EXPECT_EQ(a.AliasAttribute, "objectguid");
  EXPECT_EQ(a.AliasValue, "V");
  // The error quotes the input as it was written: whitespace around the document is cut, while
  // inner spaces, line breaks, escapes and the form of a number such as 1.0 stay.
  for (const auto& [json, quoted] : std::vector<std::pair<std::string, std::string>>{
           {R"({"aliasValue":5})", R"({"aliasValue":5})"},
           {R"({"aliasAttribute": 5})", R"({"aliasAttribute": 5})"},
           {"\t{ \"aliasValue\" :\n [ ] }  ", "{ \"aliasValue\" :\n [ ] }"},
           {R"({"aliasValue":"\u00e9", "aliasAttribute": 1.0})", R"({"aliasValue":"\u00e9", "aliasAttribute": 1.0})"},
           {"[1,  2]", "[1,  2]"}}) {
    EXPECT_EQ(DecodeError<AliasRequest>(json), "failed to unmarshal alias request: " + quoted) << json;
  }
}

TEST(ListParameters, SkipLimitFormat) {
  // Zero, negative numbers and null give the default of 10, and anything above 500 is cut to 500.
  // Fractions, exponents and quoted numbers are refused even where they stand for a whole number,
  // as 1e2 does.
  const struct {
    std::string json;
    int64_t want;
    std::string err;
  } limits[] = {{"0", 10, ""},
                {"-3", 10, ""},
                {"null", 10, ""},
                {"501", 500, ""},
                {"77", 77, ""},
                {"1.5", 0, "failed to unmarshal limit: 1.5"},
                {"1.50", 0, "failed to unmarshal limit: 1.50"},
                {"1e2", 0, "failed to unmarshal limit: 1e2"},
                {" [1,  2] ", 0, "failed to unmarshal limit: [1,  2]"},
                {"\"\\u0037\"", 0, "failed to unmarshal limit: \"\\u0037\""},
                {"\"7\"", 0, "failed to unmarshal limit: \"7\""}};
  for (const auto& c : limits) {
    LimitParameter l;
    auto r = base::json::Unmarshal(c.json, l);
    EXPECT_EQ(r ? "" : r.error().Text(), c.err) << c.json;
    // The value is checked after a success only, so the 0 in the failing rows is a filler.
    if (r) {
      EXPECT_EQ(l.value, c.want) << c.json;
    }
  }
  SkipParameter s;
  ASSERT_TRUE(base::json::Unmarshal("-4", s));
  // A negative skip is raised to 0 instead of being refused.
  EXPECT_EQ(s.value, 0);
  ASSERT_TRUE(base::json::Unmarshal("null", s));
  EXPECT_EQ(DecodeError<SkipParameter>("[1]"), "failed to unmarshal skip: [1]");
  EXPECT_EQ(DecodeError<SkipParameter>("{ \"n\": 1 }"), "failed to unmarshal skip: { \"n\": 1 }");

  EXPECT_EQ(DecodeError<ResponseFormat>(R"("csv")"), "");
  EXPECT_EQ(DecodeError<ResponseFormat>(R"("xml")"), R"(format should be "json" or "csv": xml)");
  // A value that is no string fails before the format names are compared, so the message lacks
  // their list.
  EXPECT_EQ(DecodeError<ResponseFormat>("1"), "should be a string");
}

TEST(MakeIDsParameter, ParsesAndValidates) {
  core::entry::IDs ids;
  ids.Type = core::entry::kUser;
  // Type alone does not name an entry, so validation still fails.
  auto empty = MakeIDsParameter(ids);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), std::string("failed to validate: ") + kRequired);
  // Without an equals sign this is no DN, and the failure gets the prefix of DN parsing, not that
  // of validation.
  ids.DN = "bad";
  auto bad = MakeIDsParameter(ids);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text().rfind("failed to make dn parameter: ", 0), 0u);
  ids.DN = "UID=a";
  auto ok = MakeIDsParameter(ids);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->DN.String(), "uid=a");
  // The map holds the normalised DN, not the text that was passed in.
  EXPECT_EQ(ok->ToIDsMap().at("dn"), "uid=a");
}

}  // namespace
}  // namespace server::api::handler
