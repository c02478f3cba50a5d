/*
 * Checks what the native scheme answers for files, links, drive addresses, gzip variants, zip
 * entries and bodies read in pieces. The fixture tests write files first, then send URLs through
 * Fetch and compare results such as status, MIME type and body, often from tables. One test calls
 * MimeTypeForExt directly and needs no folders. TearDown does not restore the portico's
 * ControlParams, so the test that changes them resets them itself.
 */
#include <filesystem>
#include <unistd.h>

#include "Hostcore/native/NativeMimeTypes.h"
#include "Hostcore/native/NativeTarget.h"
#include "Hostcore/native/WebResponse.h"
#include "Hostcore/portico/Portico.h"
#include "unit/native_scheme/NativeSchemeFixture.h"

namespace fs = std::filesystem;

TEST_F(NativeScheme, UrlsToFilesAndStatus) {
    Write("public/js/app.js", "R app");
    Write("//js/app.js", "M app");
    Write("public/c.txt", "c");
    Write("x.txt", "x");
    Write("public/page.html", "page");
    Write("public/noext", "bare");
    Write("c:/data/d.txt", "drive");
    Write("public/sub/a.b.txt", "dots");
    Write("public/my.dllx/in.txt", "not a library");
    Write("public/dir.zip/in.txt", "a folder named .zip");
    fs::create_directories(sRoot + "public/folder.txt");
    // Two 404 rows prove by what they miss that ".." cannot climb out: the drive row ends at d.txt
    // on top of the drive while the file lies in data, and the module row looks for root/x.txt
    // inside the module folder. The 2100-letter name exceeds the path length that CrackNativeUrl
    // accepts.
    struct Case {
        std::string url;
        int status;
        std::string body;  // or the status text when the status is not 200
        std::string mime;
    } cases[] = {
        {"native://public/js/app.js", 200, "R app", "application/javascript"},
        {"native://public//js/app.js", 200, "M app", "application/javascript"},
        {"https://native//public/js/app.js", 200, "R app", "application/javascript"},
        {"http://native//public//js/app.js", 200, "M app", "application/javascript"},
        {"NATIVE://public/js/app.js", 200, "R app", "application/javascript"},
        {"native://public/a/b/../../c.txt", 200, "c", "text/plain"},
        {"native://public/../x.txt", 200, "x", "text/plain"},
        {"native://public/../../../../x.txt", 200, "x", "text/plain"},
        {"native://public//../root/x.txt", 404, "Not found!", ""},  // ".." stays inside the module folder
        {"native://public/page.html%23top", 200, "page", "text/html"},
        {"native://public/page.html?x=1#y", 200, "page", "text/html"},
        {"native://public/noext", 200, "bare", "application/octet-stream"},
        {"native://public/sub/a.b.txt", 200, "dots", "text/plain"},
        {"native://public/my.dllx/in.txt", 200, "not a library", "text/plain"},
        {"native://public/dir.zip/in.txt", 404, "Not found!", ""},
        {"native://c://data/d.txt", 200, "drive", "text/plain"},
        {"native://C://data/d.txt", 200, "drive", "text/plain"},
        {"native://c://data/../../d.txt", 404, "Not found!", ""},
        {"native://q://data/d.txt", 404, "Not found!", ""},  // no such drive
        {"native://zz://data/d.txt", 404, "Not found!", ""},
        {"native://public/missing.txt", 404, "Not found!", ""},
        {"native://public/folder.txt", 404, "Not found!", ""},
        {"native://public/.js", 404, "Not found!", ""},  // "public/" remains once ".js" is off
        {"native:///.js", 400, "bad request: file ext is empty!", ""},
        {"native://public//", 400, "bad request: file ext is empty!", ""},
        {"http://public/js/app.js", 400, "bad request: url not correct!", ""},
        {"nonsense", 400, "bad request: url not correct!", ""},
        {"native://public/a%00.txt", 400, "bad request: url not correct!", ""},
        {"native://public/a%0d%0a.txt", 400, "bad request: url not correct!", ""},
        {"native://public/" + std::string(2100, 'a') + ".txt", 400, "bad request: url not correct!", ""},
    };
    for (const Case& c : cases) {
        TFetched f = Fetch(c.url);
        EXPECT_EQ(f.status, c.status) << c.url;
        if (c.status == 200) {
            EXPECT_EQ(f.body, c.body) << c.url;
            EXPECT_EQ(f.mime, c.mime) << c.url;
            EXPECT_EQ(f.text, "OK");
        } else {
            EXPECT_EQ(f.text, c.body) << c.url;
            EXPECT_EQ(f.body, "") << c.url;
        }
    }
    EXPECT_EQ(Fetch("native://public/js/app.js", "").text, "bad request: method is empty!");
}

