#include "server/core/setting/system/mail.h"

#include <gtest/gtest.h>

namespace server::core::setting::system {
namespace {

// Decodes `json` into `out` and returns the error text ("" on success).
template <class T>
std::string DecodeError(const std::string& json, T& out) {
  auto r = base::json::Unmarshal(json, out);
  return r ? "" : r.error().Text();
}

TEST(MailTemplate, ReadAsAMessage) {
  MailTemplate mail;
  EXPECT_EQ(DecodeError(R"("From: a@example.com\r\nSubject: Reset\r\n  continued\r\n\r\nHello {{.Name}}\n")", mail),
            "");
  ASSERT_EQ(mail.Message.Header.size(), 2u);
  EXPECT_EQ(mail.Message.Header[1], (std::pair<std::string, std::string>("Subject", "Reset continued")));
  EXPECT_EQ(mail.MessageBody, "Hello {{.Name}}\n");
  EXPECT_EQ(base::json::Marshal(mail, false),
            R"("From: a@example.com\r\nSubject: Reset\r\n  continued\r\n\r\nHello {{.Name}}\n")");

  const std::string prefix = "failed to make the mail template: failed to read the mail message template: ";
  EXPECT_EQ(DecodeError(R"("")", mail), prefix + "EOF");
  EXPECT_EQ(DecodeError(R"("no colon here\n\nbody")", mail), prefix + "malformed MIME header line: no colon here");
  EXPECT_EQ(DecodeError(R"(" leading: space\n\n")", mail),
            prefix + "malformed MIME header initial line:  leading: space");
  EXPECT_EQ(DecodeError("1", mail), "should be a string");
}

}  // namespace
}  // namespace server::core::setting::system
