// The local web server of the sample application's offline host: it serves the files of a site
// folder on 127.0.0.1, and a login that sets a cookie. It writes the port it listens on (to the
// file given with --port-file, and to its output) and runs until it is told to stop (SIGTERM,
// SIGINT).
//
//   SampleServer <site folder> [--port-file <file>]
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ScriptedHttpServer.h"
#include "SiteFiles.h"

namespace {

using httptest::TRequest;
using httptest::TResponse;

std::string QueryValue(const std::string& query, const std::string& name) {
    std::istringstream in(query);
    for (std::string pair; std::getline(in, pair, '&');)
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    return {};
}

// Letters, digits, "-" and "_" only: the name goes into a cookie and back into pages.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

TResponse Answer(const std::string& site, const TRequest& request) {
    const std::string target = request.target;
    const std::size_t q = target.find('?');
    const std::string path = target.substr(0, q), query = q == std::string::npos ? "" : target.substr(q + 1);
    if (request.method != "GET" && request.method != "HEAD") return TResponse::Text(405, "Method Not Allowed", "");
    if (path == "/login") {
        const std::string user = QueryValue(query, "user");
        if (!PlainName(user)) return TResponse::Text(400, "Bad Request", "a user name of letters and digits");
        TResponse r = TResponse::Text(302, "Found", "");
        r.headers = {{"Set-Cookie", "SampleLogin=" + user + "; Path=/; Max-Age=86400"},
                     {"Location", std::string("/account.html") + (("&" + query + "&").find("&tour&") != std::string::npos ? "?tour" : "")},
                     {"Cache-Control", "no-store"}};
        return r;
    }
    const std::optional<std::string> file = SiteFile(site, path);
    if (!file) return TResponse::Text(404, "Not Found", "not found");
    std::ifstream in(*file, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    TResponse r = TResponse::Text(200, "OK", body.str());
    r.headers = {{"Content-Type", SiteContentType(*file)}};
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--port-file")) {
        std::cerr << "usage: SampleServer <site folder> [--port-file <file>]\n";
        return 2;
    }
    const std::string site = argv[1];
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the server's threads start, so that only sigwait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    httptest::TScriptedHttpServer server([site](const TRequest& r) { return Answer(site, r); });
    if (argc == 4) {
        const std::string file = argv[3], temporary = file + ".tmp";
        std::ofstream(temporary) << server.Port() << "\n";
        std::rename(temporary.c_str(), file.c_str());
    }
    std::cout << "SampleServer: serving " << site << " on http://127.0.0.1:" << server.Port() << "/" << std::endl;
    int signal = 0;
    sigwait(&stop, &signal);
    std::cout << "SampleServer: stopped" << std::endl;
    return 0;
}
