/*
 * Pins the exact JSON text of a job message, including the defaults written for fields left unset.
 */
#include "server/core/job/job.h"

#include <gtest/gtest.h>

namespace server::core::job {
namespace {

TEST(JobMessageTest, EncodesTheWireForm) {
  Message m;
  m.JobID = "J<1>&";
  m.DestinationID = "q1";
  m.Notification.type = operation::kUserAdded;
  m.Notification.password = "p\"w";
  EXPECT_EQ(base::json::Marshal(m, true),
            R"({"JobID":"J\u003c1\u003e\u0026","DestinationID":"q1","Notification":{"id":"","type":"UserAdded",)"
            R"("primaryID":"","entry":{"dn":"","attributes":null,"operationalAttributes":{"entryUUID":"",)"
            R"("createTimestamp":null,"modifyTimestamp":null},"updatedAt":"0001-01-01T00:00:00Z","exclusion":false},)"
            R"("password":"p\"w","member":null}})");
}

}  // namespace
}  // namespace server::core::job