TEST_F(NativeScheme, LinksOutOfTheBaseFolderAreRefused) {
    Write("c:/secret.txt", "secret");
    fs::create_directories(sRoot + "public");
    fs::create_symlink(sDrive + "secret.txt", sRoot + "public/link.txt");
    fs::create_symlink(sDrive, sRoot + "public/up");
    Write("public/inside.txt", "inside");
    fs::create_symlink(sRoot + "public/inside.txt", sRoot + "public/near.txt");
    EXPECT_EQ(Fetch("native://public/link.txt").status, 403);
    EXPECT_EQ(Fetch("native://public/up/secret.txt").status, 403);
    TFetched near = Fetch("native://public/near.txt");
    EXPECT_EQ(near.status, 200);
    EXPECT_EQ(near.body, "inside");
}

// The referer is compared with the origin of surl: host without regard to case, port included,
// path ignored. So APP.example on port 8443 gets 200 from a deeper page, while the same host
// without the port gets 403. Native and file: pages are accepted as well.
TEST_F(NativeScheme, DriveFormAnswersTrustedPagesOnly) {
    Write("c:/data/d.txt", "drive");
    Write("public/p.txt", "plain");
    GetPortico().ControlParams.surl = "https://app.example:8443/index.html";
    struct Case { const char* referer; int drive; } cases[] = {
        {"native://public/index.html", 200},
        {"https://APP.example:8443/deeper/page.html", 200},  // the index page's origin
        {"https://app.example/page.html", 403},              // another port, another origin
        {"https://app.example:8443.evil.test/", 403},
        {"file:///home/u/page.html", 200},
        {"https://native//public/index.html", 200},
        {"http://evil.test/page.html", 403},
        {"", 403},  // nothing names the page, and it is no main-frame navigation
    };
    for (const Case& c : cases) {
        TFetchOptions o;
        o.referer = c.referer;
        EXPECT_EQ(Fetch("native://c://data/d.txt", o).status, c.drive) << c.referer;
        EXPECT_EQ(Fetch("native://public/p.txt", o).status, 200) << c.referer;  // relative files are for anyone
    }
    // An untrusted sub-frame of a trusted page gets nothing, whatever its "Referer" says.
    TFetchOptions sub;
    // The default referer names a native page that would be accepted, so the 403 shows that the
    // frame's address decides. The second half reverses it: no referer, but a native frame
    // address, gives 200.
    sub.frameUrl = "https://ads.example/frame.html";
    EXPECT_EQ(Fetch("native://c://data/d.txt", sub).status, 403);
    sub.frameUrl = "native://public/inner.html";
    sub.referer = "";
    EXPECT_EQ(Fetch("native://c://data/d.txt", sub).status, 200);
    ResetPorticoForTests();
}

// Gzip variants come as prefix or suffix, .gzjs or .jsgz, and share the MIME type of the plain
// extension. Lookup is exact: .PNG in capitals and png without its dot both fall back to
// application/octet-stream.
TEST(NativeMimeTypes, TableAndGzipHeader) {
    struct Case { const char *ext, *mime; bool gzip; } cases[] = {
        {".zip", "application/zip", false},   {".js", "application/javascript", false},
        {".gzjs", "application/javascript", true}, {".jsgz", "application/javascript", true},
        {".json", "application/json", false}, {".gzjson", "application/json", true},
        {".jsongz", "application/json", true}, {".html", "text/html", false},
        {".htm", "text/html", false},          {".gzhtml", "text/html", true},
        {".htmlgz", "text/html", true},        {".gzhtm", "text/html", true},
        {".htmgz", "text/html", true},         {".css", "text/css", false},
        {".gzcss", "text/css", true},          {".cssgz", "text/css", true},
        {".txt", "text/plain", false},         {".xml", "text/xml", false},
        {".png", "image/png", false},          {".bmp", "image/bmp", false},
        {".jpg", "image/jpeg", false},         {".jpeg", "image/jpeg", false},
        {".gif", "image/gif", false},          {".ico", "image/x-icon", false},
        {".mp3", "audio/mpeg", false},         {".mp4", "video/mp4", false},
        {".flv", "video/x-flv", false},        {".PNG", "application/octet-stream", false},
        {"png", "application/octet-stream", false}, {"", "application/octet-stream", false},
        {".dll", "application/octet-stream", false},
    };
    for (const Case& c : cases) {
        // A new response for each row, since a Content-Encoding set by an earlier row could
        // otherwise still be there for a plain one.
        TIntfPtr<TWebResponse> response(new TWebResponse);
        EXPECT_EQ(MimeTypeForExt(c.ext, response.get()), c.mime) << c.ext;
        EXPECT_EQ(response->GetHeader(u"Content-Encoding"), c.gzip ? u"gzip" : u"") << c.ext;
    }
    EXPECT_EQ(MimeTypeForExt(".jsgz"), "application/javascript");  // no response, no header
}

