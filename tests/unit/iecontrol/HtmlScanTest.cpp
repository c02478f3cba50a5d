#include <gtest/gtest.h>

#include "engine/iecontrol/DocumentCharset.h"
#include "engine/iecontrol/DocumentUrl.h"
#include "engine/iecontrol/HtmlScan.h"
#include "platform/Error.h"

using namespace iecontrol;

TEST(HtmlScan, TitleAndScriptsInDocumentOrder) {
    const char* html =
        "<!DOCTYPE html><html><head><TITLE>  Tax &amp; fees\n &#x4E2D;&#25991; </TITLE>"
        "<!-- <script>commented()</script> -->"
        "<script src='a.js'></script>"
        "<script type=\"text/javascript\">one('</div>');</script>"
        "<script type='text/template'><b>not code</b></script>"
        "<SCRIPT language=JavaScript>if (a < b && c > d) two();</SCRIPT >"
        "<style>p::before{content:'<script>x()</script>'}</style>"
        "<script src=\"b.js?v=1&amp;w=2\" defer></script>"
        "<title>second title is ignored</title>"
        "</head><body><script>three()</script></body></html>";
    THtmlScan scan = ScanHtml(html);
    EXPECT_TRUE(scan.hasTitle);
    EXPECT_EQ(scan.title, "Tax & fees \xE4\xB8\xAD\xE6\x96\x87");
    ASSERT_EQ(scan.scripts.size(), 5u);
    EXPECT_EQ(scan.scripts[0].src, "a.js");
    EXPECT_EQ(scan.scripts[1].code, "one('</div>');");
    EXPECT_EQ(scan.scripts[2].code, "if (a < b && c > d) two();");
    EXPECT_EQ(scan.scripts[3].src, "b.js?v=1&w=2");
    EXPECT_EQ(scan.scripts[4].code, "three()");
}

TEST(HtmlScan, UnfinishedAndOddMarkupNeverLosesWhatIsThere) {
    struct Case {
        const char* html;
        bool hasTitle;
        const char* title;
        size_t scripts;
    } cases[] = {
        {"", false, "", 0},
        {"<title></title>", true, "", 0},
        {"<title>open to the end", true, "open to the end", 0},
        {"<script>var s = '</scripts>'; done()", false, "", 1},
        {"a < b <title>x</title", true, "x", 0},
        {"<titlex>no</titlex><script/src=c.js></script>", false, "", 1},
        {"<script type=module>x()</script><script type=' text/javascript ; charset=utf-8'>y()</script>", false, "", 1},
        {"<<<>>> <!-- never closed <title>t</title>", false, "", 0},
    };
    for (const Case& c : cases) {
        THtmlScan scan = ScanHtml(c.html);
        EXPECT_EQ(scan.hasTitle, c.hasTitle) << c.html;
        EXPECT_EQ(scan.title, c.title) << c.html;
        EXPECT_EQ(scan.scripts.size(), c.scripts) << c.html;
    }
}

TEST(HtmlScan, EntityDecoding) {
    EXPECT_EQ(DecodeHtmlEntities("&lt;a&gt; &quot;&apos; &amp;amp; &unknown; & &#65;&#x42;&#0;"),
              "<a> \"' &amp; &unknown; & AB\xEF\xBF\xBD");
}

