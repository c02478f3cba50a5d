/*
 * Holds the longer bodies of the fake host objects: lookups in a list of string pairs, body
 * storage that reports a mime type, a small status formatter and a worker thread that plays the
 * main thread. FakeContext::Invoke either calls a method directly or passes it to
 * FakeMainThread::Run, which queues it and blocks until the worker has run it. The queue and the
 * stop flag are shared between threads and guarded by FLock.
 */
#include "FakeHost.h"

#include <cstring>

#include "platform/CodePage.h"

std::string Narrow(const WideString& text) { return platform::Utf16ToUtf8(text); }
WideString Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }

WideString FakeStringMap::GetEnumerate(const WideString& Key) {
    for (const auto& [k, v] : FPairs)
        if (k == Key) return v;
    return {};
}

bool FakeStringMap::Find(const WideString& Key) {
    for (const auto& pair : FPairs)
        if (pair.first == Key) return true;
    return false;
}

std::uint32_t FakePostData::GetBytes(std::uint32_t size, void* bytes) {
    std::uint32_t n = std::min<std::uint32_t>(size, GetSize());
    std::memcpy(bytes, FBytes.data(), n);
    return n;
}

void FakePostData::Store(std::string text, const WideString& mimeType) {
    FBytes = std::move(text);
    if (!FOnMimeType) return;
    // SetI, for example, reports text/plain and then application/integer, so a listener that keeps
    // the last value ends with the specific type.
    FOnMimeType(u"text/plain");
    if (mimeType != u"text/plain") FOnMimeType(mimeType);
}

void FakeResponse::UpdateFmt(std::int32_t Status, const WideString& StatusText, const TConstArray& Args) {
    WideString out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < StatusText.size(); ++i) {
        // A lone % at the end has no kind letter and is copied. "%s: %d%%" with the arguments a
        // and 5 gives "a: 5%"; a placeholder beyond the last argument adds nothing.
        if (StatusText[i] != u'%' || i + 1 == StatusText.size()) {
            out += StatusText[i];
            continue;
        }
        char16_t kind = StatusText[++i];
        if (kind == u'%') {
            out += u'%';
        } else if (next < Args.size()) {
            const TVarRec& arg = Args[next++];
            if (kind == u'd') out += Wide(std::to_string(arg.VInteger));
            else if (!arg.VWide.empty()) out += arg.VWide;
            else out += Wide(arg.VAnsi);
        }
    }
    Update(Status, out);
}

FakeMainThread::FakeMainThread()
    : FThread([this] {
          std::unique_lock<std::mutex> lock(FLock);
          for (;;) {
              FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
              // The stop flag takes effect only on an empty queue, so work queued before the
              // destructor still runs.
              if (FQueue.empty()) return;
              auto work = std::move(FQueue.front());
              FQueue.pop_front();
              // Released during the work, so that other threads can queue more meanwhile.
              lock.unlock();
              work();
              lock.lock();
          }
      }) {}

FakeMainThread::~FakeMainThread() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void FakeMainThread::Run(const std::function<void()>& work) {
    // Queued from the worker itself, the work would wait for a thread that is blocked right here.
    if (std::this_thread::get_id() == Id()) return work();
    std::mutex doneLock;
    std::condition_variable doneWake;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.push_back([&] {
            work();
            // Notifying under the lock keeps the waiter, whose stack holds doneWake, from
            // returning before notify_all is through.
            std::lock_guard<std::mutex> l(doneLock);
            done = true;
            doneWake.notify_all();
        });
    }
    FWake.notify_all();
    std::unique_lock<std::mutex> l(doneLock);
    doneWake.wait(l, [&] { return done; });
}

void FakeContext::Invoke(const TThreadMethod& AMethod, bool InMainThread) {
    Invokes.push_back(InMainThread);
    if (InMainThread) FMain.Run([&] { AMethod.Code(AMethod.Data); });
    else AMethod.Code(AMethod.Data);
}