// A gzip member ends in eight bytes, four of CRC and four of uncompressed length, low byte first.
// The damaged rows spoil one part each: a wrong CRC, wrong length or cut data comes back as stored
// with status 200, whereas an unknown compression method in byte 2 of the header is an error.
TEST_F(NativeScheme, GzipBodiesAreDecodedByTheRule) {
    const std::string text = "var answer = 42; // " + std::string(300, 'z');
    std::string gz = Gzip(text);
    std::string badCrc = gz;
    badCrc[badCrc.size() - 6] ^= 0x55;
    std::string badLength = gz;
    // The text is 320 bytes long; flipping the lowest bit of the third length byte turns that into
    // 65856, while the data and CRC stay right.
    badLength[badLength.size() - 2] ^= 0x01;
    std::string zeroLength = gz;
    for (std::size_t i = zeroLength.size() - 4; i < zeroLength.size(); ++i) zeroLength[i] = 0;
    std::string badMethod = gz;
    badMethod[2] = 7;
    // The trailer is glued back on, so header, CRC and length look normal and only the deflate
    // data is cut.
    std::string truncated = gz.substr(0, gz.size() / 2) + gz.substr(gz.size() - 8);
    struct Case { const char* name; std::string stored; int status; std::string body; } cases[] = {
        {"x.jsgz", gz, 200, text},
        {"y.jsgz", "plain text that is no gzip member", 200, "plain text that is no gzip member"},
        {"short.jsgz", gz.substr(0, 18), 200, gz.substr(0, 18)},
        {"crc.jsgz", badCrc, 200, badCrc},
        {"length.jsgz", badLength, 200, badLength},
        {"zero.jsgz", zeroLength, 200, zeroLength},
        {"cut.jsgz", truncated, 200, truncated},
        {"method.jsgz", badMethod, 500, "server error: Error in gzip header!"},
        {"plain.js", gz, 200, gz},  // only the gzip variants are decoded
    };
    for (const Case& c : cases) {
        Write(std::string("public/") + c.name, c.stored);
        TFetched f = Fetch(std::string("native://public/") + c.name);
        EXPECT_EQ(f.status, c.status) << c.name;
        EXPECT_EQ(f.status == 200 ? f.body : f.text, c.body) << c.name;
        if (f.status == 200) {
            EXPECT_EQ(f.mime, "application/javascript") << c.name;
            // The header follows the extension, not the outcome: even a .jsgz body delivered as
            // stored carries it.
            EXPECT_EQ(f.Header("Content-Encoding"), std::string(c.name) == "plain.js" ? "" : "gzip") << c.name;
        }
    }
}

