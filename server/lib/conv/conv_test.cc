/*
 * Checks how joined errors print and split, and how a JSON body is tried against a record's fields
 * one key at a time. Rec supplies the keyed field table, FieldErrors gives an error for each key
 * whose value has the wrong type, and FieldErrorsOr falls back to a given error when there are
 * none. Expected texts are compared in full, so wording and quoting count as behaviour.
 */
#include "server/lib/conv/conv.h"

#include <gtest/gtest.h>

namespace server::lib::conv {
namespace {

// One integer, one string and one list, so a single body can hold two mismatches and a match.
struct Rec {
  int64_t port = 0;
  std::string name;
  std::vector<std::string> list;
  static const base::json::Fields<Rec>& JsonFields() {
    static const base::json::Fields<Rec> kFields(
        "conv.Rec", {Keyed("port", &Rec::port), Keyed("name", &Rec::name), Keyed("list", &Rec::list)});
    return kFields;
  }
};

TEST(ConvTest, JoinedErrorsReadOneMemberPerLineAndFlatten) {
  EXPECT_FALSE(Join({}));
  auto inner = Join({base::Error("a"), base::Error("b")});
  ASSERT_TRUE(inner);
  // inner already holds a and b; joining it with c must give three lines and, once flattened,
  // three errors in order.
  auto outer = Join({*inner, base::Error("c")});
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->Text(), "a\nb\nc");
  auto flat = Flatten({*outer});
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[2].Text(), "c");
  // A wrapped joined error stays one error.
  EXPECT_EQ(Unwrap(base::Wrap("x", *inner)).size(), 1u);
}

TEST(ConvTest, FieldErrorsTryEveryKeyOnItsOwn) {
  // PORT still reaches port, so keys match without regard to case. list fits and other has no
  // member, which leaves two errors, in field order.
  auto node = base::json::Parse(R"({"PORT":"80","name":1,"list":["a"],"other":true})");
  ASSERT_TRUE(node);
  auto errs = FieldErrors<Rec>(*node);
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_EQ(errs[0].Text(),
            "Unmarshal type error: field=port, message=cannot unmarshal string into Go struct field .port of type int");
  const auto* fe = errs[1].As<UnmarshalTypeWithFieldError>();
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Field, "name");
  EXPECT_EQ(fe->Message, "cannot unmarshal number into Go struct field .name of type string");
  EXPECT_EQ(fe->Cause.Text(), fe->Message);

  // A body that is not an object fails every keyed member; null none.
  auto not_object = base::json::Parse("[1]");
  EXPECT_EQ(
      FieldErrorsOr<Rec>(*not_object, base::Error("plain")).Text(),
      "Unmarshal type error: field=port, message=cannot unmarshal array into Go value of type struct { Port int "
      "\"json:\\\"port\\\"\" }\n"
      "Unmarshal type error: field=name, message=cannot unmarshal array into Go value of type struct { Name string "
      "\"json:\\\"name\\\"\" }\n"
      "Unmarshal type error: field=list, message=cannot unmarshal array into Go value of type struct { List "
      "[]string \"json:\\\"list\\\"\" }");
  auto null = base::json::Parse("null");
  EXPECT_EQ(FieldErrorsOr<Rec>(*null, base::Error("plain")).Text(), "plain");
}

}  // namespace
}  // namespace server::lib::conv
