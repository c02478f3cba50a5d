/*
 * Compares the server's version text with the stored one without letting a slow server hold the
 * caller past its time limit. CheckVersion shares a reply with a detached fetch thread, which
 * fills and signals it once while the caller waits in short steps and pumps. The file is written
 * only by CommitVersion, so if the work between Clear and the commit breaks off, the next check
 * still finds the difference.
 */
#include "Hostcore/offline/VersionCheck.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Hostcore/f_pubfuncs.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "public/base/Http/HttpClient.h"
#include "shared/LogWriter.h"

// Owned jointly by waiter and fetcher, so whichever ends last frees it; `lock` guards both
// `signalled` and `text`.
struct TVersionReply {
    std::mutex lock;
    std::condition_variable cv;
    bool signalled = false;
    std::string text;
};

namespace {
constexpr const char* kVersionFile = "version.txt";

void Signal(TVersionReply& reply, std::string text) {
    std::lock_guard<std::mutex> g(reply.lock);
    reply.text = std::move(text);
    reply.signalled = true;
    reply.cv.notify_all();
}

void FetchVersion(const std::shared_ptr<TVersionReply>& reply, const std::string& url) {
    std::string text;
    // An exception that leaves a thread's function ends the whole process, so it is turned into a
    // log line and an empty text.
    try {
        TIntfPtr<IHttpClient> client(new THttpClient());
        TURLParts parts;
        std::u16string wurl = platform::Utf8ToUtf16(url);
        if (!client->CrackUrl(wurl, parts)) {
            WriteLogLine("解析URL失败！" + url);
        } else {
            std::u16string answer;
            if (client->Get(wurl, nullptr, nullptr, answer)) {
                text = platform::Utf16ToUtf8(answer);
                WriteLogLine("获取版本成功！FDataMem.size=" + std::to_string(text.size()) + " [" + DecodeStreamText(text) + "]");
            } else {
                text.clear();
                WriteLogLine("获取版本失败！FDataMem.size=0 " + url);
            }
        }
    } catch (const std::exception& e) {
        WriteLogLine(std::string("获取版本失败！") + e.what() + " " + url);
    }
    // A failed fetch signals too, with an empty text, so the waiter goes on at once instead of
    // using up its time-out.
    Signal(*reply, std::move(text));
}
}  // namespace

void TGetHostVersion::Start(std::shared_ptr<TVersionReply> reply, const std::string& sVerUrl) {
    // The lambda holds its own reference to the reply and its own copy of the URL, because the
    // thread may outlive the call that started it.
    std::thread([reply = std::move(reply), sVerUrl] { FetchVersion(reply, sVerUrl); }).detach();
}

TVersionAnswer CheckVersion(const std::string& sBaseRoot, const std::string& sVerUrl, std::uint32_t timeoutMs,
                            const std::function<void()>& pump, std::string& newVersion) {
    if (sVerUrl.empty()) return TVersionAnswer::Keep;
    WriteLogLine("正在检查版本[" + sVerUrl + "],超时设置为" + std::to_string(timeoutMs) + "毫秒");
    auto reply = std::make_shared<TVersionReply>();
    TGetHostVersion::Start(reply, sVerUrl);
    platform::Clock& clock = platform::GetClock();
    const std::int64_t begin = clock.TickMs();
    bool got = false;
    std::string raw;
    // With a time-out of 0 the loop is never entered and the answer is TimedOut.
    while (static_cast<std::uint64_t>(clock.TickMs() - begin) < timeoutMs) {
        {
            std::unique_lock<std::mutex> g(reply->lock);
            // The predicate also catches a signal given before the wait began. The lock is
            // released before `pump` runs, so the fetcher is not held up by it.
            reply->cv.wait_for(g, std::chrono::milliseconds(5), [&] { return reply->signalled; });
            if (reply->signalled) {
                got = true;
                raw = reply->text;
            }
        }
        if (got) break;
        if (pump) pump();
    }
    TVersionAnswer answer = TVersionAnswer::Keep;
    if (got) {
        const std::string text = DecodeStreamText(raw);
        // The empty text of a failed fetch ends here as well and keeps the cache.
        if (text.find("version") == std::string::npos) {
            WriteLogLine("获取版本失败[" + text + "]：" + sVerUrl);
        } else {
            // A missing file reads as "", so the first run counts as a difference and answers
            // Clear.
            const std::string stored = platform::ReadWholeFile(sBaseRoot + kVersionFile).value_or("");
            if (stored != text) {
                WriteLogLine("检测到版本不一致[" + stored + "][" + text + "]：");
                newVersion = text;
                answer = TVersionAnswer::Clear;
            } else {
                WriteLogLine("当前版本[" + text + "]与服务端一致");
            }
        }
    } else {
        WriteLogLine("获取版本超时：" + sVerUrl);
        answer = TVersionAnswer::TimedOut;
    }
    WriteLogLine("获取版本end 1");
    WriteLogLine("获取版本end 2");
    return answer;
}

void CommitVersion(const std::string& sBaseRoot, const std::string& text) {
    std::filesystem::create_directories(sBaseRoot);
    platform::WriteFileAtomic(sBaseRoot + kVersionFile, text);
}
