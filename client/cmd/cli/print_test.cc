#include "client/cmd/cli/print.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "server/core/entry/entry.h"

namespace client::cmd::cli {
namespace {

// Counts what reaches the stream and in how many writes.
class CountingBuf : public std::stringbuf {
 public:
  int writes = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    ++writes;
    return std::stringbuf::xsputn(s, n);
  }
};

template <class T>
std::string Whole(const T& value) {
  std::ostringstream out;
  PrintWhole(value, out);
  return out.str();
}

template <class T>
std::string Printed(const T& value) {
  std::ostringstream out;
  prettyPrint(value, out);
  return out.str();
}

// A list printed element by element reads exactly as the whole value
// indented at once.
TEST(PrintValue, ListsReadAsTheWholeValueIndented) {
  using Values = std::vector<std::map<std::string, std::vector<int>>>;
  const Values maps[] = {
      {},
      {{}},
      {{{"a", {}}, {"b", {1, 2}}}, {}, {{"c", {3}}}},
  };
  for (const auto& v : maps) EXPECT_EQ(Printed(v), Whole(v));

  EXPECT_EQ(Printed(std::vector<std::string>{"x", "\u00e9<"}), "[\n  \"x\",\n  \"\u00e9<\"\n]\n\n");
  EXPECT_EQ(Printed(std::optional<std::vector<int>>()), "null\n\n");
  EXPECT_EQ(Printed(std::optional<std::vector<int>>(std::vector<int>{})), "[]\n\n");
  EXPECT_EQ(Printed(std::optional<std::vector<int>>(std::vector<int>{7})), "[\n  7\n]\n\n");

  auto ou = std::make_shared<server::core::entry::OrganizationalUnit>();
  ou->DN = "ou=x";
  ou->Attributes = server::core::entry::Attribute{{"ou", {"x"}}, {"description", {}}};
  std::vector<std::shared_ptr<server::core::entry::Entitier>> entries{ou, nullptr, ou};
  EXPECT_EQ(Printed(entries), Whole(entries));
}

// A list longer than the buffer reaches the stream in several writes, with
// the same text.
TEST(PrintValue, LongListsReachTheStreamInPieces) {
  std::vector<std::string> long_list(3 * kPrintBufferBytes / 100, std::string(90, 'v'));
  CountingBuf buf;
  std::ostream out(&buf);
  PrintValue(long_list, out);
  EXPECT_GE(buf.writes, 3);
  EXPECT_EQ(buf.str(), Whole(long_list));
}

}  // namespace
}  // namespace client::cmd::cli
