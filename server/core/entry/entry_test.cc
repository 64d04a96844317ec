/*
 * Exercises the entry types, identifier sets, attributes and records, mostly by decoding JSON,
 * changing the value and comparing what is written back. Expected error texts and JSON are
 * compared in full, so a change to a message, a member name or the member order shows up here.
 * Several tests reuse one object from step to step, and their later expectations depend on the
 * earlier calls.
 */
#include "server/core/entry/entry.h"

#include <gtest/gtest.h>

#include "server/core/entry/ids.h"
#include "server/core/member/entity.h"

namespace server::core::entry {
namespace {

// Matching is case-sensitive, so "User" is refused. Null reaches the check as the empty text,
// which is why its message ends right after the colon.
TEST(Type, DecodesTheFourTypesOnly) {
  const struct {
    std::string json;
    std::string err;  // empty: accepted
  } cases[] = {
      {R"({"type":"credentials"})", ""},
      {R"({"type":"ou"})", ""},
      {R"({"type":"User"})", "type should be \"user\" or \"group\" or \"ou\": User"},
      {R"({"type":1})", "type should be a string"},
      {R"({"type":null})", "type should be \"user\" or \"group\" or \"ou\": "},
  };
  for (const auto& c : cases) {
    IDs ids;
    auto r = base::json::Unmarshal(c.json, ids);
    EXPECT_EQ(r ? "" : r.error().Text(), c.err) << c.json;
  }
}

TEST(IDs, EmptinessTextAndMap) {
  IDs ids;
  ASSERT_TRUE(base::json::Unmarshal(R"({"type":"user","id":"k","dn":""})", ids));
  EXPECT_TRUE(ids.IsEmpty());  // the store key is never read
  ids.PrimaryID = "p";
  EXPECT_FALSE(ids.IsEmpty());
  // The key now appears in String() but still not in the JSON compared below.
  ids.ID = "k";
  EXPECT_EQ(ids.String(), "(user) id:k, dn:, entryUUID:, primaryID:p, uniqueID:");
  EXPECT_EQ(ids.ToMap().at("primaryID"), "p");
  EXPECT_EQ(base::json::Marshal(ids, false), R"({"type":"user","dn":"","entryUUID":"","primaryID":"p","uniqueID":""})");
}

TEST(Attribute, OperationsFoldNames) {
  Attribute a;
  a.Set("CN", {"x"});
  EXPECT_EQ(a.Get("cN").first, std::vector<std::string>{"x"});
  a.Delete("Cn");
  // Deleting a name that is not there does nothing.
  a.Delete("absent");
  EXPECT_FALSE(a.Get("cn").second);

  Attribute decoded;
  ASSERT_TRUE(base::json::Unmarshal(R"({"SN":["y"]})", decoded));
  EXPECT_FALSE(decoded.Get("SN").second);  // stored as it came, looked up lower-cased

  Attribute recv{{"cn", {"a"}}, {"sn", {"b"}}};
  Attribute arg{{"CN", {"c"}}};
  // The result takes the argument's value under the lower-cased name and keeps "sn" from the
  // receiver. The two checks after it show that neither operand was changed.
  Attribute merged = recv.AddOrReplace(arg);
  EXPECT_EQ(merged, (Attribute{{"cn", {"c"}}, {"sn", {"b"}}}));
  EXPECT_EQ(recv.Get("cn").first, std::vector<std::string>{"a"});
  EXPECT_EQ(arg.All().front().first, "CN");

  // Names stay sorted and unique whatever order they are set in.
  Attribute many;
  // "B" folds to "b" and replaces "2" with "4", so four calls leave three names.
  for (auto [name, value] : {std::pair{"b", "2"}, {"A", "1"}, {"c", "3"}, {"B", "4"}}) many.Set(name, {value});
  EXPECT_EQ(base::json::Marshal(many, false), R"({"a":["1"],"b":["4"],"c":["3"]})");
  // Of two equal names in a braced list the first wins, unlike in decoded JSON, where the later
  // one does.
  EXPECT_EQ(base::json::Marshal(Attribute{{"a", {"1"}}, {"a", {"2"}}}, false), R"({"a":["1"]})");
  // In byte order the names are "CN", "Cn", "cn". The value kept, "2", belongs to the last in that
  // order, not to the last one listed.
  EXPECT_EQ(base::json::Marshal(Attribute{{"CN", {"1"}}, {"cn", {"2"}}, {"Cn", {"3"}}}.Lowered(), false),
            R"({"cn":["2"]})");
}

// The one-pass reader and the tree decoder give the same attributes:
// added to what was there, sorted by name, a later duplicate winning, null
// emptying them; type errors name the attribute type as Go does.
TEST(Attribute, DecodesTheSameFromTextAndTree) {
  const struct {
    std::string json;
    std::string attributes;  // as written after decoding
    std::string err;         // empty: accepted
  } cases[] = {
      {R"({"attributes":{"cn":["a","b"],"CN":[],"x":null}})", R"({"CN":[],"cn":["a","b"],"old":["v"],"x":[]})", ""},
      {R"({"attributes":{"z":["1"],"old":["2"],"a":["3"],"z":["4"]}})", R"({"a":["3"],"old":["2"],"z":["4"]})", ""},
      {R"({"attributes":null})", "null", ""},
      {R"({"attributes":5})", R"({"old":["v"]})",
       "json: cannot unmarshal number into Go struct field User.attributes of type entry.Attribute"},
      {R"({"attributes":["cn"]})", R"({"old":["v"]})",
       "json: cannot unmarshal array into Go struct field User.attributes of type entry.Attribute"},
      {R"({"attributes":{"b":"a","a":["x"]}})", R"({"a":["x"],"b":[],"old":["v"]})",
       "json: cannot unmarshal string into Go struct field User.attributes of type []string"},
  };
  // Both records start with "old", which shows whether decoding adds to the attributes or empties
  // them. In the last case "a" is still read after the type error on "b", and "b" stays with an
  // empty list.
  for (const auto& c : cases) {
    User read;
    read.Attributes = Attribute{{"old", {"v"}}};
    User tree = read;
    auto r = base::json::Unmarshal(c.json, read);
    EXPECT_EQ(r ? "" : r.error().Text(), c.err) << c.json;
    // The error cases are valid JSON of the wrong type, so parsing to a tree has to succeed for
    // all of them; the error may only come from Decode.
    auto node = base::json::Parse(c.json);
    ASSERT_TRUE(node) << c.json;
    auto t = base::json::Decode(*node, tree);
    EXPECT_EQ(t ? "" : t.error().Text(), c.err) << c.json;
    EXPECT_EQ(base::json::Marshal(read.Attributes, false), c.attributes) << c.json;
    EXPECT_EQ(base::json::Marshal(tree.Attributes, false), c.attributes) << c.json;
  }
}

// The smallest record GetMemberID accepts: its template needs just these two members.
struct LDAP {
  std::string GroupMemberAttribute;
  std::string UserUniqueAttribute;
};

TEST(User, UniqueAndMemberIDs) {
  User u;
  u.DN = "uid=u1,dc=example";
  u.Attributes = Attribute{{"uid", {"u1", "u2"}}, {"empty", {}}};
  // The lookup lower-cases "UID" and returns the first of the two values.
  EXPECT_EQ(u.GetUniqueID("UID"), "u1");
  EXPECT_EQ(u.GetUniqueID("empty"), "");
  EXPECT_EQ(u.GetUniqueID("absent"), "");
  // The group attribute is compared lower-cased, so "MEMBERUID" selects the uid value, while
  // "member" falls through to the DN.
  EXPECT_EQ(u.GetMemberID(LDAP{"MEMBERUID", "uid"}), "u1");
  EXPECT_EQ(u.GetMemberID(LDAP{"member", "uid"}), "uid=u1,dc=example");

  // A member entity follows the same rule, here with its identifiers set directly and no
  // attributes.
  member::Entity m;
  m.Member.DN = "uid=u1";
  m.Member.UniqueID = "u1";
  EXPECT_EQ(m.GetMemberID(LDAP{"memberuid", "uid"}), "u1");
  EXPECT_EQ(m.GetMemberID(LDAP{"uniqueMember", "uid"}), "uid=u1");
}

// The key is set so that a leak would show in the output. An unset optional is written as null,
// but a default base::Time as the first instant of year 1.
TEST(User, JsonFormKeepsBaseFirstAndNeverWritesTheKey) {
  User u;
  u.ID = "secret-key";
  u.DN = "uid=a";
  u.PrimaryID = "p";
  EXPECT_EQ(base::json::Marshal(u, false),
            R"({"dn":"uid=a","attributes":null,"operationalAttributes":{"entryUUID":"","createTimestamp":null,)"
            R"("modifyTimestamp":null},"updatedAt":"0001-01-01T00:00:00Z","exclusion":false,"primaryID":"p",)"
            R"("passwordUpdatedAt":null})");

  OrganizationalUnit ou;
  ASSERT_TRUE(base::json::Unmarshal(
      R"({"dn":"ou=x","attributes":{"ou":["x"]},"updatedAt":"2024-05-06T07:08:09.5+09:00","exclusion":true})", ou));
  EXPECT_TRUE(ou.Exclusion);
  // Through the interface pointer the list codec calls the virtual EncodeJSON, so the element is
  // written with the unit's own members; the fraction and offset of updatedAt survive the round
  // trip.
  std::shared_ptr<Entitier> e = std::make_shared<OrganizationalUnit>(ou);
  EXPECT_EQ(e->GetDN(), "ou=x");
  EXPECT_EQ(base::json::Marshal(std::vector<std::shared_ptr<Entitier>>{e}, false),
            R"([{"dn":"ou=x","attributes":{"ou":["x"]},"operationalAttributes":{"entryUUID":"",)"
            R"("createTimestamp":null,"modifyTimestamp":null},"updatedAt":"2024-05-06T07:08:09.5+09:00",)"
            R"("exclusion":true}])");
}

TEST(OperationalAttribute, SetImportsDirectoryAttributes) {
  OperationalAttribute o;
  EXPECT_TRUE(o.IsZero());
  o.Set("objectGUID", "g-1", {});
  EXPECT_EQ(o.EntryUUID, "g-1");
  o.Set("entryUUID", 42, {});  // not a text: ignored
  EXPECT_EQ(o.EntryUUID, "g-1");

  // The value is rewritten to "2024-01-02T03:04:05.0Z" before parsing; the zero fraction is gone
  // when it is formatted again.
  o.Set("whenCreated", "20240102030405.0Z", {{"layout", "20060102150405.0Z"}});
  ASSERT_TRUE(o.CreateTimestamp);
  EXPECT_EQ(base::FormatRFC3339(*o.CreateTimestamp), "2024-01-02T03:04:05Z");
  o.Set("modifyTimestamp", "20240102030405+0900", {{"layout", "20060102150405Z0700"}});
  ASSERT_TRUE(o.ModifyTimestamp);
  EXPECT_EQ(base::FormatRFC3339(*o.ModifyTimestamp), "2024-01-02T03:04:05+09:00");

  // The next four calls each stop for a different reason: a failed parse, an empty text, a value
  // that is no text, and an unknown name. None may touch a field.
  const auto before = o;
  o.Set("createTimestamp", "not a time", {});  // logged, unchanged
  o.Set("createTimestamp", "", {});
  o.Set("createTimestamp", 5, {});
  o.Set("cn", "x", {});
  EXPECT_EQ(o, before);
  o.Set("createTimestamp", "2020-01-01T00:00:00Z", {{"layout", 7}});  // a non-text layout: RFC 3339
  EXPECT_EQ(base::FormatRFC3339(*o.CreateTimestamp), "2020-01-01T00:00:00Z");
  EXPECT_FALSE(o.IsZero());
}

}  // namespace
}  // namespace server::core::entry
