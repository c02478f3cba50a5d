/*
 * Builds a throwaway root, module folder and system drive for each test and drives requests
 * against them. SetUp points the host at the new folders, Write and CopyLibrary fill them through
 * Place, and Fetch plays the engine's part: process a request, wait for the callback, take the
 * headers, then read the body until nothing is left. The folder paths are static and overwritten
 * by each SetUp, so tests in one process have to run one after another.
 */
#include "unit/native_scheme/NativeSchemeFixture.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <zlib.h>

#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/native/WebNativeScheme.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "engine/CefV8.h"
#include "platform/MessageLoop.h"

namespace fs = std::filesystem;

std::string NativeScheme::sTemp, NativeScheme::sRoot, NativeScheme::sModule, NativeScheme::sDrive;

// The first entry whose name matches exactly, case included, wins. An absent header and an empty
// one both come back as "", so a test cannot tell them apart here.
std::string TFetched::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return {};
}

namespace {

class TTestCallback : public engine::CefRefCounted<engine::ICefCallback> {
public:
    void Cont() override { continued = true; }
    void Cancel() override { cancelled = true; }
    // Atomic because Cont may run on the scheme's own thread while Fetch polls the flag on the
    // main thread.
    std::atomic<bool> continued{false}, cancelled{false};
};

// A sub-frame as the engine names the sender of a request.
class TSubFrame : public engine::CefRefCounted<engine::ICefFrame> {
public:
    explicit TSubFrame(std::string url) : url_(std::move(url)) {}
    bool IsValid() const override { return true; }
    bool IsMain() const override { return false; }
    int64_t GetIdentifier() const override { return 7; }
    std::string GetName() const override { return "sub"; }
    std::string GetUrl() const override { return url_; }
    engine::CefRefPtr<engine::ICefBrowser> GetBrowser() const override { return nullptr; }
    void LoadUrl(const std::string&) override {}
    void ExecuteJavaScript(const std::string&, const std::string&, int) override {}
    void GetSource(engine::CefRefPtr<engine::ICefStringVisitor>) override {}
    engine::CefRefPtr<engine::ICefv8Context> GetV8Context() const override { return nullptr; }

private:
    std::string url_;
};

}  // namespace

void NativeScheme::SetUp() {
    char pattern[] = "/tmp/native_scheme_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    sTemp = pattern;
    sRoot = sTemp + "/root/";
    sModule = sTemp + "/module/";
    sDrive = sTemp + "/system/";
    for (const std::string& d : {sRoot, sModule, sDrive}) fs::create_directories(d);
    // The variable names the folder behind sDrive, so a file written as "c:/data/d.txt" is the one
    // that the drive form of a native address reaches.
    setenv("CORVANE_SYSTEM_ROOT", (sTemp + "/system").c_str(), 1);
    setenv("CORVANE_DRIVES", "", 1);
    SetHostcoreFolderForTests(sModule);
    SetDefaultRootPath(sRoot);
}

// The scheme is shut down before its folders go. The error_code overload keeps a failed delete
// from throwing out of TearDown.
void NativeScheme::TearDown() {
    DoneNativeScheme();
    SetHostcoreFolderForTests("");
    std::error_code ec;
    fs::remove_all(sTemp, ec);
}

// "//js/app.js" becomes sModule + "js/app.js", "c:/data/d.txt" becomes sDrive + "data/d.txt", and
// other names land under the root. Only a lower-case "c:/" is recognised.
std::string NativeScheme::Place(const std::string& path) {
    if (path.rfind("//", 0) == 0) return sModule + path.substr(2);
    if (path.rfind("c:/", 0) == 0) return sDrive + path.substr(3);
    return sRoot + path;
}

void NativeScheme::Write(const std::string& path, const std::string& bytes) {
    const std::string full = Place(path);
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
}

void NativeScheme::CopyLibrary(const std::string& from, const std::string& rootRelative) {
    const std::string to = Place(rootRelative);
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

TFetched NativeScheme::Fetch(const std::string& url, const TFetchOptions& options) {
    engine::CefRefPtr<engine::ICefRequest> request = engine::CefRequestCreate();
    request->SetUrl(url);
    request->SetMethod(options.method);
    if (!options.referer.empty()) request->SetHeaderMap({{"Referer", options.referer}});
    engine::CefRefPtr<engine::ICefFrame> frame;
    if (!options.frameUrl.empty()) frame = engine::CefRefPtr<engine::ICefFrame>(new TSubFrame(options.frameUrl));
    engine::CefRefPtr<TWebNativeScheme> scheme(new TWebNativeScheme(nullptr, frame, "native", request));
    engine::CefRefPtr<TTestCallback> callback(new TTestCallback);
    TFetched out;
    EXPECT_TRUE(scheme->ProcessRequest(request, options.sync ? nullptr : engine::CefRefPtr<engine::ICefCallback>(callback.get())));
    // Without a callback nothing can report completion, so the flag is set by hand; the wait loop
    // is then skipped and the response is read at once.
    if (options.sync) callback->continued = true;
    // Plug-in calls continue from the scheme's own thread, some after work on this main thread.
    for (int i = 0; i < 20000 && !callback->continued; ++i) {
        // Messages are pumped because work queued to this thread would otherwise never run. With
        // 20000 rounds of 500 microseconds, a request that never continues fails after ten seconds
        // or a little more.
        platform::ProcessPendingMessages();
        if (!callback->continued) usleep(500);
    }
    EXPECT_TRUE(callback->continued) << url;
    engine::CefRefPtr<engine::ICefResponse> response = engine::CefResponseCreate();
    int64_t length = -1;
    scheme->GetResponseHeaders(response, length, out.redirect);
    out.status = response->GetStatus();
    out.text = response->GetStatusText();
    out.mime = response->GetMimeType();
    out.headers = response->GetHeaderMap();
    std::vector<char> buffer(static_cast<std::size_t>(options.chunk));
    for (;;) {
        int got = 0;
        if (!scheme->ReadResponse(buffer.data(), options.chunk, got, nullptr) || got == 0) break;
        EXPECT_LE(got, options.chunk);
        out.body.append(buffer.data(), static_cast<std::size_t>(got));
        ++out.reads;
    }
    // The announced length has to equal the bytes delivered; the -1 it started from would fail
    // even for an empty body.
    EXPECT_EQ(static_cast<int64_t>(out.body.size()), length) << url;
    return out;
}

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    char name[] = "/tmp/native_zip_XXXXXX";
    const int fd = mkstemp(name);
    // mkstemp serves only to reserve a unique name; minizip opens the file by path itself.
    close(fd);
    zipFile zip = zipOpen64(name, APPEND_STATUS_CREATE);
    for (const auto& [entry, bytes] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED, 1);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(name, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    return all;
}

std::string Gzip(const std::string& bytes) {
    z_stream z{};
    // 15 + 16 asks zlib for the largest window and a gzip wrapper instead of a zlib one.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH is enough because the buffer is sized from deflateBound; total_out
    // then trims the unused tail.
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
