#include "base/http/multipart.h"

#include <gtest/gtest.h>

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
  auto f = w.CreateFormFile("file", "a\"b\\c.csv");
  ASSERT_TRUE(f);
  ASSERT_TRUE((*f)->Write("x,y\n"));
  ASSERT_TRUE(w.Close());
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
  EXPECT_EQ(w.SetBoundary(std::string(71, 'a')).error().Text(), "mime: invalid boundary length");
  EXPECT_EQ(w.SetBoundary("a;b").error().Text(), "mime: invalid boundary character");
  EXPECT_EQ(w.SetBoundary("ends ").error().Text(), "mime: invalid boundary character");
  ASSERT_TRUE(w.SetBoundary("with space"));
  EXPECT_EQ(w.FormDataContentType(), "multipart/form-data; boundary=\"with space\"");
  ASSERT_TRUE(w.CreateFormField("f"));
  EXPECT_EQ(w.SetBoundary("late").error().Text(), "mime: SetBoundary called after write");
}

}  // namespace
}  // namespace base::http
