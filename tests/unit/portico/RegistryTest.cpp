/*
 * Exercises the frame's in-memory lookups: pointers registered under a name, a counter shared by
 * threads, and the match of an address against the offline host list. The registry and counter
 * tests work on the frame as the fixture's SetUp reset it, while the host lookup first calls
 * Gather, because its list comes from the manifest.
 */
#include <thread>

#include "unit/portico/PorticoFixture.h"

TEST_F(PorticoTest, ContextRegistry) {
    TPortico& p = GetPortico();
    // Only the addresses of these variables matter: they stand for two distinct contexts.
    int first = 0, second = 0;
    EXPECT_TRUE(p.RegContext("MivoContext", &first));
    EXPECT_FALSE(p.RegContext("MivoContext", &second));
    EXPECT_EQ(p.GetContext("MivoContext"), &first);
    EXPECT_EQ(p.GetContext("mivocontext"), nullptr);  // exact bytes
    EXPECT_TRUE(p.UnRegContext("MivoContext", &second));  // the pointer is not compared
    EXPECT_FALSE(p.UnRegContext("MivoContext", &first));
    EXPECT_EQ(p.GetContext("MivoContext"), nullptr);
}

TEST_F(PorticoTest, FormRegistry) {
    TPortico& p = GetPortico();
    int a = 0, b = 0;
    EXPECT_FALSE(p.AppendForm("", &a));
    EXPECT_TRUE(p.AppendForm("win", &a));
    EXPECT_FALSE(p.AppendForm("win", &b));
    EXPECT_EQ(p.GetForm("win"), &a);
    EXPECT_EQ(p.GetForm("other"), nullptr);
    EXPECT_FALSE(p.DeleteFrom("other"));
    EXPECT_TRUE(p.DeleteFrom("win"));
    EXPECT_EQ(p.GetForm("win"), nullptr);
}

TEST_F(PorticoTest, BubbleCounterAcrossThreads) {
    TPortico& p = GetPortico();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                p.AddBubbleCnt();
                // i % 2 is true for 5000 of the 10000 rounds, so each thread leaves 5000 and the
                // four leave 20000. A lost update in either call would change the total.
                if (i % 2) p.DecBubbleCnt();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(p.FPopBubbleCnt.load(), 4 * 5000);
}

TEST_F(PorticoTest, OfflineHostLookup) {
    TPortico& p = Gather({}, R"j({"offlineset":{"HostSet":{"short":"HTTP://Tax.example/","long":"http://tax.example/app/",
        "other":"http://b/"}}})j");
    struct Case {
        const char* url;
        const char* buffer;
        const char* host;
    } cases[] = {
        // The first match in list order wins, even before a longer prefix.
        {"http://tax.example/app/i.html", "short", "HTTP://Tax.example/"},
        {"http://B/x", "other", "http://b/"},
        {"http://b", "", "kept"},
        {"https://tax.example/", "", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host = "kept";
        EXPECT_EQ(p.GetBufferDir(c.url, host), c.buffer);
        EXPECT_EQ(host, c.host);
    }
}
