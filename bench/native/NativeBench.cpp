// Throughput of native:// answers through the engine seam (a plain file and a zip entry) next to
// a bare WebKitGTK URI-scheme handler that streams the same file. Rounds alternate which side goes
// first; every answer's length and checksum are checked; medians, ranges and ratios are printed.
// Needs a display (without one it starts an X server of its own).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <minizip/zip.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <webkit2/webkit2.h>

#include "Hostcore/portico/PorticoFolders.h"
#include "bench/shared/BenchEngine.h"
#include "bench/shared/WebViewBench.h"
#include "Hostcore/startup/PendingEngineUnits.h"
#include "engine/EngineApi.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

using namespace engine;
using namespace benchview;
namespace fs = std::filesystem;

namespace {

// Serves one 8 MiB body four ways and times page scripts that fetch it: through the engine seam as
// a plain file and as a zip entry, and through BareScheme from disk and from memory. main writes
// the files, starts the engine and registers its scheme, then opens one page on each side, whose
// WebKit view runs the loops built by FetchLoop. The byte sum taken over gBody is written into
// those loops, so the page itself checks each fetch. A wrong answer ends the run without a table.
constexpr size_t kBodySize = 8 * 1024 * 1024;
constexpr int kFetches = 6;
constexpr int kRounds = 7;
const std::string gIndex = "<!DOCTYPE html><html><body>bench</body></html>";
std::string gFolder;  // the files both sides serve
std::string gBody;    // the same bytes in memory, for the bare handler's fastest form

// MiB/s over kFetches fetches; -1 when an answer has the wrong length or sum.
std::string FetchLoop(const std::string& url, double sum) {
    // The text is a function body that awaits its fetches. Adding up each 4096th byte reads 2048
    // of the 8388608, which keeps the check small. The sum is written with decimals, as in
    // 5.000000, which JavaScript compares by value. Six fetches are 48 MiB, so 0.5 s returns 96;
    // the checks are part of that time.
    return "const t0 = performance.now(); for (let i = 0; i < " + std::to_string(kFetches) +
           "; ++i) { const b = new Uint8Array(await (await fetch('" + url + "')).arrayBuffer());"
           " if (b.length !== " + std::to_string(kBodySize) + ") return -1;"
           " let s = 0; for (let j = 0; j < b.length; j += 4096) s += b[j]; if (s !== " + std::to_string(sum) + ") return -1; }"
           " return " + std::to_string(kFetches * kBodySize) + " / ((performance.now() - t0) / 1000) / 1048576;";
}

// The bare side: the file named by the path streamed from disk, or ("mem") the bytes in memory.
void BareScheme(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path && std::strstr(path, "mem")) {
        // The stream borrows the bytes of gBody without copying them, so gBody must not change
        // while requests run.
        GInputStream* mem = g_memory_input_stream_new_from_data(gBody.data(), static_cast<gssize>(gBody.size()), nullptr);
        WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(mem, static_cast<gint64>(gBody.size()));
        webkit_uri_scheme_response_set_content_type(resp, "application/octet-stream");
        webkit_uri_scheme_request_finish_with_response(request, resp);
        g_object_unref(resp);
        g_object_unref(mem);
        return;
    }
    const std::string name = path && std::strstr(path, "big") ? "big.bin" : "index.html";
    GFile* file = g_file_new_for_path((gFolder + name).c_str());
    GFileInputStream* in = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    // A request has to be finished on failure too, or the page would keep waiting for its answer.
    if (!in) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "missing");
        webkit_uri_scheme_request_finish_error(request, e);
        g_error_free(e);
        return;
    }
    // The announced length comes from the constants and not from the file, so it holds only while
    // main writes exactly these bytes.
    const gint64 size = name == "big.bin" ? static_cast<gint64>(kBodySize) : static_cast<gint64>(gIndex.size());
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(G_INPUT_STREAM(in), size);
    webkit_uri_scheme_response_set_content_type(resp, name == "big.bin" ? "application/octet-stream" : "text/html");
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(in);
}

// Receives the engine's callbacks for the seam's browser: main polls loaded and then takes the
// view from browser.
class TBenchClient : public CefRefCounted<ICefClient> {
public:
    void OnAfterCreated(CefRefPtr<ICefBrowser> b) override { browser = b; }
    void OnLoadEnd(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame> f, int) override { if (f->IsMain()) loaded = true; }
    CefRefPtr<ICefBrowser> browser;
    bool loaded = false;
};

}  // namespace

