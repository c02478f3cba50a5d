// Throughput of DownloadFile for a 200 MB file served over loopback by the scripted server,
// for several piece sizes with the side file's updates on and off, next to `curl -o` of the
// same URL. The sides take turns over the rounds and every downloaded file is compared with
// the served bytes; medians, ranges and the ratio to curl are printed. Asserts nothing on time.
//   bench_http [megabytes] [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ScriptedHttpServer.h"
#include "platform/CodePage.h"
#include "public/base/Http/HttpClient.h"

// Builds a list of sides, curl first and then six DownloadFile settings, each a closure that
// downloads the served file to one shared target path and returns its seconds or -1. The rounds
// call these closures in rotating order, and a time counts only after SameAs has matched the
// target with the bytes in memory. A failed download merely leaves out a figure, while wrong bytes
// end the program with 1.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The time covers starting curl and waiting for its exit as well as the transfer. A failed spawn,
// a death by signal and a non-zero exit code all give -1.
double CurlSeconds(const std::string& url, const std::string& file) {
    std::vector<std::string> args = {"curl", "-s", "-o", file, url};
    std::vector<char*> argv;
    // argv only points into the strings of args, so args must stay alive and unchanged until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return Seconds(start);
}

// Whether the file holds exactly the served bytes.
bool SameAs(const std::string& file, const std::string& content) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buf(1 << 20);
    std::size_t at = 0;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read usually comes up short and fails the stream, but gcount still counts its
        // bytes, so they are compared too.
        const auto got = static_cast<std::size_t>(in.gcount());
        // The length test comes first, so memcmp cannot read past the end of content when the file
        // is longer.
        if (at + got > content.size() || std::memcmp(buf.data(), content.data() + at, got) != 0) return false;
        at += got;
    }
    return at == content.size();
}

// Sorts a copy, so the caller's order stays. An even count averages the middle two: 1, 2, 3, 4
// gives 2.5. The list must not be empty, which main checks before calling.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Side {
    std::string name;
    std::function<double()> seconds;  // one download into the target; -1 when it failed
    std::vector<double> mbPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    auto content = std::make_shared<const std::string>(megabytes << 20, 'x');
    httptest::TScriptedHttpServer server([&](const httptest::TRequest& r) {
        return httptest::ServeFile(r, content, "Tue, 15 Nov 1994 08:12:31 GMT");
    });
    std::string url = server.Url("/big.bin");
    std::string folder = (std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string target = folder + "/big.bin";
    double mb = static_cast<double>(content->size()) / (1 << 20);

    std::vector<Side> sides;
    // Must stay first, because sides[0] is the baseline of the ratios below.
    sides.push_back({"curl -o", [&] { return CurlSeconds(url, target); }, {}});
    for (bool sideFile : {false, true}) {
        for (std::uint32_t piece : {16u << 10, 128u << 10, 1u << 20}) {
            char label[64];
            std::snprintf(label, sizeof label, "DownloadFile %4u KB%s", piece >> 10, sideFile ? " + side file" : "");
            // piece and sideFile are copied because the loop variables are gone when the rounds
            // run the closure; url and target live as long as main.
            sides.push_back({label, [&, piece, sideFile] {
                TIntfPtr<THttpClient> client(new THttpClient());
                client->SetDownloadBufferSize(piece);
                client->SetResumeBrokenTransfer(sideFile);
                client->DeleteDownloadFile(platform::Utf8ToUtf16(target));
                auto start = Clock::now();
                std::int32_t result = client->DownloadFile(platform::Utf8ToUtf16(url), platform::Utf8ToUtf16(target), {},
                                                           nullptr, nullptr);
                const double s = Seconds(start);
                if (result != 0) std::printf("download failed: %s\n", platform::Utf16ToUtf8(client->LastError()).c_str());
                return result == 0 ? s : -1;
            }, {}});
        }
    }

    // Each round starts with another side; every download is compared with the served bytes.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            // With seven sides, round 1 runs them as 1, 2, 3, 4, 5, 6, 0.
            Side& side = sides[(round + k) % sides.size()];
            // Without this, a side that wrote nothing could pass the comparison with the file of
            // the side before it.
            std::filesystem::remove(target);
            const double s = side.seconds();
            // Leaves out failures and keeps a zero time out of the division below. A side without
            // a single figure is printed as not available.
            if (s <= 0) continue;
            if (!SameAs(target, *content)) {
                std::fprintf(stderr, "wrong answer: %s wrote other bytes\n", side.name.c_str());
                return 1;
            }
            side.mbPerSecond.push_back(mb / s);
        }
    }
    std::printf("%zu MB over 127.0.0.1, %d rounds; medians [range]\n", megabytes, rounds);
    const double curl = sides[0].mbPerSecond.empty() ? 0 : Median(sides[0].mbPerSecond);
    for (const Side& side : sides) {
        if (side.mbPerSecond.empty()) {
            std::printf("%-34s (not available)\n", side.name.c_str());
            continue;
        }
        const double m = Median(side.mbPerSecond);
        std::printf("%-34s %8.1f MB/s [%.1f-%.1f]", side.name.c_str(), m,
                    *std::min_element(side.mbPerSecond.begin(), side.mbPerSecond.end()),
                    *std::max_element(side.mbPerSecond.begin(), side.mbPerSecond.end()));
        // Above 1 means faster than curl: 900 against 600 MB/s prints 1.50x.
        if (curl > 0 && &side != &sides[0]) std::printf("   %.2fx curl", m / curl);
        std::printf("\n");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
