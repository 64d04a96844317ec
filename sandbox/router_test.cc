/*
 * Checks route choice and the 404 and 405 answers through echo routes that return their own name
 * and the captured id.
 */
#include "sandbox/router.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

TEST(RouterTest, LiteralSegmentsWinAndMethodsAreChecked) {
  Router r;
  auto answer = [](std::string what) {
    return [what](const HttpRequest&, const PathParams& p) {
      return HttpReply::Json(200, {{"route", what}, {"id", p.contains("id") ? p.at("id") : ""}});
    };
  };
  // The "{id}" pattern goes in first, so a router that took the first match would fail the refresh
  // case.
  r.Add("GET", "/p/schedule/{id}", answer("byId"));
  r.Add("GET", "/p/schedule/refresh", answer("refresh"));
  auto get = [&](const std::string& method, const std::string& path) {
    HttpRequest req;
    req.method = method;
    req.path = path;
    return r.Dispatch(req);
  };
  EXPECT_EQ(get("GET", "/p/schedule/refresh").body, R"({"route":"refresh","id":""})");
  EXPECT_EQ(get("GET", "/p/schedule/42").body, R"({"route":"byId","id":"42"})");
  // The path matches with another method, hence 405; an extra segment below gives 404.
  EXPECT_EQ(get("POST", "/p/schedule/42").status, 405);
  EXPECT_EQ(get("GET", "/p/schedule/42/x").status, 404);
  EXPECT_TRUE(r.Knows("/p/schedule/7"));
  EXPECT_FALSE(r.Knows("/p/schedules"));
}

}  // namespace
}  // namespace sandbox
