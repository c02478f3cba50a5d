// Latency of a cache hit (the offline cache's handler answering from its store while the network
// is down) next to the native scheme's handler serving the same file from the program folder.
// Both are driven as the engine drives a resource handler: process, headers, 64 KiB reads.
// Rounds alternate which side goes first; every answer's status and bytes are checked; medians,
// ranges and the ratio are printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/native/WebNativeScheme.h"
#include "Hostcore/offline/ResManage.h"
#include "Hostcore/offline/ResourceHandle.h"
#include "tests/unit/offline_cache/HandlerDriver.h"

namespace fs = std::filesystem;

namespace {

// Puts each test body in two places, as a file under native/public and as a stored entry of the
// manager, and then times Loop over two closures that answer it through either handler. The entry
// has to be stored before the rounds begin, so main waits for the manager after handing it the
// record. Wrong answers add up in one counter over all sizes and decide the exit code, while a
// missed ratio is only printed.
constexpr int kRounds = 9;
const std::string kHost = "http://cache.bench/app/";

// Takes the element at size / 2, the true middle because kRounds is odd: the fifth of nine. It
// sorts a copy.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

engine::CefRefPtr<engine::ICefRequest> Request(const std::string& url) {
    auto r = engine::CefRequestCreate();
    r->SetUrl(url);
    r->SetMethod("GET");
    return r;
}

// Mean microseconds per answer over `fetches`; counts the wrong answers into `bad`.
double Loop(const std::function<handlertest::TDriven()>& fetch, int fetches, const std::string& expected, int& bad) {
    // Building the handler and comparing the body both fall inside the measured time, on either
    // side. 300 fetches in 6000 microseconds give 20.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < fetches; ++i) {
        handlertest::TDriven d = fetch();
        if (d.status != 200 || d.body != expected) ++bad;
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / fetches;
}

}  // namespace

int main() {
    const fs::path temp = fs::temp_directory_path() / ("cache_hit_bench_" + std::to_string(::getpid()));
    fs::create_directories(temp / "native/public");
    // The closing slash matters, because folder names are appended directly, as in store + "app/".
    const std::string store = (temp / "store").string() + "/";
    SetDefaultRootPath((temp / "native").string() + "/");

    TResManage manage;
    manage.LoadIndex(store, "", 1000, {{"app", kHost}});
    manage.Timings.idle = 2;
    manage.Start("http://127.0.0.1:1/");

    std::printf("%-9s %-7s %12s %12s %12s\n", "size", "side", "median us", "min us", "max us");
    int bad = 0;
    bool met = true;
    // Sizes with how many answers one side gives per round.
    const std::pair<std::size_t, int> sizes[] = {{4 * 1024, 300}, {256 * 1024, 60}, {2 * 1024 * 1024, 12}};
    for (const auto& [size, fetches] : sizes) {
        std::string body(size, '\0');
        // The pattern repeats every 251 bytes, which does not divide 64 KiB, so a read delivered
        // twice or out of place fails the comparison. The size sets the first byte: 4096 % 251 is
        // 80.
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + size) % 251);
        const std::string name = "f" + std::to_string(size) + ".js";
        std::ofstream(temp / "native/public" / name, std::ios::binary) << body;
        auto* stored = new TCvResoureData();
        stored->sUrl = kHost + name;
        stored->sBufferDir = "app";
        stored->sBufferHost = kHost;
        stored->sStoreRoot = store + "app/";
        // Comes after the address, folder and host are set, as the call is given the record
        // itself.
        stored->sIndexKey = manage.MakeIndexKey(*stored, nullptr);
        stored->mResource = body;
        stored->MimeType = "application/javascript";
        stored->bNeedSave = true;
        stored->bFinished = true;
        // Taken before AppendRes, because the wait below ends only when nothing is pending and the
        // count has moved from this value; otherwise the rounds could start before the entry is
        // stored.
        const int before = manage.EntryCount("app");
        manage.AppendRes(stored);
        while (manage.PendingCount() > 0 || manage.EntryCount("app") == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Cleared only after this size's entry is in, and before its rounds are timed.
        manage.bCanConect = false;

        const std::string cacheUrl = kHost + name;
        // Each answer gets its own record, request and handler, so these objects carry nothing
        // over from one fetch to the next.
        auto cache = [&] {
            auto* rec = new TCvResoureData();
            rec->sUrl = rec->sIndexKey = cacheUrl;
            rec->sBufferDir = "app";
            rec->sBufferHost = kHost;
            rec->sStoreRoot = store + "app/";
            auto request = Request(cacheUrl);
            engine::CefRefPtr<TcvCefResourceHandle> h(
                new TcvCefResourceHandle(rec, nullptr, nullptr, "", request, false, &manage));
            return handlertest::Drive(h, request);
        };
        const std::string nativeUrl = "https://native//public/" + name;
        auto native = [&] {
            auto request = Request(nativeUrl);
            engine::CefRefPtr<TWebNativeScheme> h(new TWebNativeScheme(nullptr, nullptr, "native", request));
            return handlertest::Drive(h, request);
        };
        std::vector<double> cacheUs, nativeUs;
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                cacheUs.push_back(Loop(cache, fetches, body, bad));
                nativeUs.push_back(Loop(native, fetches, body, bad));
            } else {
                nativeUs.push_back(Loop(native, fetches, body, bad));
                cacheUs.push_back(Loop(cache, fetches, body, bad));
            }
        }
        for (auto* side : {&cacheUs, &nativeUs}) {
            std::printf("%-9zu %-7s %12.1f %12.1f %12.1f\n", size, side == &cacheUs ? "cache" : "native", Median(*side),
                        *std::min_element(side->begin(), side->end()), *std::max_element(side->begin(), side->end()));
        }
        const double ratio = Median(cacheUs) / Median(nativeUs);
        // One size that misses keeps met false whatever later sizes give; 30 against 20
        // microseconds is 1.50 and misses.
        met = met && ratio <= 1.2;
        std::printf("%-9zu ratio cache/native %.2f (target at most 1.20)\n", size, ratio);
    }
    if (bad) std::printf("WRONG ANSWERS: %d\n", bad);
    std::printf("%s\n", met ? "target met" : "target missed");
    std::error_code ec;
    // With the error code overload a failed removal does not throw, so the exit code below is
    // still returned.
    fs::remove_all(temp, ec);
    return bad ? 1 : 0;
}
