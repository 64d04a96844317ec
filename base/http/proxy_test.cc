#include "base/http/proxy.h"

#include <gtest/gtest.h>

namespace base::http {
namespace {

TEST(ProxyTest, ChoosesLikeProxyFromEnvironment) {
  ProxyConfig cfg;
  cfg.http_proxy = "proxy.local:3128";
  cfg.https_proxy = "socks5://sproxy:1080";
  cfg.no_proxy = " Example.com, .internal ,10.0.0.0/8, 192.168.1.5:8080, *.wild.org, [::5]:99";
  ProxySelector p(cfg);
  struct Case {
    std::string url, want;
  };
  std::vector<Case> cases = {
      {"http://api.test/p", "http://proxy.local:3128"},
      {"https://api.test/p", "socks5h://sproxy:1080"},
      {"http://localhost:18080/p", ""},
      {"http://127.0.0.9/p", ""},
      {"http://[::1]:80/p", ""},
      {"http://[::ffff:127.0.0.1]/p", ""},
      {"http://example.com/", ""},
      {"http://sub.example.com/", ""},
      {"http://notexample.com/", "http://proxy.local:3128"},
      {"http://a.internal/", ""},
      {"http://internal/", "http://proxy.local:3128"},
      {"http://10.1.2.3/", ""},
      {"http://11.1.2.3/", "http://proxy.local:3128"},
      {"http://192.168.1.5:8080/", ""},
      {"http://192.168.1.5/", "http://proxy.local:3128"},
      {"http://x.wild.org/", ""},
      {"http://[::5]:99/", ""},
  };
  for (const auto& tc : cases) {
    auto u = ParseURL(tc.url);
    ASSERT_TRUE(u) << tc.url;
    auto got = p.ProxyFor(*u);
    ASSERT_TRUE(got) << tc.url;
    EXPECT_EQ(*got, tc.want) << tc.url;
  }
}

TEST(ProxyTest, StarAndCgi) {
  ProxyConfig all{"http://p:1", "http://p:1", "*", false};
  EXPECT_EQ(*ProxySelector(all).ProxyFor(*ParseURL("http://api.test/")), "");
  ProxyConfig cgi{"http://p:1", "", "", true};
  EXPECT_EQ(ProxySelector(cgi).ProxyFor(*ParseURL("http://api.test/")).error().Text(),
            "refusing to use HTTP_PROXY value in CGI environment; see golang.org/s/cgihttpproxy");
  EXPECT_EQ(*ProxySelector(cgi).ProxyFor(*ParseURL("https://api.test/")), "");
}

}  // namespace
}  // namespace base::http
