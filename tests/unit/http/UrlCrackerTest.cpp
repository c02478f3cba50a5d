#include <gtest/gtest.h>

#include "HttpTestKit.h"
#include "public/base/Http/UrlCracker.h"

namespace {

struct CrackCase {
    const char* url;
    bool ok;
    std::uint32_t scheme;
    const char* host;
    std::uint16_t port;
    const char* user;
    const char* password;
    const char* path;
    const char* extra;
};

TEST(UrlCracker, SplitsUrlsIntoTheirParts) {
    const CrackCase cases[] = {
        {"http://example.com/a/b.js?x=1#top", true, 3, "example.com", 80, "", "", "/a/b.js", "?x=1#top"},
        {"HTTPS://Example.com:8443", true, 4, "Example.com", 8443, "", "", "", ""},
        {"http://u:p%40@host:81/p", true, 3, "host", 81, "u", "p%40", "/p", ""},
        {"http://[::1]:9000/x", true, 3, "[::1]", 9000, "", "", "/x", ""},
        {"ftp://files.example.com/f.zip", true, 1, "files.example.com", 21, "", "", "/f.zip", ""},
        {"http://host#frag", true, 3, "host", 80, "", "", "", "#frag"},
        {"http://host:99999/", false, 0, "", 0, "", "", "", ""},
        {"http://host:8x/", false, 0, "", 0, "", "", "", ""},
        {"http:///path", false, 0, "", 0, "", "", "", ""},
        {"http:host/path", false, 0, "", 0, "", "", "", ""},
        {"no scheme here", false, 0, "", 0, "", "", "", ""},
        {"", false, 0, "", 0, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TURLParts parts;
        parts.HostName = u"left over";
        ASSERT_EQ(CrackUrlParts(U(c.url), parts), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(parts.HostName.empty());
            EXPECT_EQ(parts.nScheme, 0u);
            continue;
        }
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(A(parts.HostName), c.host);
        EXPECT_EQ(parts.Port, c.port);
        EXPECT_EQ(A(parts.UserName), c.user);
        EXPECT_EQ(A(parts.Password), c.password);
        EXPECT_EQ(A(parts.UrlPath), c.path);
        EXPECT_EQ(A(parts.ExtraInfo), c.extra);
    }
}

TEST(UrlCracker, RefusesPartsBeyondTheirLimits) {
    std::string host(kUrlHostMax, 'h');
    std::string path = "/" + std::string(kUrlPathMax - 1, 'p');
    std::string extra = "?" + std::string(kUrlExtraMax - 1, 'q');
    TURLParts parts;
    EXPECT_TRUE(CrackUrlParts(U("http://" + host + path + extra), parts));
    EXPECT_FALSE(CrackUrlParts(U("http://" + host + "h/"), parts));
    EXPECT_FALSE(CrackUrlParts(U("http://h" + path + "p"), parts));
    EXPECT_FALSE(CrackUrlParts(U("http://h/" + extra + "q"), parts));
    EXPECT_FALSE(CrackUrlParts(U("http://" + std::string(kUrlUserMax + 1, 'u') + "@h/"), parts));
}

TEST(UrlCracker, EncodesRunsAboveAsciiAsLowerCaseUtf8) {
    EXPECT_EQ(A(EncodeUrlPath(u"/文件.js")), "/%e6%96%87%e4%bb%b6.js");
    // Already encoded text, blanks and reserved characters stay as they are.
    EXPECT_EQ(A(EncodeUrlPath(u"/a%20b c?x=&y#z")), "/a%20b c?x=&y#z");
    // A character outside the basic plane is one run of four bytes.
    EXPECT_EQ(A(EncodeUrlPath(u"/\U0001F600x")), "/%f0%9f%98%80x");
}

}  // namespace
