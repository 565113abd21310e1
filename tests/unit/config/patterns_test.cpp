#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/glob_pattern.h"
#include "config/origin_pattern.h"
#include "config/page_url.h"

namespace varneo::config {
namespace {

TEST(GlobPattern, MatchesWholeLabelsCaseSensitive) {
  struct Case {
    std::string pattern, label;
    bool match;
  };
  const std::vector<Case> cases = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main ", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"varneo-toast-*", "varneo-toast-", true},
      {"varneo-toast-*", "varneo-toast-17", true},
      {"varneo-toast-*", "varneo-toast", false},
      {"varneo-toast-*", "xvarneo-toast-1", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"*-*", "-", true},
      {"w?n", "win", true},
      {"w?n", "wn", false},
      {"w?n", "wéin", false},
      {"w?n", "wén", true},  // one scalar, two bytes
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wa", false},
      {"w[!0-9]", "wa", true},
      {"w[!0-9]", "w7", false},
      {"[]]x", "]x", true},
      {"[ab-]", "-", true},
      {"toast-[abc]*", "toast-b99", true},
      {"toast-[abc]*", "toast-d99", false},
  };
  for (const auto& c : cases) {
    auto p = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern << ": " << p.error();
    EXPECT_EQ(p->matches(c.label), c.match) << "\"" << c.pattern << "\" vs \"" << c.label << "\"";
  }
}

TEST(GlobPattern, MalformedSetsAreRefused) {
  for (auto bad : {"main[", "[abc", "x[!", "[z-a]"}) {
    auto p = GlobPattern::compile(bad);
    EXPECT_FALSE(p) << bad;
    if (!p) {
      EXPECT_NE(p.error().find(bad), std::string::npos) << p.error();
    }
  }
}

TEST(OriginPattern, CompilesTheOriginFormsOnly) {
  for (auto good :
       {"https://www.pellmar.site", "https://pellmar.site", "http://varneo-toast.localhost",
        "varneo-toast://localhost", "https://a-1.b2.example", "https://www.pellmar.site/",
        "https://www.pellmar.site/*", "https://www.pellmar.site:443", "https://www.pellmar.site:8443/",
        "https://www.pellmar.site:*", "https://*.pellmar.site", "https://*.pellmar.site:*/*"}) {
    auto p = OriginPattern::compile(good);
    EXPECT_TRUE(p) << good << ": " << (p ? "" : p.error());
  }
  for (auto bad : {"",
                   "www.pellmar.site",
                   "https://",
                   "https://www.pellmar.site/app",
                   "https://www.pellmar.site/app/*",
                   "https://www.pellmar.site//",
                   "https://www.pellmar.site:",
                   "https://www.pellmar.site:65536",
                   "https://www.pellmar.site:8x",
                   "https://*",
                   "https://*.",
                   "https://www.*.site",
                   "https://w*.pellmar.site",
                   "https://www.pellmar.site?x",
                   "https://www.pellmar.site#x",
                   "https://www.pellmar.site/?*",
                   "https://u:p@www.pellmar.site",
                   "HTTPS://www.pellmar.site",
                   "https://WWW.pellmar.site",
                   "https://www..pellmar.site",
                   "https://-x.pellmar.site",
                   "https://www.pellmar.site.",
                   "https://[::1]",
                   "https://www.pellmar.site ",
                   "*://pellmar.site",
                   "https://{www.}?pellmar.site",
                   "https://(www|app).pellmar.site",
                   "https://:sub.pellmar.site"}) {
    auto p = OriginPattern::compile(bad);
    EXPECT_FALSE(p) << "accepted " << bad;
    if (!p) {
      EXPECT_TRUE(p.error().starts_with("invalid origin pattern `")) << p.error();
    }
  }
}

TEST(OriginPattern, MatchesSchemeHostAndPort) {
  struct Case {
    std::string_view pattern;
    std::string_view url;
    bool match;
  };
  const Case cases[] = {
      {"https://www.pellmar.site", "https://www.pellmar.site", true},
      {"https://www.pellmar.site", "https://www.pellmar.site/", true},
      {"https://www.pellmar.site", "https://www.pellmar.site/a/b?c=d#e", true},
      {"https://www.pellmar.site", "https://www.pellmar.site:443/", true},
      {"https://www.pellmar.site", "https://www.pellmar.site:0443/", true},
      {"https://www.pellmar.site", "https://www.pellmar.site:444/", false},
      {"https://www.pellmar.site", "http://www.pellmar.site/", false},
      {"https://www.pellmar.site", "https://pellmar.site/", false},
      {"https://www.pellmar.site", "https://u@www.pellmar.site/", false},
      // A "/" or "/*" path admits every path.
      {"https://www.pellmar.site/", "https://www.pellmar.site/desktop-start?x#y", true},
      {"https://www.pellmar.site/*", "https://www.pellmar.site/a/b", true},
      {"https://www.pellmar.site/", "https://pellmar.site/", false},
      // A port admits that port only; the default one is the same as none.
      {"https://www.pellmar.site:8443", "https://www.pellmar.site:8443/a", true},
      {"https://www.pellmar.site:8443", "https://www.pellmar.site/a", false},
      {"https://www.pellmar.site:443", "https://www.pellmar.site/a", true},
      {"https://www.pellmar.site:443", "https://www.pellmar.site:8443/a", false},
      {"https://www.pellmar.site:*", "https://www.pellmar.site:8443/a", true},
      {"https://www.pellmar.site:*", "https://www.pellmar.site/a", true},
      {"https://www.pellmar.site:*", "https://pellmar.site:8443/a", false},
      {"varneo-toast://localhost", "varneo-toast://localhost/", true},
      {"varneo-toast://localhost", "varneo-toast://localhost:99/", false},
      // A host wildcard admits sub-domains at any depth, never the domain
      // itself nor a look-alike.
      {"https://*.pellmar.site", "https://app.pellmar.site/x", true},
      {"https://*.pellmar.site", "https://a.b.pellmar.site/", true},
      {"https://*.pellmar.site", "https://pellmar.site/", false},
      {"https://*.pellmar.site", "https://evilpellmar.site/", false},
      {"https://*.pellmar.site", "https://app.pellmar.site.evil.example/", false},
      {"https://*.pellmar.site", "http://app.pellmar.site/", false},
      {"https://*.pellmar.site", "https://app.pellmar.site:8443/", false},
      {"https://*.pellmar.site:*/*", "https://app.pellmar.site:8443/", true},
  };
  for (const auto& c : cases) {
    auto p = OriginPattern::compile(c.pattern);
    ASSERT_TRUE(p) << c.pattern;
    auto url = parse_page_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(p->matches(*url), c.match) << c.pattern << " against " << c.url;
  }
}

TEST(PageUrl, SplitsAuthorityAndNormalisesSpecialSchemes) {
  auto u = parse_page_url("HTTPS://User@WWW.Pellmar.Site:443/Path?Q#F");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "www.pellmar.site");
  EXPECT_TRUE(u->has_credentials);
  EXPECT_FALSE(u->port);

  auto own = parse_page_url("varneo-toast://LocalHost:99/");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->host, "LocalHost");  // opaque host of a non-special scheme
  EXPECT_EQ(own->port, 99u);

  for (auto bad : {"about:blank", "data:text/plain,x", "https://", "https://:443/", "https://a b/",
                   "https://h:x/", "https://h:65536/", "https://h\t/", "1http://h/", "https://h%2e/"})
    EXPECT_FALSE(parse_page_url(bad)) << bad;
}

}  // namespace
}  // namespace varneo::config
