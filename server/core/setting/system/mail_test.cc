/*
 * Decodes mail templates from JSON strings, checking the parsed message and the JSON written back,
 * then the errors for unreadable input.
 */
#include "server/core/setting/system/mail.h"

#include <gtest/gtest.h>

#include "server/core/setting/system/values_testing.h"

namespace server::core::setting::system {
namespace {

TEST(MailTemplate, ReadAsAMessage) {
  MailTemplate mail;
  EXPECT_EQ(DecodeError(R"("From: a@example.com\r\nSubject: Reset\r\n  continued\r\n\r\nHello {{.Name}}\n")", mail),
            "");
  ASSERT_EQ(mail.Message.header.size(), 2u);
  // Folding drops the continuation's indent and joins with one space.
  EXPECT_EQ(mail.Message.header[1], (std::pair<std::string, std::string>("Subject", "Reset continued")));
  EXPECT_EQ(mail.MessageBody, "Hello {{.Name}}\n");
  // The template writes its source text, so the folded line comes back unjoined.
  EXPECT_EQ(base::json::Marshal(mail, false),
            R"("From: a@example.com\r\nSubject: Reset\r\n  continued\r\n\r\nHello {{.Name}}\n")");

  const std::string prefix = "failed to make the mail template: failed to read the mail message template: ";
  EXPECT_EQ(DecodeError(R"("")", mail), prefix + "EOF");
  EXPECT_EQ(DecodeError(R"("no colon here\n\nbody")", mail), prefix + "malformed MIME header line: no colon here");
  // The error quotes the line with its own leading space, hence the two spaces after the colon.
  EXPECT_EQ(DecodeError(R"(" leading: space\n\n")", mail),
            prefix + "malformed MIME header initial line:  leading: space");
  // A number is refused before Make runs, so the prefix is absent.
  EXPECT_EQ(DecodeError("1", mail), "should be a string");
}

}  // namespace
}  // namespace server::core::setting::system