TEST(DocumentUrl, ResolvesScriptAddressesAgainstThePage) {
    struct Case {
        const char* base;
        const char* ref;
        const char* want;
    } cases[] = {
        {"file:///srv/app/index.html", "js/a.js", "file:///srv/app/js/a.js"},
        {"file:///srv/app/index.html", "../lib/a.js", "file:///srv/lib/a.js"},
        {"file:///srv/app/index.html", "/x.js", "file:///x.js"},
        {"native://app/pages/main.html?x=1#top", "./a.js?v=2", "native://app/pages/a.js?v=2"},
        {"http://host/a/b.html", "//cdn/x.js", "http://cdn/x.js"},
        {"http://host/a/b.html", "https://other/y.js", "https://other/y.js"},
        {"http://host", "z.js", "http://host/z.js"},
        {"http://host/a/b.html", "../../../c.js", "http://host/c.js"},
        {"http://host/a/b.html", "?q=1", "http://host/a/b.html?q=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveUrl(c.base, c.ref), c.want) << c.base << " + " << c.ref;
}

TEST(DocumentUrl, FileUrlsAndPaths) {
    EXPECT_EQ(FileUrlToPath("file:///tmp/a%20b.html?x#y"), "/tmp/a b.html");
    EXPECT_EQ(FileUrlToPath("file://localhost/tmp/a.html"), "/tmp/a.html");
    EXPECT_THROW(FileUrlToPath("file:///tmp/a%00b.html"), ECorvane);
    EXPECT_THROW(FileUrlToPath("file://otherhost/tmp/a.html"), ECorvane);
    EXPECT_THROW(FileUrlToPath("http://host/a.html"), ECorvane);
    EXPECT_EQ(NormalizeNavigationUrl("/srv/a.html"), "file:///srv/a.html");
    EXPECT_EQ(NormalizeNavigationUrl("about:blank"), "about:blank");
    EXPECT_EQ(UrlScheme("C:\\dir\\a.html"), "");
    EXPECT_EQ(UrlScheme("Native://x"), "native");
}

TEST(DocumentCharset, PagesAreReadInTheirOwnCharset) {
    // "税务" in GBK, in UTF-16LE with its mark, and in UTF-8.
    const std::string gbk = "\xCB\xB0\xCE\xF1";
    const std::string utf8 = "\xE7\xA8\x8E\xE5\x8A\xA1";
    struct Case {
        std::string body;
        std::string server;
        std::string charset;
    } cases[] = {
        {"<meta charset=\"GB2312\"><title>x</title>", "", "gb18030"},
        {"<meta http-equiv='Content-Type' content='text/html; charset=gbk'>", "", "gb18030"},
        {"<meta charset=gbk>", "utf-8", "utf-8"},  // the server's word wins
        {"\xEF\xBB\xBF<meta charset=gbk>", "gbk", "utf-8"},  // and a byte-order mark over both
        {"<title>plain</title>", "", "utf-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectPageCharset(c.body, c.server), c.charset) << c.body;

    EXPECT_EQ(DecodeToUtf8("<title>" + gbk + "</title>", "gb2312"), "<title>" + utf8 + "</title>");
    EXPECT_EQ(DecodeToUtf8(std::string("\xFF\xFE\x0E\x7A\xA1\x52", 6), "utf-16le"), utf8);
    EXPECT_EQ(DecodeToUtf8("\xEF\xBB\xBF" + utf8, "utf-8"), utf8);
    // GBK read as UTF-8: "\xCB\xB0" happens to be a valid pair, the rest is not.
    EXPECT_EQ(DecodeToUtf8("a" + gbk + "b", "utf-8"), "a\xCB\xB0\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    const std::string r = "\xEF\xBF\xBD";  // surrogates, overlong forms and code points past U+10FFFF
    EXPECT_EQ(DecodeToUtf8("\xED\xA0\x80|\xC0\xAF|\xF4\x90\x80\x80", "utf-8"), r + r + r + "|" + r + r + "|" + r + r + r + r);
    EXPECT_EQ(DecodeToUtf8("a" + gbk.substr(0, 3), "gbk"), "a\xE7\xA8\x8E\xEF\xBF\xBD");  // a cut character
    EXPECT_EQ(DecodeToUtf8("abc", "no-such-charset"), "abc");
    EXPECT_EQ(CharsetOfContentType("text/html; Charset=\"GBK\""), "gb18030");
    EXPECT_EQ(CharsetOfContentType("text/html"), "");
}
