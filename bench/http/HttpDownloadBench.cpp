// Throughput of DownloadFile for a 200 MB file served over loopback by the scripted server,
// for several piece sizes with the side file's updates on and off, next to `curl -o` of the
// same URL. Prints figures; asserts nothing.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ScriptedHttpServer.h"
#include "platform/CodePage.h"
#include "public/base/Http/HttpClient.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double CurlSeconds(const std::string& url, const std::string& file) {
    std::vector<std::string> args = {"curl", "-s", "-o", file, url};
    std::vector<char*> argv;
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

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    auto content = std::make_shared<const std::string>(megabytes << 20, 'x');
    httptest::TScriptedHttpServer server([&](const httptest::TRequest& r) {
        return httptest::ServeFile(r, content, "Tue, 15 Nov 1994 08:12:31 GMT");
    });
    std::string url = server.Url("/big.bin");
    std::string folder = (std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string target = folder + "/big.bin";
    double mb = static_cast<double>(content->size()) / (1 << 20);

    std::printf("%zu MB over 127.0.0.1, best of %d rounds\n", megabytes, rounds);
    double curlBest = 0;
    for (int i = 0; i < rounds; ++i) {
        double s = CurlSeconds(url, target);
        if (s > 0 && (curlBest == 0 || s < curlBest)) curlBest = s;
        std::filesystem::remove(target);
    }
    if (curlBest > 0) std::printf("%-34s %8.1f MB/s\n", "curl -o", mb / curlBest);
    else std::printf("%-34s (not available)\n", "curl -o");

    for (bool sideFile : {false, true}) {
        for (std::uint32_t piece : {16u << 10, 128u << 10, 1u << 20}) {
            TIntfPtr<THttpClient> client(new THttpClient());
            client->SetDownloadBufferSize(piece);
            client->SetResumeBrokenTransfer(sideFile);
            double best = 0;
            for (int i = 0; i < rounds; ++i) {
                client->DeleteDownloadFile(platform::Utf8ToUtf16(target));
                auto start = Clock::now();
                std::int32_t result = client->DownloadFile(platform::Utf8ToUtf16(url), platform::Utf8ToUtf16(target),
                                                           {}, nullptr, nullptr);
                double s = Seconds(start);
                if (result != 0) {
                    std::printf("download failed: %s\n", platform::Utf16ToUtf8(client->LastError()).c_str());
                    break;
                }
                if (best == 0 || s < best) best = s;
            }
            char label[64];
            std::snprintf(label, sizeof label, "DownloadFile %4u KB%s", piece >> 10, sideFile ? " + side file" : "");
            if (best > 0) {
                std::printf("%-34s %8.1f MB/s", label, mb / best);
                if (curlBest > 0) std::printf("   %.2fx curl", curlBest / best);
                std::printf("\n");
            }
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
