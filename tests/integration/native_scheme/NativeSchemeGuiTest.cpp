// The native scheme registered with the real engine: a page whose script, stylesheet and images
// come from native:// files, from a zip archive and from a plug-in call.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <minizip/zip.h>

#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/startup/PendingEngineUnits.h"
#include "integration/engine/EngineHarness.h"

namespace fs = std::filesystem;
using namespace enginetest;

namespace {

// A 1x1 GIF.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                       43);

// Binary mode keeps the bytes as given, which the GIF needs. The stream closes at the end of the
// statement, so the file is complete on return.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes a new archive with the entries in the given order, their names stored exactly as spelled.
// The sizes come from the strings, so entries may contain zero bytes.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(path.parent_path());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        // An entry has to be closed before the next one is opened.
        zipCloseFileInZip(zip);
    }
    // Closing writes the archive's directory; without it the file could not be read as a zip.
    zipClose(zip, nullptr);
}

// Each resource leaves a trace of its own: a script sets a variable, a stylesheet a computed
// style, an image its natural width, which is 0 if it failed to load. The load event comes after
// all of them, and the fetches are awaited in turn. The title is set last, so a title beginning
// with "done:" means that the whole report is ready. An exception from a fetch is added to the
// report instead of leaving the test to time out.
const char* kPage = R"(<!DOCTYPE html><html><head>
<link rel="stylesheet" href="site.css">
<link rel="stylesheet" href="pack.zip/css/zip.css">
<script src="app.js"></script>
<script src="pack.zip/js/lib.js"></script>
<script src="tools/T.dll/Host"></script>
</head><body>
<p id="p">text</p><img id="file" src="img/a.gif"><img id="zipped" src="pack.zip/img/b.gif">
<script>
window.addEventListener('load', async () => {
  const parts = [];
  parts.push('app=' + (window.appLoaded === 1));
  parts.push('lib=' + (window.libLoaded === 2));
  parts.push('pluginjs=' + (window.pluginLoaded === 3));
  parts.push('css=' + getComputedStyle(document.getElementById('p')).color);
  parts.push('zipcss=' + getComputedStyle(document.body).marginLeft);
  parts.push('file=' + document.getElementById('file').naturalWidth);
  parts.push('zipped=' + document.getElementById('zipped').naturalWidth);
  try {
    const r = await fetch('tools/T.dll/Plain', {method: 'Hello'});
    parts.push('plugin=' + r.status + '/' + r.headers.get('zeroed'));
    const missing = await fetch('tools/T.dll/Nope', {method: 'Hello'});
    parts.push('nope=' + missing.status);
    // The plug-in calls a page function back in this frame.
    const called = new Promise(res => { window.onNative = (n, s, f) => res(n + '|' + s + '|' + f); });
    await fetch('tools/T.dll/Host', {method: 'Call'});
    parts.push('call=' + await called);
  } catch (e) { parts.push('plugin=error ' + e); }
  document.title = 'done:' + parts.join(';');
});
</script></body></html>)";

}  // namespace

// Lays out a site in a temporary folder, registers the native scheme on it and lets the page test
// itself. The only result that comes back is the window title, so one string comparison covers
// files, archive entries and plug-in calls together.
TEST(NativeSchemeGui, PageLoadsFilesZipEntriesAndPluginAnswers) {
    ASSERT_NE(Engine(), nullptr) << "engine did not start";
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/native_gui_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = fs::path(pattern) / "root";
    // Points the module folder into the temporary tree as well; it is set back to empty at the
    // end.
    SetHostcoreFolderForTests((fs::path(pattern) / "module").string());
    Write(root / "public/index.html", kPage);
    Write(root / "public/site.css", "#p { color: rgb(1, 2, 3); }");
    Write(root / "public/app.js", "window.appLoaded = 1;");
    Write(root / "public/img/a.gif", kGif);
    // The stylesheet is stored as CSS/ZIP.CSS while the page asks for css/zip.css, so the 17px
    // margin appears only if archive names are matched without regard to case.
    WriteZip(root / "public/pack.zip",
             {{"CSS/ZIP.CSS", "body { margin-left: 17px; }"}, {"js/lib.js", "window.libLoaded = 2;"}, {"img/b.gif", kGif}});
    fs::create_directories(root / "public/tools");
    // The page asks for tools/T.dll, but the file on disk is libT.so: the scheme has to map the
    // one name to the other.
    fs::copy_file(NATIVE_TEST_PLUGIN, root / "public/tools/libT.so");
    // Must come before the window is created, since its very first address already uses the
    // scheme.
    RegisterNativeScheme(root.string());

    TBrowserWindow w("native://public/index.html");
    ASSERT_TRUE(w.created);
    auto& c = *w.client;
    // If the wait runs out, the last title is printed, which shows how far the page came.
    ASSERT_TRUE(RunUntil([&] { return !c.titles.empty() && c.titles.back().rfind("done:", 0) == 0; }))
        << (c.titles.empty() ? "no title" : c.titles.back());
    // A missing plug-in function answers 404 and does not break the calls after it. The call back
    // into the page delivers an integer, a text with an apostrophe, which would break carelessly
    // quoted script, and a fraction.
    EXPECT_EQ(c.titles.back(),
              "done:app=true;lib=true;pluginjs=true;css=rgb(1, 2, 3);zipcss=17px;file=1;zipped=1;plugin=200/yes;nope=404;call=7|it's|2.5");

    // The scheme is shut down before its files are deleted.
    DoneNativeScheme();
    SetHostcoreFolderForTests("");
    fs::remove_all(pattern);
}