TEST_F(NativeScheme, ZipEntries) {
    const std::string css = "body { color: red }";
    // Entry names match without regard to case and with "\" taken as "/", but the MIME type comes
    // from the extension as the URL spells it. img/b.PNG therefore finds IMG/B.PNG and yields
    // application/octet-stream, while img\b.png finds the same entry as image/png.
    Write("public/pack.zip", MakeZip({{"img/a.png", "PNG"},
                                      {"IMG/B.PNG", "PNG-B"},
                                      {"css/site.css", css},
                                      {"js/app.jsgz", Gzip("gz js")},
                                      {"big.bin", std::string(300000, 'q')}}));
    Write("c:/data/pack.zip", MakeZip({{"img/a.png", "DRIVE-PNG"}}));
    Write("public/notazip.zip", "this is not an archive");
    std::string noise(5000, '\0');
    // Varied bytes keep the deflated data long, as a run of one letter would not; the damage below
    // begins 200 bytes in.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string corrupt = MakeZip({{"x.txt", noise}});
    // find stops at the local header because the central directory, which repeats the name, comes
    // after the data. Adding 5 skips the name itself.
    const std::size_t data = corrupt.find("x.txt") + 5;  // the local header's name, then the data
    for (std::size_t i = data + 200; i < data + 208; ++i) corrupt[i] ^= 0x5A;
    Write("public/corrupt.zip", corrupt);
    struct Case { const char* url; int status; std::string body; const char* mime; } cases[] = {
        {"native://public/pack.zip/img/a.png", 200, "PNG", "image/png"},
        {"native://public/pack.zip/IMG/A.PNG", 200, "PNG", "application/octet-stream"},  // the URL's case
        {"native://public/pack.zip/img/b.PNG", 200, "PNG-B", "application/octet-stream"},
        {"native://public/pack.zip/img\\b.png", 200, "PNG-B", "image/png"},
        {"native://public/pack.zip/css/site.css", 200, css, "text/css"},
        {"native://public/pack.zip/js/app.jsgz", 200, "gz js", "application/javascript"},
        {"native://public/pack.zip/big.bin", 200, std::string(300000, 'q'), "application/octet-stream"},
        {"native://c://data/pack.zip/img/a.png", 200, "DRIVE-PNG", "image/png"},
        {"native://public/pack.zip/none.txt", 404, "Not found", ""},
        {"native://public/notazip.zip/a.txt", 500, "", ""},
        {"native://public/corrupt.zip/x.txt", 500, "server error: file unzip failed.", ""},
    };
    for (const Case& c : cases) {
        TFetched f = Fetch(c.url);
        EXPECT_EQ(f.status, c.status) << c.url;
        if (c.status == 200) {
            EXPECT_EQ(f.body, c.body) << c.url;
            EXPECT_EQ(f.mime, c.mime) << c.url;
        } else if (!c.body.empty()) {
            // The row for the file that is no archive leaves its expected text empty, so only its
            // status is checked.
            EXPECT_EQ(f.text, c.body) << c.url;
        }
    }
    EXPECT_EQ(Fetch("native://public/pack.zip/js/app.jsgz").Header("Content-Encoding"), "gzip");
    // Without a sub-path the archive itself is the answer.
    TFetched whole = Fetch("native://public/pack.zip");
    EXPECT_EQ(whole.mime, "application/zip");
    EXPECT_EQ(whole.body.substr(0, 2), "PK");
}

TEST_F(NativeScheme, BodiesArriveWholeInTheEnginesChunks) {
    std::string body(1000003, '\0');
    // i * 7 alone repeats every 256 bytes, and the chunk sizes in the loop below are multiples of
    // 256, so swapped or repeated chunks would look right. The i / 251 term shifts the pattern and
    // exposes them.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
    Write("public/big.bin", body);
    Write("public/empty.txt", "");
    for (int chunk : {4096, 65536, 1 << 21}) {
        TFetchOptions o;
        o.chunk = chunk;
        TFetched f = Fetch("native://public/big.bin", o);
        EXPECT_EQ(f.body, body) << chunk;
        // The count is rounded up: 1000003 bytes need 245 reads of 4096, 16 of 65536 and a single
        // one of 2 MiB, so no read may stop short of a full buffer before the last.
        EXPECT_EQ(f.reads, static_cast<int>((body.size() + chunk - 1) / chunk)) << chunk;
    }
    TFetchOptions tiny;
    tiny.chunk = 3;
    Write("public/seven.txt", "1234567");
    TFetched seven = Fetch("native://public/seven.txt", tiny);
    EXPECT_EQ(seven.body, "1234567");
    EXPECT_EQ(seven.reads, 3);
    TFetched empty = Fetch("native://public/empty.txt");
    EXPECT_EQ(empty.status, 200);
    // Fetch has also compared the announced length with the empty body, so it must have been 0.
    EXPECT_EQ(empty.reads, 0);
}
