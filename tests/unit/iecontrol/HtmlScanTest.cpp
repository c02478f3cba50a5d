#include <gtest/gtest.h>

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
