// With routed origins the engine's whole traffic goes through the local proxy. An https host that
// is not routed passes it as a plain tunnel and keeps its own certificate, which the engine checks
// against the authorities it trusts. This program runs in a mount namespace of its own in which
// those authorities are one made here, so the engine trusts this test's server and no other.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>
#include "engine/webkit/RouteCertificates.h"
#include "integration/engine/EngineHarness.h"
#include "integration/engine_routing/PrivateTrust.h"
#include "integration/engine_routing/TlsPageServer.h"

using namespace engine;
using namespace enginetest;

namespace {

// Made in main while the process has one thread: the authority trusted here, with a leaf for
// 127.0.0.1 only, and why there is no namespace when there is none.
wk::TRouteCertificates gServer;
std::string gBundle, gNoNamespace;

const char* kPage = "<!DOCTYPE html><html><head><title>served by the trusted host</title></head><body>ok</body></html>";

class TrustedHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gNoNamespace.empty()) GTEST_SKIP() << "the engine cannot be given an authority of the test: " << gNoNamespace;
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
    }
};

struct TNameCase {
    const char* name;
    const char* host;  // the address the page is loaded at; the leaf names 127.0.0.1
    bool accepted;
};

void PrintTo(const TNameCase& t, std::ostream* os) { *os << t.host; }

class TrustedHostAt : public TrustedHost, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(TrustedHostAt, LoadsThroughTheTunnelOnlyUnderItsOwnName) {
    const TNameCase& t = GetParam();
    TTlsPageServer server(gServer.ServerContext("127.0.0.1"), kPage);
    ASSERT_TRUE(server.Listening());
    const std::string url = std::string("https://") + t.host + ":" + std::to_string(server.Port()) + "/page.html";
    TBrowserWindow w(url);
    auto& c = *w.client;
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("page.html") || !c.loadErrors.empty(); }));
    RunFor(300);
    const auto connections = server.Connections();
    ASSERT_FALSE(connections.empty()) << "the engine never reached the server";
    for (const auto& conn : connections) EXPECT_TRUE(conn.fromThisProcess) << "every connection came through the proxy";
    EXPECT_TRUE(std::any_of(connections.begin(), connections.end(), [](const auto& k) { return k.clientHello; }))
        << "the engine's own handshake passed the tunnel untouched";
    if (t.accepted) {
        EXPECT_TRUE(c.loadErrors.empty()) << c.loadErrors[0].first;
        EXPECT_TRUE(c.MainLoaded("page.html"));
        EXPECT_NE(std::find(c.titles.begin(), c.titles.end(), "served by the trusted host"), c.titles.end());
        EXPECT_TRUE(std::any_of(connections.begin(), connections.end(), [](const auto& k) {
            return k.handshakeDone && k.requestLine == "GET /page.html HTTP/1.1";
        })) << "the server's own certificate was accepted and the page asked of it";
    } else {
        ASSERT_EQ(c.loadErrors.size(), 1u);
        EXPECT_EQ(c.loadErrors[0], std::make_pair(static_cast<int>(ERR_CERT_INVALID), url));
        EXPECT_FALSE(c.MainLoaded("page.html"));
        for (const auto& conn : connections) EXPECT_EQ(conn.requestLine, "") << "no request reached a misnamed host";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, TrustedHostAt,
                         ::testing::Values(TNameCase{"ItsCertificatesName", "127.0.0.1", true},
                                           TNameCase{"AnotherName", "localhost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The authority of the test is seen by this program and its children only.
TEST_F(TrustedHost, TheMachineKeepsItsOwnAuthorities) {
    const std::string mountPoint = std::string(" ") + kSystemTrustFile + " ";
    const std::string parent = "/proc/" + std::to_string(getppid());
    EXPECT_TRUE(Contents(kSystemTrustFile) == gServer.AuthorityPem()) << "here the system's authorities are the test's";
    EXPECT_NE(Contents("/proc/self/mountinfo").find(mountPoint), std::string::npos);
    const std::string theirs = Contents(parent + "/root" + kSystemTrustFile);
    ASSERT_FALSE(theirs.empty()) << "the machine's file as the parent process sees it";
    EXPECT_EQ(theirs.find(gServer.AuthorityPem()), std::string::npos) << "the machine's file never holds it";
    EXPECT_EQ(Contents(parent + "/mountinfo").find(mountPoint), std::string::npos) << "nor is anything mounted there";
}

// The bundle of the authority in a temporary folder, shown at the system's place; "" when done,
// the reason otherwise.
std::string TrustTheTestAuthority(std::string& folder) {
    char dir[] = "/tmp/cvtrustXXXXXX";
    if (!mkdtemp(dir)) return "no temporary folder";
    folder = dir;
    std::string error;
    if (!gServer.Make({"127.0.0.1"}, error)) return "no certificates: " + error;
    gBundle = folder + "/authorities.pem";
    FILE* f = std::fopen(gBundle.c_str(), "w");
    if (!f) return "the bundle cannot be written";
    const bool written = std::fputs(gServer.AuthorityPem().c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !written) return "the bundle cannot be written";
    return TrustOnlyInPrivateMounts(gBundle, error) ? std::string() : error;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string folder;
    if (!::testing::GTEST_FLAG(list_tests)) gNoNamespace = TrustTheTestAuthority(folder);
    const int result = RUN_ALL_TESTS();
    if (!gBundle.empty()) std::remove(gBundle.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
    return result;
}
