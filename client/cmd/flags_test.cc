/*
 * Tests the typed flags through a real FlagSet, so that the expected texts include the parser's
 * own wording around each flag's error. ParseFlag reduces one parse to a single line, and the
 * tests then look at the value the flag kept.
 */
#include "client/cmd/flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/flag/flag.h"

namespace client::cmd {
namespace {

// Parses `-name text` with the value registered under `name`; the parser's
// message, or "" on success.
template <class V>
std::string ParseFlag(V& value, const std::string& text) {
  base::flag::FlagSet f("test");
  std::ostringstream out;
  f.SetOutput(out);
  // An empty usage function keeps the usage text out of the captured output.
  f.SetUsage([] {});
  f.Var(&value, "v", "usage");
  auto r = f.Parse({"-v", text});
  if (r) return "";
  // Only the first line is compared, so whatever the parser writes after its message does not
  // matter.
  std::string line = out.str();
  return line.substr(0, line.find('\n'));
}

TEST(CSVOperationFlag, AcceptsTheFourOperationsOnly) {
  CSVOperationFlag op;
  EXPECT_EQ(ParseFlag(op, "attributesUpdate"), "");
  EXPECT_EQ(op.String(), "attributesUpdate");
  EXPECT_EQ(ParseFlag(op, "Add"), R"(invalid value "Add" for flag -v: unsupported operation: Add)");
  // The refused "Add" must leave the value of the earlier successful parse untouched.
  EXPECT_EQ(op.String(), "attributesUpdate");
  // The text is quoted as it is: a quote inside breaks the JSON.
  EXPECT_EQ(ParseFlag(op, "a\"b"), R"(invalid value "a\"b" for flag -v: invalid character 'b' after top-level value)");
}

TEST(EntryTypeFlag, AcceptsUserGroupAndOu) {
  EntryTypeFlag t;
  for (const char* ok : {"user", "group", "ou"}) {
    EXPECT_EQ(ParseFlag(t, ok), "") << ok;
    EXPECT_EQ(t.String(), ok);
  }
  EXPECT_EQ(ParseFlag(t, "User"), R"(invalid value "User" for flag -v: invalid entry type: User)");
}

TEST(FormatFlag, ReadsCsvWhenUnset) {
  FormatFlag f;
  EXPECT_EQ(f.String(), "csv");
  EXPECT_EQ(ParseFlag(f, "json"), "");
  EXPECT_EQ(f.Format().value, "json");
  EXPECT_EQ(ParseFlag(f, "xml"), R"(invalid value "xml" for flag -v: format should be "json" or "csv": xml)");
  // A refused format keeps json; it does not fall back to the csv that an unset flag gives.
  EXPECT_EQ(f.Format().value, "json");
}

TEST(PathFlag, RefusesAMissingFile) {
  PathFlag p;
  EXPECT_EQ(ParseFlag(p, "/nonexistent/x.csv"),
            R"(invalid value "/nonexistent/x.csv" for flag -v: stat /nonexistent/x.csv: no such file or directory)");
  // The path is normalised before it is kept: /tmp/../tmp becomes /tmp, whose directory is the
  // root.
  EXPECT_EQ(ParseFlag(p, "/tmp/../tmp"), "");
  EXPECT_EQ(p.String(), "abs: /tmp, dir: /");
}

}  // namespace
}  // namespace client::cmd
