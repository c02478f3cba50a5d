#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/Clock.h"
#include "shared/LogWriter.h"
#include "unit/platform_services/ForkedWriters.h"

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        tzset();
        folder_ = fs::temp_directory_path() / ("cvlog-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        SetLogFolderForTests((folder_ / "Temp").string());
        ResetLogWriterForTests();
        LogEnabled = true;
    }
    void TearDown() override {
        LogEnabled = false;
        platform::SetClock(nullptr);
        SetLogFolderForTests("");
        fs::remove_all(folder_);
    }
    static system_clock::time_point Day(int y, int m, int d, int hh = 10, int mm = 0, int ss = 0, int ms = 0) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_hour = hh;
        tm.tm_min = mm;
        tm.tm_sec = ss;
        return system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
    }
    std::string Read(const std::string& name) {
        std::ifstream in(folder_ / "Temp" / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path folder_;
};

}  // namespace

TEST_F(LogWriterTest, LineFormatAndDailyFileName) {
    auto clock = std::make_shared<platform::ManualClock>(Day(2026, 3, 4, 9, 5, 7, 42));
    platform::SetClock(clock);
    WriteLogLine("当前进程 123");
    EXPECT_EQ(Read("Portico[2026-03-04].log"), "2026-03-04 09:05:07.042: 当前进程 123\r\n");
    clock->Set(Day(2026, 3, 4, 23, 59, 59, 999));
    WriteLogLine("a");
    clock->Advance(1);  // past midnight: the next day's file
    WriteLogLine("b");
    EXPECT_EQ(Read("Portico[2026-03-04].log"),
              "2026-03-04 09:05:07.042: 当前进程 123\r\n2026-03-04 23:59:59.999: a\r\n");
    EXPECT_EQ(Read("Portico[2026-03-05].log"), "2026-03-05 00:00:00.000: b\r\n");
    auto perms = fs::status(folder_ / "Temp" / "Portico[2026-03-05].log").permissions();
    EXPECT_EQ(perms & fs::perms::others_all, fs::perms::none);
}

TEST_F(LogWriterTest, LoggingOffCreatesAndDeletesNothing) {
    LogEnabled = false;
    fs::create_directories(folder_ / "Temp");
    std::ofstream(folder_ / "Temp" / "Portico[2000-01-01].log") << "x";
    WriteLogLine("nothing");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "Temp"), fs::directory_iterator()), 1);
}

TEST_F(LogWriterTest, FirstLineDeletesTheSeventhToFourteenthDayBack) {
    platform::SetClock(std::make_shared<platform::ManualClock>(Day(2026, 3, 20)));
    fs::create_directories(folder_ / "Temp");
    for (int d = 1; d <= 20; ++d) {
        char name[40];
        std::snprintf(name, sizeof name, "Portico[2026-03-%02d].log", d);
        std::ofstream(folder_ / "Temp" / name) << "old";
    }
    std::ofstream(folder_ / "Temp" / "Portico[2026-02-28].log") << "old";
    WriteLogLine("first");
    std::set<int> left;
    for (int d = 1; d <= 20; ++d) {
        char name[40];
        std::snprintf(name, sizeof name, "Portico[2026-03-%02d].log", d);
        if (fs::exists(folder_ / "Temp" / name)) left.insert(d);
    }
    // 20 March: the 6th to the 13th of March go (7 to 14 days back); the 5th (15 days) stays.
    EXPECT_EQ(left, (std::set<int>{1, 2, 3, 4, 5, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_TRUE(fs::exists(folder_ / "Temp" / "Portico[2026-02-28].log"));
    // Only the first line of a process cleans up.
    std::ofstream(folder_ / "Temp" / "Portico[2026-03-10].log") << "again";
    WriteLogLine("second");
    EXPECT_TRUE(fs::exists(folder_ / "Temp" / "Portico[2026-03-10].log"));
}

TEST_F(LogWriterTest, LinesFromThreadsAndForkedProcessesArriveWhole) {
    constexpr int kProcesses = 4, kThreads = 4, kLines = 200;
    const std::string payload(300, 'p');
    ASSERT_TRUE(RunForkedWriters(kProcesses, [&](int p) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i)
                    WriteLogLine("P" + std::to_string(p) + "T" + std::to_string(t) + "#" + std::to_string(i) + payload);
            });
        for (auto& th : threads) th.join();
    }));
    std::string all;
    for (auto& e : fs::directory_iterator(folder_ / "Temp")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    std::istringstream lines(all);
    std::string line;
    std::set<std::string> seen;
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        auto colon = line.find(": P");
        ASSERT_EQ(colon, 23u) << line;  // the stamp, then exactly one message
        std::string msg = line.substr(colon + 2, line.size() - colon - 3);
        ASSERT_EQ(msg.substr(msg.size() - payload.size()), payload);
        seen.insert(msg.substr(0, msg.size() - payload.size()));
    }
    EXPECT_EQ(seen.size(), std::size_t(kProcesses * kThreads * kLines));
}

TEST_F(LogWriterTest, TraceLines) {
    auto clock = std::make_shared<platform::ManualClock>(Day(2026, 1, 2));
    platform::SetClock(clock);
    TraceElapsed("first");
    clock->Advance(1234);
    TraceElapsed("nav");
    std::string text = Read("Portico[2026-01-02].log");
    auto second = text.find("nav ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.substr(second), "nav 1234ms\r\n");
    // The first trace counts from the date epoch (1899-12-30): 46,024 days before 2026-01-02 10:00.
    long long firstMs = (46024LL * 86400 + 10 * 3600) * 1000;
    EXPECT_NE(text.find("first " + std::to_string(firstMs) + "ms"), std::string::npos) << text;

    TraceProcessTime("Application.Run...");
    text = Read("Portico[2026-01-02].log");
    EXPECT_NE(text.find("Application.Run...[RT:"), std::string::npos);
    EXPECT_NE(text.find("s,] 0ms\r\n"), std::string::npos) << text;
}

TEST(LogFormat, RunningTime) {
    struct Case { long long ms; const char* text; } cases[] = {
        {5007, "05.07s"}, {65123, "65.123s"}, {0, "00.00s"}, {100, "00.100s"}, {123456789, "123456.789s"}};
    for (auto c : cases) EXPECT_EQ(FormatRunningTime(c.ms), c.text);
}