int main(int, char** argv) {
    benchview::EnsureDisplay(argv);
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // folder's path without a closing slash.
    char pattern[] = "/tmp/native_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    gFolder = std::string(pattern) + "/public/";
    fs::create_directories(gFolder);
    std::string& body = gBody;
    body.assign(kBodySize, '\0');
    double sum = 0;
    // Letters only, so a byte has the same value as a signed char and in the page's Uint8Array.
    // The pattern moves on one extra letter every 4093 bytes: offsets 0, 1 and 4093 hold a, f and
    // e, where the last would otherwise be d.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 31 + i / 4093) % 26);
    for (size_t j = 0; j < body.size(); j += 4096) sum += static_cast<unsigned char>(body[j]);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(gFolder + "big.bin", std::ios::binary) << body;
    std::ofstream(gFolder + "index.html", std::ios::binary) << gIndex;
    zipFile zip = zipOpen64((gFolder + "pack.zip").c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    // Deflated, so the zip side's figure includes unpacking.
    zipOpenNewFileInZip(zip, "big.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size()));
    zipCloseFileInZip(zip);
    // Writes the archive's central directory, without which the entry could not be found.
    zipClose(zip, nullptr);

    const std::string folder = platform::ProgramFolder();
    const TCefEngineApi* bound = BindBenchEngine(folder);
    if (!bound) return 1;
    const TCefEngineApi& api = *bound;
    TCefSettings settings;
    settings.browserSubprocessPath = platform::JoinPath(folder, "libEngineFramework.so");
    if (!api.initialize(&settings, nullptr)) { std::fprintf(stderr, "engine cannot start (no display?)\n"); return 1; }
    SetHostcoreFolderForTests(std::string(pattern) + "/module");
    RegisterNativeScheme(pattern);
    CefRefPtr<TBenchClient> client(new TBenchClient);
    TCefBrowserSettings bs;
    api.browser_create(Window(), client.get(), "native://public/index.html", &bs);
    if (!RunUntil([&] { return client->loaded; }, 60000)) { std::fprintf(stderr, "native page did not load\n"); return 1; }
    // The window handle is used as the WebKit view itself, so RunJs can drive both sides alike.
    auto* seamView = static_cast<WebKitWebView*>(client->browser->GetHost()->GetWindowHandle());

    WebKitWebContext* bare = webkit_web_context_new();
    // Has to happen before this context starts its first web process.
    if (geteuid() == 0) webkit_web_context_set_sandbox_enabled(bare, FALSE);
    webkit_web_context_register_uri_scheme(bare, "barebench", BareScheme, nullptr, nullptr);
    WebKitWebView* bareView = NewViewInWindow(bare);
    if (!LoadAndWait(bareView, "barebench://b/index.html")) { std::fprintf(stderr, "bare page did not load\n"); return 1; }

    const std::string fileLoop = FetchLoop("native://public/big.bin", sum);
    const std::string zipLoop = FetchLoop("native://public/pack.zip/big.bin", sum);
    const std::string bareLoop = FetchLoop("barebench://b/big.bin", sum);
    const std::string memLoop = FetchLoop("barebench://b/mem", sum);
    // Warm both sides once (and check that every side answers correctly).
    for (auto [view, loop] : {std::pair{seamView, &fileLoop}, {seamView, &zipLoop}, {bareView, &bareLoop}, {bareView, &memLoop}})
        if (RunJs(view, *loop) < 0) { std::fprintf(stderr, "a warm-up answer was wrong\n"); return 1; }

    std::vector<double> file, zipped, bareRounds, memRounds;
    bool wrong = false;
    // A failed run is stored as -1 but never reaches a printed median, since wrong ends the
    // program before the table.
    auto take = [&](std::vector<double>& into, WebKitWebView* view, const std::string& loop) {
        const double v = RunJs(view, loop);
        if (v < 0) wrong = true;
        into.push_back(v);
    };
    // Even rounds run file, zip, memory, bare; odd rounds run bare, memory, file, zip. With seven
    // rounds the seam goes first four times.
    for (int i = 0; i < kRounds; ++i) {
        if (i % 2) {
            take(bareRounds, bareView, bareLoop);
            take(memRounds, bareView, memLoop);
        }
        take(file, seamView, fileLoop);
        take(zipped, seamView, zipLoop);
        if (i % 2 == 0) {
            take(memRounds, bareView, memLoop);
            take(bareRounds, bareView, bareLoop);
        }
    }
    if (wrong) { std::fprintf(stderr, "an answer had the wrong length or content\n"); return 1; }
    const std::string per = "8 MiB bodies, median of " + std::to_string(kRounds) + " rounds";
    auto row = [](const std::string& what, double v, const std::string& unit) {
        std::printf("%-78s %9.1f %s\n", what.c_str(), v, unit.c_str());
    };
    std::printf("%-78s %12s\n", "measure", "value");
    row("native:// plain file through the seam, " + per, Median(file), "MiB/s" + Range(file));
    row("native:// zip entry through the seam, " + per, Median(zipped), "MiB/s" + Range(zipped));
    row("bare URI-scheme handler streaming the file, " + per, Median(bareRounds), "MiB/s" + Range(bareRounds));
    row("bare handler, same bytes from memory, " + per, Median(memRounds), "MiB/s" + Range(memRounds));
    const double b = Median(bareRounds), m = Median(memRounds);
    // 900 against 1000 MiB/s gives 0.90; a zero bare median prints 0 and avoids the division.
    std::printf("%-78s %9.2f x\n", "native file / bare (medians; target at least 0.9)", b > 0 ? Median(file) / b : 0);
    std::printf("%-78s %9.2f x\n", "native zip entry / bare (medians; target at least 0.9)", b > 0 ? Median(zipped) / b : 0);
    std::printf("%-78s %9.2f x\n", "native file / bare from memory (medians)", m > 0 ? Median(file) / m : 0);
    std::printf("%-78s %9.2f x\n", "native zip entry / bare from memory (medians)", m > 0 ? Median(zipped) / m : 0);
    // _exit flushes no streams and runs no destructors, so the output and the temporary folder are
    // dealt with by hand first.
    std::fflush(stdout);
    fs::remove_all(pattern);
    _exit(0);  // the engine's threads are not taken down one by one
}
