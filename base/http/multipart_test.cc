/*
 * Checks the exact bytes of a form, the boundary rules, and how a streamed form ends. The first
 * two tests write into a string through StringWriter. The last reads MultipartStreamBody through
 * its pipe and compares both the bytes received and the way reading stopped.
 */
#include "base/http/multipart.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace base::http {
namespace {

struct StringWriter : Writer {
  std::string out;
  Result<void> Write(std::string_view d) override {
    out += d;
    return {};
  }
};

TEST(MultipartTest, WritesGoWireForm) {
  StringWriter sink;
  MultipartWriter w(sink);
  ASSERT_TRUE(w.SetBoundary("B"));
  ASSERT_TRUE(w.WriteField("operation", "create"));
  // The name is a"b\c.csv; the quote and the backslash must each arrive with a backslash in front.
  auto f = w.CreateFormFile("file", "a\"b\\c.csv");
  ASSERT_TRUE(f);
  ASSERT_TRUE((*f)->Write("x,"));
  auto rest = BytesBody("y\n")();
  ASSERT_TRUE(rest);
  // Content given as a string and content pulled from a reader must join up in one part: "x," and
  // "y\n" give "x,y\n".
  ASSERT_TRUE((*f)->WriteFrom(**rest));
  ASSERT_TRUE(w.Close());
  // Close ends the last part, so the pointer that worked above now refuses data.
  EXPECT_FALSE((*f)->Write("late"));
  EXPECT_EQ(sink.out,
            "--B\r\nContent-Disposition: form-data; name=\"operation\"\r\n\r\ncreate"
            "\r\n--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\\\"b\\\\c.csv\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\nx,y\n"
            "\r\n--B--\r\n");
  EXPECT_EQ(w.FormDataContentType(), "multipart/form-data; boundary=B");
}

TEST(MultipartTest, Boundaries) {
  StringWriter sink;
  MultipartWriter w(sink);
  EXPECT_EQ(w.Boundary().size(), 60u);
  EXPECT_EQ(w.Boundary().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(w.Boundary(), MultipartWriter(sink).Boundary());
  EXPECT_EQ(w.SetBoundary("").error().Text(), "mime: invalid boundary length");
  // One character over the limit of 70.
  EXPECT_EQ(w.SetBoundary(std::string(71, 'a')).error().Text(), "mime: invalid boundary length");
  EXPECT_EQ(w.SetBoundary("a;b").error().Text(), "mime: invalid boundary character");
  // A space fails only at the end; the same character inside the boundary is accepted just below,
  // and then forces quotes in the content type.
  EXPECT_EQ(w.SetBoundary("ends ").error().Text(), "mime: invalid boundary character");
  ASSERT_TRUE(w.SetBoundary("with space"));
  EXPECT_EQ(w.FormDataContentType(), "multipart/form-data; boundary=\"with space\"");
  // Creating a part writes the first delimiter, after which the boundary can no longer change.
  ASSERT_TRUE(w.CreateFormField("f"));
  EXPECT_EQ(w.SetBoundary("late").error().Text(), "mime: SetBoundary called after write");
}

// A form that fails ends the stream with its error after what it wrote:
// the reader never sees the closing boundary, so no receiver can take the
// part-written form for a whole one.
TEST(MultipartTest, AFailedFormEndsTheStreamWithItsError) {
  // The forms capture this by reference and run on the stream's thread, so it is declared outside
  // the loop that reads them.
  const Error boom("failed to copy file content: boom");
  struct Case {
    std::string what;
    std::function<Result<void>(MultipartWriter&)> form;
    std::string body;                  // what the reader gets
    std::optional<std::string> error;  // how the reading ends; none: the end of the body
  };
  const Case cases[] = {
      {"a whole form", [](MultipartWriter& w) { return w.WriteField("type", "user"); },
       "--B\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nuser\r\n--B--\r\n", std::nullopt},
      {"a form failing part-way",
       [&](MultipartWriter& w) -> Result<void> {
         auto part = w.CreateFormFile("file", "u.csv");
         if (!part) return Fail(part.error());
         // These bytes must still reach the reader ahead of the error, with no closing delimiter
         // after them.
         if (auto r = (*part)->Write("dn\nuid=a,"); !r) return r;
         return Fail(boom);
       },
       "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"u.csv\"\r\n"
       "Content-Type: application/octet-stream\r\n\r\ndn\nuid=a,",
       boom.Text()},
      {"a form failing at once", [&](MultipartWriter&) -> Result<void> { return Fail(boom); }, "", boom.Text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto body = MultipartStreamBody("B", c.form)();
    ASSERT_TRUE(body);
    std::string got;
    // Smaller than any non-empty body here, so the content has to be put together from several
    // reads.
    char buf[7];
    std::optional<std::string> ended;
    for (;;) {
      auto n = (*body)->Read(buf, sizeof buf);
      if (!n) {
        ended = n.error().Text();
        break;
      }
      // A read of zero bytes is the normal end and leaves ended unset, which matches the
      // std::nullopt of the whole form.
      if (*n == 0) break;
      got.append(buf, *n);
    }
    EXPECT_EQ(got, c.body);
    EXPECT_EQ(ended, c.error);
  }
}

}  // namespace
}  // namespace base::http
