// Save and load times of one folder's index with 1k, 10k and 100k entries: the manager writes
// (SaveRes) and a fresh manager reads (LoadIndex) the same file. Rounds alternate which side goes
// first; every load is checked for the full entry count; medians and ranges are printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Hostcore/offline/ResManage.h"
#include "Hostcore/u_public.h"

namespace fs = std::filesystem;

namespace {
constexpr int kRounds = 7;

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct TFigures {
    std::vector<double> v;
    double Median() {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// A manager holding `n` stored entries of "web" (stored through its thread, as in use).
PCvResoureData Entry(const std::string& root, int i) {
        auto* r = new TCvResoureData();
        r->sUrl = "http://h/static/js/module" + std::to_string(i) + ".js?v=3";
        r->sFileExt = ".js";
        r->sBufferDir = "web";
        r->sBufferHost = "http://h/";
        r->sStoreRoot = root + "web/";
        r->sIndexKey = "static/js/module" + std::to_string(i) + ".js?v=3";
        r->MimeType = "application/javascript";
        r->sLastModify = "Sat, 26 Dec 2026 10:00:00 GMT";
        r->mResource = "x";
        r->bNeedSave = true;
        return r;
}

void Drain(TResManage& m) {
    while (m.PendingCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Fill(TResManage& m, const std::string& root, int n) {
    m.LoadIndex(root, "", 0, {{"web", "http://h/"}});
    m.Timings.afterRecord = 0;
    m.Timings.saveQuiet = 1 << 30;
    for (int i = 0; i < n; ++i) m.AppendRes(Entry(root, i));
    m.Start("");
    Drain(m);
    m.SaveRes();
}

void Restore(TResManage& m, const std::string& root, int i) {
    m.AppendRes(Entry(root, i));
    Drain(m);
}
}  // namespace

int main() {
    const fs::path base = fs::temp_directory_path() / ("offline-bench-" + NewGuidText());
    int bad = 0;
    std::printf("%-8s %-6s %12s %12s %12s\n", "entries", "side", "median ms", "min ms", "max ms");
    for (int n : {1000, 10000, 100000}) {
        const std::string root = (base / std::to_string(n)).string() + "/";
        TResManage m;
        Fill(m, root, n);
        TFigures save, load;
        for (int round = 0; round < kRounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                if ((side + round) % 2 == 0) {
                    Restore(m, root, round);  // one changed entry makes the folder due
                    auto t0 = std::chrono::steady_clock::now();
                    m.SaveRes();
                    save.v.push_back(Ms(t0, std::chrono::steady_clock::now()));
                } else {
                    TResManage reader;
                    auto t0 = std::chrono::steady_clock::now();
                    reader.LoadIndex(root, "", 0, {{"web", "http://h/"}});
                    load.v.push_back(Ms(t0, std::chrono::steady_clock::now()));
                    if (reader.EntryCount("web") != n) ++bad;
                }
            }
        }
        for (auto* f : {&save, &load}) {
            const double med = f->Median();
            std::printf("%-8d %-6s %12.2f %12.2f %12.2f\n", n, f == &save ? "save" : "load", med, f->v.front(),
                        f->v.back());
        }
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    if (bad) std::printf("WRONG ANSWERS: %d loads missed entries\n", bad);
    return bad ? 1 : 0;
}
