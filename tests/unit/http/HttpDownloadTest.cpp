/*
 * Drives the client's DownloadFile against a scripted server and checks the return code,
 * LastError, the callback reports, the requests sent and the files left on disk. The server passes
 * requests to the replaceable handler in the fixture, so a test scripts truncated, changed or
 * refused answers by assigning a new one. Downloads go to target, with ".tmp" holding partial
 * bytes and ".sdc" recording how far they got; LeaveInterrupted forges that pair to start a
 * resume. Recorded requests pile up for the length of one test, so loops note the count before a
 * turn and look only at what follows.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "HttpTestKit.h"
#include "ScriptedHttpServer.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "public/base/Http/DownloadFormat.h"

using httptest::ServeFile;
using httptest::TRequest;
using httptest::TResponse;
using httptest::TScriptedHttpServer;

namespace {

// The same instant twice: this form goes out in the header, the number below is compared with the
// file's modification time. Change both together.
constexpr const char* kLastModified = "Tue, 15 Nov 1994 08:12:31 GMT";
constexpr std::time_t kLastModifiedUnix = 784887151;

// Repeatable pseudo-random bytes, so a block written at the wrong offset shows up in a comparison,
// which constant or short-period data would hide.
std::shared_ptr<const std::string> Content(std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator have short periods. The
        // lowest eight repeat after 256 values, and a block displaced by 131072 bytes, a multiple
        // of 256, would then compare equal.
        c = static_cast<char>(x >> 24);
    }
    return std::make_shared<const std::string>(std::move(s));
}

// A file that cannot be opened gives an empty string, the same as an empty file, so tests ask
// Exists when the difference matters.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces earlier contents. The parent folder must already exist, since a failed open is not
// reported here.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
    // The result is the answer of stat alone, so a folder counts as existing too.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::time_t ModifiedTime(const std::string& path) {
    // Zeroed first, so a failing stat yields 0 rather than a random time that might pass a
    // comparison.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// Sets the access time to the same value, because utime takes both together.
void SetModifiedTime(const std::string& path, std::time_t when) {
    utimbuf t{when, when};
    ::utime(path.c_str(), &t);
}

// Collects the reports of a download and can abort it.
struct TRecorder {
    std::vector<THttpDownloadInfo> reports;
    // Asked once per report when set; an empty function means the download is left to run.
    std::function<bool(const THttpDownloadInfo&)> abortWhen;

    // The event carries a plain pointer to this recorder, so the recorder must stay in place until
    // the download has returned.
    TDownloadNotifyEvent Event() { return {&TRecorder::On, this}; }
    static void On(void* self, const THttpDownloadInfo& info, bool& abort) {
        auto* r = static_cast<TRecorder*>(self);
        // Stored before the abort decision, so the report that triggers an abort is itself part of
        // States().
        r->reports.push_back(info);
        // The flag is only ever raised here; otherwise it keeps the value the client passed in.
        if (r->abortWhen && r->abortWhen(info)) abort = true;
    }
    std::vector<TFileTranState> States() const {
        std::vector<TFileTranState> s;
        for (const auto& r : reports) s.push_back(r.State);
        return s;
    }
    // Gives the earliest report in that state, or null if there was none. The pointer goes into
    // reports and is valid only until another report is added.
    const THttpDownloadInfo* First(TFileTranState state) const {
        for (const auto& r : reports)
            if (r.State == state) return &r;
        return nullptr;
    }
};

// A clock whose sleeps pass at once; the restart's pause is counted.
class TFastSleepClock : public platform::Clock {
public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
    // Real steady time plus all skipped sleep: after SleepMs(1000) the tick is 1000 ms further on,
    // so code that measures its own pause sees it pass without the test waiting.
    std::int64_t TickMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count() +
               slept;
    }
    void SleepMs(std::int64_t ms) override { slept += ms; }
    std::int64_t slept = 0;
};

class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        content = Content(400000);
        // The "sub" folder is not created here, so a test that does not make it itself also
        // requires the download to do so.
        target = dir / "sub/file.bin";
    }
    // The clock is global. Without the reset, a test that stops early at an assertion would leave
    // its clock to the next one.
    void TearDown() override { platform::SetClock(nullptr); }

    // Passes the fixture as the user parameter, which lets a test check that it comes back in the
    // reports. Without a recorder the client gets an empty event, and some error handling is
    // expected to differ then.
    std::int32_t Download(THttpClient& client, TRecorder* recorder = nullptr, const std::string& path = "/file.bin") {
        return client.DownloadFile(U(server.Url(path)), U(target), recorder ? recorder->Event() : TDownloadNotifyEvent{},
                                   this, nullptr);
    }
    // Side files as an interrupted download leaves them.
    void LeaveInterrupted(std::size_t present, std::int64_t contentLen, std::int64_t downloaded) {
        platform::ForceDirectories(dir / "sub");
        WriteFile(target + ".tmp", content->substr(0, present));
        platform::IniFile side(target + ".sdc");
        side.WriteString("server", "ContentLen", std::to_string(contentLen));
        side.WriteString("server", "LastModified", FormatSideFileTime(kLastModifiedUnix));
        side.WriteString("download", "downloadedSize", std::to_string(downloaded));
    }
    // Leaves out the HEAD probes of resumable downloads, so the counts speak of body transfers
    // alone.
    std::vector<TRequest> Gets() const {
        std::vector<TRequest> gets;
        for (auto& r : server.Requests())
            if (r.method == "GET") gets.push_back(r);
        return gets;
    }

    TempDir dir;
    std::shared_ptr<const std::string> content;
    std::string target;
    // Reads content when a request arrives, not when the lambda is built, so it is enough that
    // SetUp fills it later.
    std::function<TResponse(const TRequest&)> handler = [this](const TRequest& r) {
        return ServeFile(r, content, kLastModified);
    };
    // Declared after handler and content because it calls into them: members are destroyed in
    // reverse order, so the server goes first. It looks handler up per request, which is why
    // assigning a new one takes effect at once.
    TScriptedHttpServer server{[this](const TRequest& r) { return handler(r); }};
};

TEST_F(HttpDownload, FetchesIntoTheFileWithTheServersTime) {
    // The target is removed at the end of a turn; otherwise the second turn would find an
    // up-to-date file and fetch nothing.
    for (bool resumable : {false, true}) {
        SCOPED_TRACE(resumable);
        auto client = NewClient();
        client->SetResumeBrokenTransfer(resumable);
        TRecorder rec;
        ASSERT_EQ(Download(*client, &rec), 0) << A(client->LastError());
        EXPECT_TRUE(ReadFile(target) == *content);
        EXPECT_EQ(ModifiedTime(target), kLastModifiedUnix);
        EXPECT_FALSE(Exists(target + ".tmp"));
        EXPECT_FALSE(Exists(target + ".sdc"));
        EXPECT_FALSE(Exists(target + ".sdc.lock"));
        // The least a successful transfer gives: one report before it, at least one during it and
        // one at completion.
        ASSERT_GE(rec.reports.size(), 3u);
        EXPECT_EQ(rec.reports.front().State, dsBefore);
        EXPECT_EQ(rec.reports.front().Param, this);
        const auto& last = rec.reports.back();
        EXPECT_EQ(last.State, dsComplete);
        EXPECT_EQ(last.Result, 0);
        EXPECT_FALSE(last.NoUpdate);
        EXPECT_EQ(last.WorkCount, static_cast<std::int64_t>(content->size()));
        EXPECT_EQ(last.Count, static_cast<std::int64_t>(content->size()));
        ::unlink(target.c_str());
    }
}

TEST_F(HttpDownload, AnUpToDateFileIsLeftAsItIs) {
    for (bool resumable : {false, true}) {
        SCOPED_TRACE(resumable);
        platform::ForceDirectories(dir / "sub");
        // Same size and time as the server's file but different bytes, so an unwanted download
        // would show in the contents.
        std::string local(content->size(), 'L');
        WriteFile(target, local);
        SetModifiedTime(target, kLastModifiedUnix);
        auto client = NewClient();
        client->SetResumeBrokenTransfer(resumable);
        TRecorder rec;
        // The turn without resuming may itself have sent a GET, so only the growth from here on
        // counts.
        std::size_t before = Gets().size();
        ASSERT_EQ(Download(*client, &rec), 0);
        EXPECT_EQ(ReadFile(target), local);
        EXPECT_TRUE(rec.reports.back().NoUpdate);
        EXPECT_EQ(rec.reports.back().State, dsComplete);
        if (resumable) {
            EXPECT_EQ(Gets().size(), before);  // the HEAD answer was enough
        }
        EXPECT_FALSE(Exists(target + ".tmp"));
    }
}

TEST_F(HttpDownload, RefusesAnAnnouncedSizeAboveTheLimit) {
    for (bool withCallback : {false, true}) {
        SCOPED_TRACE(withCallback);
        auto client = NewClient();
        client->SetResumeBrokenTransfer(true);
        // One byte below the content, 399999 against 400000, to test the edge of the limit.
        client->SetMaxDownloadSize(static_cast<std::int64_t>(content->size()) - 1);
        std::u16string ignored;
        client->Get(u"", nullptr, nullptr, ignored);  // leaves "URL地址为空！"
        TRecorder rec;
        EXPECT_EQ(Download(*client, withCallback ? &rec : nullptr), -1);
        // Without a callback the refusal is expected to leave LastError untouched, so the text of
        // the earlier empty-address call is still there.
        EXPECT_EQ(A(client->LastError()), withCallback ? "超过下载文件大小限制！" : "URL地址为空！");
        EXPECT_FALSE(Exists(target));
        // No GET at all means the size was judged from the HEAD answer, before any body was
        // requested.
        EXPECT_TRUE(Gets().empty());
        if (withCallback) {
            EXPECT_EQ(rec.States(), (std::vector<TFileTranState>{dsBefore, dsFail, dsComplete}));
            EXPECT_EQ(A(rec.reports[1].StatusText), "超过下载文件大小限制！");
            EXPECT_EQ(rec.reports.back().Result, -1);
        }
    }
}

// The resume steps back 131072 bytes from the recorded 300000 and asks from 168928, so the last
// stretch written before the interruption is fetched again.
TEST_F(HttpDownload, ResumesOneBufferBeforeWhatTheSideFileRecords) {
    LeaveInterrupted(300000, static_cast<std::int64_t>(content->size()), 300000);
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    TRecorder rec;
    ASSERT_EQ(Download(*client, &rec), 0) << A(client->LastError());
    auto gets = Gets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].Header("Range"), "bytes=168928-");
    EXPECT_EQ(gets[0].Header("Accept-Ranges"), "bytes");
    EXPECT_TRUE(ReadFile(target) == *content);
    EXPECT_EQ(ModifiedTime(target), kLastModifiedUnix);
    EXPECT_FALSE(Exists(target + ".sdc"));
    // Progress starts at the resume offset, not at 0, so the bytes already on disk count as done.
    EXPECT_EQ(rec.First(dsExecuting)->WorkCount, 168928);
}

TEST_F(HttpDownload, ResumeTakesTheSmallerOfFileAndRecord) {
    struct Case {
        const char* name;
        std::size_t present;   // bytes in the temporary file
        std::int64_t record;   // downloadedSize
        std::size_t trailing;  // stray bytes after them
        std::int64_t start;
    };
    // First case: min(200000, 390000) - 131072 = 68928. Second: the file has 300000 + 100010 =
    // 400010 bytes but the record says 300000, so the start is 168928. That file is 10 bytes
    // longer than the content, so overwriting alone would leave a stray tail.
    const Case cases[] = {
        {"the file lost its tail", 200000, 390000, 0, 200000 - 131072},
        {"stray bytes past the record", 300000, 300000, 100010, 300000 - 131072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = Gets().size();
        LeaveInterrupted(c.present, static_cast<std::int64_t>(content->size()), c.record);
        std::ofstream(target + ".tmp", std::ios::binary | std::ios::app) << std::string(c.trailing, 'Z');
        auto client = NewClient();
        client->SetResumeBrokenTransfer(true);
        ASSERT_EQ(Download(*client), 0) << A(client->LastError());
        EXPECT_EQ(Gets().at(before).Header("Range"), "bytes=" + std::to_string(c.start) + "-");
        EXPECT_TRUE(ReadFile(target) == *content);
        ::unlink(target.c_str());
    }
}

TEST_F(HttpDownload, AForeignSideFileStartsFromZero) {
    // The record claims a total of 123 bytes while the server announces 400000, so the partial
    // data cannot belong to this file and no Range may be sent.
    LeaveInterrupted(300000, 123, 300000);
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    ASSERT_EQ(Download(*client), 0) << A(client->LastError());
    EXPECT_FALSE(Gets().at(0).HasHeader("Range"));
    EXPECT_TRUE(ReadFile(target) == *content);
}

TEST_F(HttpDownload, ACompleteTemporaryFileBecomesTheFile) {
    // With all 400000 bytes present and recorded there is nothing to fetch: the temporary file is
    // renamed or copied into place without a GET, yet still gets the server's time and reports
    // NoUpdate.
    LeaveInterrupted(content->size(), static_cast<std::int64_t>(content->size()), static_cast<std::int64_t>(content->size()));
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    TRecorder rec;
    ASSERT_EQ(Download(*client, &rec), 0);
    EXPECT_TRUE(Gets().empty());
    EXPECT_TRUE(rec.reports.back().NoUpdate);
    EXPECT_TRUE(ReadFile(target) == *content);
    EXPECT_EQ(ModifiedTime(target), kLastModifiedUnix);
}

TEST_F(HttpDownload, AServerIgnoringTheRangeStartsOverFromZero) {
    // The last argument makes the server disregard Range and send the whole body. Appending that
    // at 168928 would corrupt the file, so the client has to write from the beginning.
    handler = [this](const TRequest& r) { return ServeFile(r, content, kLastModified, false); };
    LeaveInterrupted(300000, static_cast<std::int64_t>(content->size()), 300000);
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    ASSERT_EQ(Download(*client), 0) << A(client->LastError());
    EXPECT_EQ(Gets().at(0).Header("Range"), "bytes=168928-");
    EXPECT_TRUE(ReadFile(target) == *content);
}

TEST_F(HttpDownload, AResumeContinuesOnlyTheSameFile) {
    // The server's file of the same size, changed: what arrives must be all old or all new.
    std::string changed = *content;
    // XOR with a nonzero mask changes every byte, so a file joined from old and new parts matches
    // neither version.
    for (auto& c : changed) c = static_cast<char>(c ^ 0x5A);
    auto replaced = std::make_shared<const std::string>(std::move(changed));
    const char* laterModified = "Wed, 16 Nov 1994 09:00:00 GMT";
    // Takes the request by value because the header is erased from a copy; the server's record of
    // what was sent stays whole for the checks.
    auto withoutIfRange = [](TRequest r) {
        std::erase_if(r.headers, [](const auto& h) { return h.first == "If-Range"; });
        return r;
    };
    struct Case {
        const char* name;
        std::string sideETag;  // what the interrupted attempt kept
        std::function<TResponse(const TRequest&)> serve;
        std::shared_ptr<const std::string> expected;
        std::string range, ifRange;  // of the first GET
    };
    // The first two cases show the old file to HEAD and the new one to GET, so the change can only
    // be noticed from the GET answer. In the third, HEAD already shows "v2" against the kept "v1",
    // so no range is asked. The last falls back to the time, because HTTP does not allow a weak
    // tag in If-Range.
    const Case cases[] = {
        {"replaced between the HEAD and the ranged GET", "",
         [&](const TRequest& r) {
             return r.method == "HEAD" ? ServeFile(r, content, kLastModified) : ServeFile(r, replaced, laterModified);
         },
         replaced, "bytes=168928-", kLastModified},
        {"replaced, on a server that ignores If-Range", "",
         [&](const TRequest& r) {
             return r.method == "HEAD" ? ServeFile(r, content, kLastModified)
                                       : ServeFile(withoutIfRange(r), replaced, laterModified);
         },
         replaced, "bytes=168928-", kLastModified},
        {"replaced, entity tag but no time", "\"v1\"",
         [&](const TRequest& r) { return ServeFile(r, replaced, "", true, "\"v2\""); }, replaced, "", ""},
        {"the same file, entity tag but no time", "\"v1\"",
         [&](const TRequest& r) { return ServeFile(r, content, "", true, "\"v1\""); }, content, "bytes=168928-",
         "\"v1\""},
        {"the same file, a weak tag and a time", "W/\"v1\"",
         [&](const TRequest& r) { return ServeFile(r, content, kLastModified, true, "W/\"v1\""); }, content,
         "bytes=168928-", kLastModified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = Gets().size();
        handler = c.serve;
        LeaveInterrupted(300000, static_cast<std::int64_t>(content->size()), 300000);
        // LeaveInterrupted writes no tag, so it is added to the finished side file here.
        platform::IniFile(target + ".sdc").WriteString("server", "ETag", c.sideETag);
        auto client = NewClient();
        client->SetResumeBrokenTransfer(true);
        ASSERT_EQ(Download(*client), 0) << A(client->LastError());
        auto gets = Gets();
        // More than one GET is allowed, since a client that finds the file replaced may have to
        // ask again; only the first is checked for its headers.
        ASSERT_GT(gets.size(), before);
        EXPECT_EQ(gets[before].Header("Range"), c.range);
        EXPECT_EQ(gets[before].Header("If-Range"), c.ifRange);
        EXPECT_TRUE(ReadFile(target) == *c.expected);
        EXPECT_FALSE(Exists(target + ".tmp"));
        ::unlink(target.c_str());
    }
}

TEST_F(HttpDownload, TheSideFileKeepsTheEntityTag) {
    handler = [this](const TRequest& r) { return ServeFile(r, content, kLastModified, true, "\"abc\""); };
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    TRecorder rec;
    // Aborting at the first progress report stops the download after the side file is written but
    // before it is removed.
    rec.abortWhen = [](const THttpDownloadInfo& info) { return info.State == dsExecuting; };
    EXPECT_EQ(Download(*client, &rec), 1);
    std::string side = ReadFile(target + ".sdc");
    // The tag is stored with its quotes, which are part of its value and needed when it is sent
    // back in If-Range.
    EXPECT_NE(side.find("ETag=\"abc\""), std::string::npos) << side;
    EXPECT_NE(side.find("ContentLen=" + std::to_string(content->size())), std::string::npos) << side;
}

TEST_F(HttpDownload, AShortFileRestartsOnceAfterAPause) {
    struct Case {
        int shortAnswers;
        std::int32_t result;
        std::size_t gets;
    };
    // One short answer: the second GET succeeds and the result is 0. Two short answers: the second
    // GET fails as well, the result is -1 and no third GET follows.
    for (Case c : {Case{1, 0, 2}, Case{2, -1, 2}}) {
        for (bool resumable : {false, true}) {
            SCOPED_TRACE(std::to_string(c.shortAnswers) + (resumable ? " resumable" : ""));
            auto clock = std::make_shared<TFastSleepClock>();
            platform::SetClock(clock);
            int shortLeft = c.shortAnswers;
            std::size_t getsBefore = Gets().size();
            handler = [&](const TRequest& r) {
                TResponse answer = ServeFile(r, content, kLastModified);
                if (r.method == "GET" && shortLeft > 0) {
                    --shortLeft;
                    // Both figures follow the offset, so a ranged answer is short too: from 0 it
                    // announces 400000 and closes after 399990, from 168928 it announces 231072
                    // and closes after 231062.
                    answer.contentLength = content->size() - answer.offset;
                    answer.closeAfterBodyBytes = content->size() - answer.offset - 10;
                }
                return answer;
            };
            platform::ForceDirectories(dir / "sub");
            // Stands for an older download: it may be replaced only by a complete file, so it must
            // survive when both attempts fall short.
            WriteFile(target, "previous good file");
            auto client = NewClient();
            client->SetResumeBrokenTransfer(resumable);
            TRecorder rec;
            EXPECT_EQ(Download(*client, &rec), c.result);
            EXPECT_EQ(Gets().size() - getsBefore, c.gets);
            // Exactly one pause of 1000 ms, also when the second attempt fails.
            EXPECT_EQ(clock->slept, 1000);
            EXPECT_TRUE(ReadFile(target) == (c.result == 0 ? *content : "previous good file"));
            // One final report only, after the restart.
            int completes = 0;
            for (auto s : rec.States()) completes += s == dsComplete;
            EXPECT_EQ(completes, 1);
            if (c.result != 0) {
                EXPECT_EQ(A(client->LastError()), "下载文件小于服务器上记录的大小，请重试!");
            }
            platform::SetClock(nullptr);
        }
    }
}

TEST_F(HttpDownload, EveryCallMayRestartOnce) {
    auto clock = std::make_shared<TFastSleepClock>();
    platform::SetClock(clock);
    bool cut = true;
    handler = [&](const TRequest& r) {
        TResponse answer = ServeFile(r, content, kLastModified);
        if (r.method == "GET" && cut) answer.closeAfterBodyBytes = 1000;
        // Flips on every request, so the GETs alternate between cut and whole: each call meets one
        // cut answer and then a good one. A restart allowance kept per client instead of per call
        // would fail the second download.
        cut = !cut;
        return answer;
    };
    auto client = NewClient();
    EXPECT_EQ(Download(*client), 0) << A(client->LastError());
    ::unlink(target.c_str());
    EXPECT_EQ(Download(*client), 0) << A(client->LastError());
    EXPECT_EQ(Gets().size(), 4u);
    EXPECT_TRUE(ReadFile(target) == *content);
}

TEST_F(HttpDownload, AFileLargerThanAnnouncedIsThrownAway) {
    // The range is answered with 206, but with the whole file.
    handler = [this](const TRequest& r) {
        // ServeFile prepares the partial answer, then offset 0 makes its body start at the
        // beginning. Added to the 168928 bytes kept, 400000 more would give 568928, above the
        // announced size.
        TResponse answer = ServeFile(r, content, kLastModified);
        answer.offset = 0;
        return answer;
    };
    LeaveInterrupted(300000, static_cast<std::int64_t>(content->size()), 300000);
    WriteFile(target, "previous good file");
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    TRecorder rec;
    EXPECT_EQ(Download(*client, &rec), -1);
    EXPECT_EQ(A(client->LastError()), "下载文件大于服务器上记录的大小，请重试!");
    // Bytes of unknown origin must not be resumed later, so both side files go, while the older
    // target stays as it was.
    EXPECT_FALSE(Exists(target + ".tmp"));
    EXPECT_FALSE(Exists(target + ".sdc"));
    EXPECT_TRUE(ReadFile(target) == "previous good file");
}

TEST_F(HttpDownload, AbortLeavesTheSideFilesForALaterResume) {
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    TRecorder rec;
    rec.abortWhen = [](const THttpDownloadInfo& i) { return i.State == dsExecuting; };
    EXPECT_EQ(Download(*client, &rec), 1);
    // An abort during the transfer is no failure: there is no dsFail, and the result is 1 rather
    // than -1.
    EXPECT_EQ(rec.States(), (std::vector<TFileTranState>{dsBefore, dsExecuting, dsComplete}));
    EXPECT_EQ(rec.reports.back().Result, 1);
    EXPECT_TRUE(Exists(target + ".tmp"));
    EXPECT_TRUE(Exists(target + ".sdc"));
    EXPECT_FALSE(Exists(target));

    // Same client and target, with the side files still in place and nobody aborting this time.
    TRecorder again;
    EXPECT_EQ(Download(*client, &again), 0) << A(client->LastError());
    EXPECT_TRUE(ReadFile(target) == *content);
}

TEST_F(HttpDownload, AbortAtTheStartEndsWithFailure) {
    auto client = NewClient();
    TRecorder rec;
    rec.abortWhen = [](const THttpDownloadInfo& i) { return i.State == dsBefore; };
    // Unlike an abort during the transfer, one at dsBefore returns -1. It still closes with
    // dsComplete, and the server is never contacted.
    EXPECT_EQ(Download(*client, &rec), -1);
    EXPECT_EQ(rec.States(), (std::vector<TFileTranState>{dsBefore, dsComplete}));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpDownload, FailuresAreReportedThenCompleted) {
    struct Case {
        const char* name;
        std::string url;
        std::string file;
        bool resumable;
        std::string text;
    };
    handler = [](const TRequest&) { return TResponse::Text(404, "Not Found", ""); };
    // The resumable flag decides which request meets the 404: with it the probe fails and a
    // general text is given, without it the GET fails and the status line becomes the text. The
    // first two cases are refused for their arguments.
    const Case cases[] = {
        {"no file name", server.Url("/f"), "", false, "下载保存路径为空！"},
        {"not http", "ftp://127.0.0.1/f", target, false, "URL类型不是HTTP/HTTPS！"},
        {"probe refused", server.Url("/f"), target, true, "获取下载包信息失败!"},
        {"get refused", server.Url("/f"), target, false, "[404]Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = NewClient();
        client->SetResumeBrokenTransfer(c.resumable);
        TRecorder rec;
        EXPECT_EQ(client->DownloadFile(U(c.url), U(c.file), rec.Event(), nullptr, nullptr), -1);
        EXPECT_EQ(A(client->LastError()), c.text);
        ASSERT_NE(rec.First(dsFail), nullptr);
        EXPECT_EQ(A(rec.First(dsFail)->StatusText), c.text);
        EXPECT_EQ(rec.reports.back().State, dsComplete);
        EXPECT_EQ(rec.reports.back().Result, -1);
    }
}

TEST_F(HttpDownload, ProgressIsReportedPerMeasuringWindow) {
    handler = [this](const TRequest& r) {
        TResponse answer = ServeFile(r, content, kLastModified);
        // The body pauses for 1100 ms at byte 40000. With 8192-byte buffers that lies inside the
        // fifth, which spans 32768 to 40960.
        answer.stallAtBodyByte = 40000;
        answer.stallInBodyMs = 1100;
        return answer;
    };
    auto client = NewClient();
    client->SetDownloadBufferSize(8192);
    TRecorder rec;
    ASSERT_EQ(Download(*client, &rec), 0) << A(client->LastError());
    std::vector<THttpDownloadInfo> progress;
    for (const auto& r : rec.reports)
        if (r.State == dsExecuting) progress.push_back(r);
    // The first report opens the transfer, the last closes it; in between, none before the
    // stall (the window was young) and at least one measured one after it.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front().WorkCount, 0);
    EXPECT_GT(progress[1].WorkCount, 40000);
    EXPECT_GT(progress[1].Speed, 0);
    EXPECT_GE(progress[1].LeftTime, 0);
    EXPECT_EQ(progress[1].SpeedStr.substr(progress[1].SpeedStr.size() - 2), "/s");
    EXPECT_EQ(progress.back().WorkCount, static_cast<std::int64_t>(content->size()));
}

TEST_F(HttpDownload, TheResumeCallbackCanTakeOver) {
    struct Hook {
        // Address, start, resume and handled come by reference: the hook takes over by changing
        // them and setting handled. It sees the path alone, without the host.
        static void On(void*, IHttpClient*, std::u16string& url, std::u16string&, void*&, const std::u16string& method,
                       TIntfPtr<IHttpHeader>&, std::uint32_t& start, std::uint32_t&, bool& resume, bool& handled) {
            EXPECT_EQ(method, u"GET");
            EXPECT_EQ(url, u"/file.bin");
            url = u"/elsewhere.bin";
            start = 0;
            resume = false;
            handled = true;
        }
    };
    auto client = NewClient();
    client->SetResumeBrokenTransfer(true);
    client->SetOnResumeBrokenTransfer({&Hook::On, nullptr});
    ASSERT_EQ(Download(*client), 0) << A(client->LastError());
    EXPECT_EQ(Gets().at(0).target, "/elsewhere.bin");
}

TEST_F(HttpDownload, SideFileHelpersNameSizeAndRemove) {
    auto client = NewClient();
    std::u16string f = U(target);
    EXPECT_EQ(client->GetDownloadConfigFile(f), f + u".sdc");
    EXPECT_EQ(client->GetTempDownloadFile(f), f + u".tmp");
    // With no file of any kind the size is 0, not an error.
    EXPECT_EQ(client->GetDownloadFileSize(f), 0u);
    platform::ForceDirectories(dir / "sub");
    WriteFile(target, std::string(7, 'x'));
    EXPECT_EQ(client->GetDownloadFileSize(f), 7u);
    WriteFile(target + ".tmp", std::string(3, 'x'));
    WriteFile(target + ".sdc", "[download]\n");
    // Once the temporary and side files exist, their progress of 3 bytes counts rather than the 7
    // of the finished file.
    EXPECT_EQ(client->GetDownloadFileSize(f), 3u);
    EXPECT_TRUE(client->DeleteDownloadFile(f));
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(target + ".tmp"));
    EXPECT_FALSE(Exists(target + ".sdc"));
    // Deleting again with nothing left still succeeds, so callers need not check first.
    EXPECT_TRUE(client->DeleteDownloadFile(f));
}

TEST(DownloadFormat, LeftTimeAndSpeedTexts) {
    struct TimeCase {
        std::int64_t ms;
        const char* text;
    };
    // Partial seconds are dropped: 86399999 ms is one short of a day and still reads 23:59:59.
    // From one day on only whole days are shown, so 90061000 ms, a day plus 01:01:01, loses its
    // remainder. The LL suffix keeps the products out of 32-bit range.
    for (auto c : {TimeCase{-1, "--:--:--"}, TimeCase{0, "00:00:00"}, TimeCase{309000, "00:05:09"},
                   TimeCase{3725000, "01:02:05"}, TimeCase{86399999, "23:59:59"}, TimeCase{90061000, "1天 "},
                   TimeCase{999LL * 86400000 + 5, "999天 "}, TimeCase{1000LL * 86400000, "大于999天..."}}) {
        EXPECT_EQ(FormatLeftTime(c.ms), c.text) << c.ms;
    }
    struct SpeedCase {
        std::int64_t bps;
        const char* text;
    };
    // A unit changes only above 1024, so 1024 stays in B while 1536 / 1024 gives 1.50KB. PB is the
    // last unit, so 2048 of them are not converted further.
    for (auto c : {SpeedCase{-5, "--"}, SpeedCase{0, "0.00B"}, SpeedCase{512, "512.00B"}, SpeedCase{1024, "1024.00B"},
                   SpeedCase{1536, "1.50KB"}, SpeedCase{5LL << 20, "5.00MB"}, SpeedCase{3LL << 40, "3.00TB"},
                   SpeedCase{2048LL << 50, "2048.00PB"}}) {
        EXPECT_EQ(FormatSpeed(c.bps), c.text) << c.bps;
    }
    // The hour equals that of the GMT header, so the text must not depend on the machine's time
    // zone.
    EXPECT_EQ(FormatSideFileTime(kLastModifiedUnix), "1994-11-15 08:12:31");
}

}  // namespace
