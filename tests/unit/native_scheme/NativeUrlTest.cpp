/*
 * Checks the text-level helpers behind native addresses and script calls: splitting a URL, percent
 * encoding and decoding, resolving relative paths and building JavaScript calls. The tests feed
 * literal inputs straight to the functions and compare exact results, so they need no folders,
 * requests or fixture.
 */
#include <gtest/gtest.h>

#include "Hostcore/native/JsCall.h"
#include "Hostcore/native/NativeUrl.h"
#include "platform/Error.h"

// A fragment keeps its "#" when nothing follows it but loses it in front of a query: p.html#top
// gives "#top", while p.html#top?x=1 gives "top" and "x=1". Port 0 means that the address names
// none.
TEST(NativeUrl, CrackSplitsTheSchemesForms) {
    struct Case {
        const char* url;
        bool ok;
        const char *host, *path, *fragment, *query;
        int port;
    } cases[] = {
        {"native://public/js/app.js", true, "public", "/js/app.js", "", "", 0},
        {"native://public://CvNative.dll", true, "public", "//CvNative.dll", "", "", 0},
        {"native://c://data/pack.zip/img/a.png", true, "c", "//data/pack.zip/img/a.png", "", "", 0},
        {"native://public/t.dll/Cls?y=1&z", true, "public", "/t.dll/Cls", "", "y=1&z", 0},
        {"native://public/p.html#top?x=1", true, "public", "/p.html", "top", "x=1", 0},
        {"native://public/p.html#top", true, "public", "/p.html", "#top", "", 0},
        {"http://u:pw@host:8080/a", true, "host", "/a", "", "", 8080},
        {"no scheme at all", false, "", "", "", "", 0},
        {"http://host:99999/a", false, "", "", "", "", 0},
        {"native://public/", true, "public", "/", "", "", 0},
    };
    for (const Case& c : cases) {
        TNativeUrlParts p;
        EXPECT_EQ(CrackNativeUrl(c.url, p), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(p.Host, c.host) << c.url;
        EXPECT_EQ(p.Path, c.path) << c.url;
        EXPECT_EQ(p.Fragment, c.fragment) << c.url;
        EXPECT_EQ(p.Query, c.query) << c.url;
        EXPECT_EQ(p.Port, c.port) << c.url;
    }
    TNativeUrlParts p;
    EXPECT_TRUE(CrackNativeUrl("http://u:pw@host/a", p));
    EXPECT_EQ(p.UserName + "|" + p.Password, "u|pw");
    // The path buffer holds 2,083 characters.
    EXPECT_TRUE(CrackNativeUrl("native://public/" + std::string(2082, 'a'), p));
    // The leading slash counts: 2082 letters make a path of 2083 characters, which fits, and one
    // letter more is refused.
    EXPECT_FALSE(CrackNativeUrl("native://public/" + std::string(2083, 'a'), p));
}

// Encoding and decoding are not symmetric: UrlEncodeUtf8 turns a blank into "+", but UrlDecodeUtf8
// leaves "+" as it is. UrlEncodeNonAscii keeps blanks and slashes and escapes the bytes beyond
// ASCII.
TEST(NativeUrl, EncodingAndDecoding) {
    EXPECT_EQ(UrlEncodeUtf8("a b~!$'()*-.@_Z9/\xE4\xB8\xAD"), "a+b%7e!$'()*-.@_Z9%2f%e4%b8%ad");
    EXPECT_EQ(UrlEncodeNonAscii("a b\xE4\xB8\xAD\xE6\x96\x87/x\xC2\x80"), "a b%e4%b8%ad%e6%96%87/x%c2%80");
    struct Case { const char *in, *out; } cases[] = {
        {"a%41%2f+b", "aA/+b"},
        {"%zz1", "1"},              // not hexadecimal: the three characters go
        {"%4", ""},                 // cut short
        {"%u4E2D%u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"%uD83D%uDE00", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
        {"%uD83Dx", "\xEF\xBF\xBDx"},          // a lone one is U+FFFD
        {"%uzzzzA", "A"},
        {"%U0041", "A"},
        {"%e4%b8%ad", "\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlDecodeUtf8(c.in), c.out) << c.in;
}

// Both separators split, empty parts vanish and ".." removes the part before it, or nothing when
// none is left. ../../etc/passwd thus loses both climbs and becomes the relative etc/passwd.
TEST(NativeUrl, ResolvingDotDotNeverClimbsAboveTheStart) {
    struct Case { const char *in, *out; } cases[] = {
        {"public\\a\\b\\..\\..\\c.txt", "public/c.txt"},
        {"public/../x.txt", "x.txt"},
        {"../../etc/passwd", "etc/passwd"},
        {"a//b\\\\c/", "a/b/c"},
        {"a/ ../b", "b"},  // blanks at the start of a part do not count
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveNativePath(c.in), c.out) << c.in;
}

TEST(JsCall, ArgumentsAreFormattedByTheirKind) {
    EXPECT_EQ(QuoteJsString("it's a \\ \"q\"\t\r\n\xE2\x80\xA8\xE2\x80\xA9"),
              "'it\\'s a \\\\ \\\"q\\\"\\t\\r\\n\\u2028\\u2029'");
    // Currency is an integer scaled by 10000, so 12345 prints as 1.2345. A null pointer becomes
    // null, whereas the non-null one in the table of bad calls is refused as type 5.
    TConstArray args = {TVarRec::Integer(-3), TVarRec::Boolean(true), TVarRec::Extended(2.5),
                        TVarRec::CurrencyScaled(12345), TVarRec::Ansi("x'y"), TVarRec::Wide(u"\u6587"),
                        TVarRec::Pointer(nullptr), TVarRec::Int64(1LL << 40)};
    EXPECT_EQ(GuardedJsCall("onDone", args),
              "if (window[\"onDone\"]) onDone(-3,true,2.5,1.2345,'x\\'y','\xE6\x96\x87',null,1099511627776);;");
    EXPECT_EQ(BuildJsCall("f", {}), "f();");
    struct Bad { const char* method; TConstArray args; const char* error; } bad[] = {
        {"alert(1);f", {}, "method name [alert(1);f] is not correct!"},
        {"", {}, "method name [] is not correct!"},
        {"f", {TVarRec::Pointer(&args)}, "not support type: 5"},
        {"f", {TVarRec::Pointer(nullptr, vtObject)}, "not support type: 7"},
    };
    for (const Bad& b : bad) {
        try {
            BuildJsCall(b.method, b.args);
            // Reached only if the call was accepted; an exception of an unrelated type would
            // escape the catch and fail the test too.
            ADD_FAILURE() << b.error;
        } catch (const ECorvane& e) {
            EXPECT_STREQ(e.what(), b.error);
        }
    }
}
