// Messages inside one process: order, sends across threads, re-entrant sends, dead handles,
// the main-thread dispatcher, nested loops and timers.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "platform/Timers.h"
#include "platform/Window.h"

using namespace platform;
using windows_test::PumpUntil;

namespace {

// Both values lie above WM_USER, clear of the system messages such as WM_DESTROY and WM_TIMER that
// the procedures below also test for.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

// Records what a window received, in order.
struct Recorder {
    std::mutex lock;
    std::vector<std::pair<UINT, WPARAM>> seen;
    // Runs parallel to `seen`: entry i of both belongs to the same message, because they are
    // appended under one lock.
    std::vector<std::uint32_t> threads;

    // The answer is ten times the first parameter, so a handled send of 3 gives 30 and cannot be
    // mistaken for the 0 of a failed one. Tests compare `seen` exactly, which means creating a
    // window must not bring a message of its own.
    HWND Make(const std::string& cls = "Recorder") {
        return CreateWindow({cls, "", 0, 0, false}, [this](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            std::lock_guard<std::mutex> g(lock);
            seen.emplace_back(msg, w);
            threads.push_back(GetCurrentThreadId());
            return static_cast<LRESULT>(w) * 10;
        });
    }
    // Returns a copy taken under the lock, so a caller can walk the result while further messages
    // arrive.
    std::vector<WPARAM> Params(UINT msg) {
        std::lock_guard<std::mutex> g(lock);
        std::vector<WPARAM> out;
        for (auto& [m, w] : seen)
            if (m == msg) out.push_back(w);
        return out;
    }
};

// A worker thread with a window of its own and a message loop.
class Worker {
public:
    // The thread starts in the body, after every member has its initial value; started earlier,
    // its write to tid_ could be overwritten by the {0}. Waiting on the future makes hwnd() valid
    // once the constructor returns, and tid_ is stored before the handle is handed over, so the
    // destructor has an id to post to.
    explicit Worker(WindowFunction proc) {
        std::promise<HWND> made;
        auto ready = made.get_future();
        thread_ = std::thread([&, proc] {
            tid_ = GetCurrentThreadId();
            made.set_value(CreateWindow({"Worker", "", 0, 0, false}, proc));
            RunMessageLoop();
        });
        hwnd_ = ready.get();
    }
    // The quit must come before the join, or the join would wait on a loop that has no reason to
    // end. Whatever the window function captures by reference has to be declared before the
    // Worker, since the thread can use it until this join.
    ~Worker() {
        PostThreadQuit(tid_, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

private:
    std::thread thread_;
    std::atomic<std::uint32_t> tid_{0};
    HWND hwnd_ = 0;
};

}  // namespace

TEST(InProcessMessages, OwnThreadSendIsDirectAndPostsKeepTheirOrder) {
    Recorder r;
    HWND h = r.Make();
    ASSERT_TRUE(PostMessage(h, kPing, 1, 0));
    ASSERT_TRUE(PostMessage(h, kPing, 2, 0));
    // The answer is 3 * 10, from the procedure entered directly by this call.
    EXPECT_EQ(SendMessage(h, kPong, 3, 0), 30);  // handled before the queued posts
    ASSERT_TRUE(PumpUntil([&] { return r.Params(kPing).size() == 2; }));
    std::vector<std::pair<UINT, WPARAM>> want = {{kPong, 3}, {kPing, 1}, {kPing, 2}};
    EXPECT_EQ(r.seen, want);
    DestroyWindow(h);
}

TEST(InProcessMessages, PostsFromAnotherThreadArriveInOrderOnTheWindowsThread) {
    Recorder r;
    HWND h = r.Make();
    std::thread t([h] {
        for (WPARAM i = 0; i < 500; ++i) PostMessage(h, kPing, i, 0);
    });
    // Joining before the first pump means all 500 posts are made while nobody serves the queue, so
    // posting must neither wait for the receiver nor lose anything at this length.
    t.join();
    ASSERT_TRUE(PumpUntil([&] { return r.Params(kPing).size() == 500; }));
    auto got = r.Params(kPing);
    for (WPARAM i = 0; i < 500; ++i) ASSERT_EQ(got[i], i);
    for (auto tid : r.threads) EXPECT_EQ(tid, GetCurrentThreadId());
    DestroyWindow(h);
}

TEST(InProcessMessages, SendFromAnotherThreadBlocksUntilHandled) {
    Recorder r;
    HWND h = r.Make();
    std::atomic<bool> returned{false};
    // A plain variable is enough: the thread writes it before it ends, and it is read here after
    // the join.
    LRESULT result = 0;
    std::thread t([&] {
        result = SendMessage(h, kPing, 7, 0);
        returned = true;
    });
    // The main thread does not pump yet: the sender must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The 100 ms give the sender time to reach its wait. If this were true, the send would have
    // returned without the main thread handling it.
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(r.Params(kPing).empty());
    // One pump does two jobs: it runs the procedure for the waiting send and keeps going until the
    // sender has its answer, 7 * 10 = 70. Joining first would block the thread the sender depends
    // on.
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    t.join();
    EXPECT_EQ(result, 70);
    ASSERT_EQ(r.threads.size(), 1u);
    EXPECT_EQ(r.threads[0], GetCurrentThreadId());
    DestroyWindow(h);
}

TEST(InProcessMessages, ThreadBlockedInSendServesSendsToItsOwnWindows) {
    // The main thread sends to a worker whose handler sends back to a main-thread window.
    HWND mainWindow = CreateWindow({"Main", "", 0, 0, false}, [](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        return msg == kPong ? static_cast<LRESULT>(w) + 1 : 0;
    });
    Worker worker([mainWindow](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg != kPing) return 0;
        // Traced for the 5 sent below: 5 * 2 = 10 goes to the main window, which answers 11, and
        // 11 * 100 = 1100 goes back. The main thread is itself blocked in SendMessage at that
        // moment, so if it did not serve incoming sends while waiting, the two threads would wait
        // for each other.
        return SendMessage(mainWindow, kPong, w * 2, 0) * 100;
    });
    EXPECT_EQ(SendMessage(worker.hwnd(), kPing, 5, 0), 1100);
    DestroyWindow(mainWindow);
}

TEST(InProcessMessages, SendTimeoutToABusyThreadFailsAndTheLateAnswerIsDropped) {
    // Declared before the worker, whose destructor joins a thread that may still be reading it.
    std::atomic<bool> release{false};
    Worker worker([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        while (msg == kPing && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 5;
    });
    // Starts at -1 so that the 0 checked below shows the timed-out call wrote it.
    LRESULT result = -1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMessageTimeout(worker.hwnd(), kPing, 0, 0, SMTO_NORMAL, 150, &result));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(LastMessageError(), MessageError::Timeout);
    EXPECT_EQ(result, 0);
    release = true;
    // The worker can take this kPong after its kPing handler has returned, so by then the first
    // answer has come too late for its sender. The next send must still get its own answer.
    EXPECT_TRUE(SendMessageTimeout(worker.hwnd(), kPong, 0, 0, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(result, 5);
}

TEST(InProcessMessages, DeadHandlesAnswerZero) {
    Recorder r;
    HWND h = r.Make();
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    struct Case {
        HWND hwnd;
        const char* what;
    };
    // Three ways for a handle to be dead: once valid, zero, and a number outside those this test
    // was given.
    for (Case c : {Case{h, "destroyed"}, Case{0, "zero"}, Case{0x7FFFFFF0, "never made"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SendMessage(c.hwnd, kPing, 1, 0), 0);
        // Read straight after the send, before another message call can replace the error.
        EXPECT_EQ(LastMessageError(), MessageError::InvalidWindow);
        EXPECT_FALSE(PostMessage(c.hwnd, kPing, 1, 0));
        EXPECT_EQ(GetWindowThreadProcessId(c.hwnd, nullptr), 0u);
    }
    // Pumping here would bring out a message that was queued even though PostMessage reported
    // failure.
    ProcessPendingMessages();
    EXPECT_TRUE(r.Params(kPing).empty());
}

TEST(InProcessMessages, WindowsOfAnEndedThreadVanishAndTheirSendersAreReleased) {
    std::promise<HWND> made;
    std::atomic<bool> sending{false};
    // This thread owns a window but runs no loop. It stays alive for 50 ms after `sending` is set,
    // so that the send is already waiting when the thread ends.
    std::thread t([&] {
        made.set_value(CreateWindow({"Gone", "", 0, 0, false}, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; }));
        // Ends without serving what was sent to it.
        while (!sending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    HWND h = made.get_future().get();
    EXPECT_TRUE(IsWindow(h));
    sending = true;
    // The procedure would answer 1, so 0 shows it did not run. A sender that was not released at
    // the thread's end would hang here.
    EXPECT_EQ(SendMessage(h, kPing, 0, 0), 0);
    EXPECT_EQ(LastMessageError(), MessageError::InvalidWindow);
    t.join();
    EXPECT_FALSE(IsWindow(h));
}

TEST(InProcessMessages, DestroyFromAnotherThreadRunsOnTheWindowsThread) {
    std::atomic<std::uint32_t> destroyedOn{0};
    HWND h = CreateWindow({"D", "", 0, 0, false}, [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_DESTROY) destroyedOn = GetCurrentThreadId();
        return 0;
    });
    std::atomic<bool> done{false};
    std::thread t([&] {
        EXPECT_TRUE(DestroyWindow(h));
        done = true;
    });
    // The pump comes before the join because the other thread's DestroyWindow relies on this
    // thread to handle WM_DESTROY.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    t.join();
    EXPECT_EQ(destroyedOn.load(), GetCurrentThreadId());
    EXPECT_FALSE(IsWindow(h));
}

TEST(MainThreadDispatcher, RunsOnTheMainThreadAndCarriesExceptionsBack) {
    std::atomic<bool> finished{false};
    std::uint32_t ranOn = 0;
    std::string caught;
    std::thread t([&] {
        // Returns once the function has run, so the reference to `ranOn` stays good and the second
        // call starts after the first is over.
        RunOnMainThread([&] { ranOn = GetCurrentThreadId(); });
        try {
            // Thrown while the main thread pumps, yet caught here: the exception must travel to
            // the waiting caller and not escape through PumpUntil.
            RunOnMainThread([] { throw ECorvane("无法锁定"); });
        } catch (const ECorvane& e) {
            caught = e.what();
        }
        finished = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    t.join();
    EXPECT_EQ(ranOn, GetCurrentThreadId());
    EXPECT_EQ(caught, "无法锁定");
}

TEST(MainThreadDispatcher, AWaitingWorkerStillServesItsOwnWindows) {
    // The main thread's function sends to the worker that is waiting for that very function.
    std::promise<HWND> made;
    std::atomic<bool> finished{false};
    LRESULT inner = 0;
    std::thread t([&] {
        HWND own = CreateWindow({"W", "", 0, 0, false}, [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
            return static_cast<LRESULT>(w) + 1;
        });
        made.set_value(own);
        // The main thread runs this function and sends 41 to `own`, whose thread is blocked in
        // this very call. That thread has to serve the send while it waits, giving 42, or neither
        // side could go on.
        RunOnMainThread([&] { inner = SendMessage(own, kPing, 41, 0); });
        DestroyWindow(own);
        finished = true;
    });
    made.get_future().get();
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    t.join();
    EXPECT_EQ(inner, 42);
}

TEST(MessageLoop, NestedLoopServesMessagesAndEndsOnQuit) {
    Recorder r;
    HWND h = r.Make();
    // Lives outside the window function so that the timer's function can reach it to quit.
    NestedLoop modal;
    std::vector<std::string> events;
    HWND opener = CreateWindow({"Opener", "", 0, 0, false}, [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kPing) {
            events.push_back("modal in");
            PostMessage(h, kPong, 1, 0);
            SetTimer(0, 0, 20, [&](HWND, std::uintptr_t id) {
                // Timers repeat until killed, so this one stops itself before it records anything.
                KillTimer(0, id);
                // The kPong was posted just before modal.Run(), so finding it already recorded
                // shows the nested loop delivered it.
                events.push_back(r.Params(kPong).size() == 1 ? "served inside" : "not served");
                modal.Quit();
            });
            modal.Run();  // inside a posted message's handler
            events.push_back("modal out");
            // Queued and not called directly: the outer loop runs it after this handler has
            // returned, and 7 becomes its exit code.
            QueueOnMainThread([] { QuitMainLoop(7); });
        }
        return 0;
    });
    PostMessage(opener, kPing, 0, 0);
    // A watchdog: if the nested loop or the quit goes wrong, the outer loop ends with 3 after five
    // seconds and the test fails instead of hanging.
    auto guard = SetTimer(0, 0, 5000, [](HWND, std::uintptr_t) { QuitMainLoop(3); });
    EXPECT_EQ(RunMessageLoop(), 7);
    KillTimer(0, guard);
    std::vector<std::string> want = {"modal in", "served inside", "modal out"};
    EXPECT_EQ(events, want);
    DestroyWindow(opener);
    DestroyWindow(h);
}

TEST(MessageLoop, QuitEndsNestedLoopsAndTheOuterOne) {
    std::vector<std::string> events;
    HWND w = CreateWindow({"Opener", "", 0, 0, false}, [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kPing) {
            NestedLoop modal;
            // Queued before the nested loop starts, so it is served inside it. Nothing calls
            // modal.Quit(); the one quit must end modal.Run() and then the outer loop with 4.
            QueueOnMainThread([] { QuitMainLoop(4); });
            modal.Run();
            events.push_back("modal out");
        }
        return 0;
    });
    PostMessage(w, kPing, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 4);
    EXPECT_EQ(events, std::vector<std::string>{"modal out"});
    DestroyWindow(w);
}

TEST(MessageLoop, WorkerLoopEndsWithItsExitCodeAndQueuedCallsReportErrors) {
    std::string reported;
    SetDispatchErrorHandler([&](const std::string& m) { reported = m; });
    // Stays in the queue while the direct send below throws first, so `reported` holds the
    // procedure's text and then, after the pump, "boom".
    QueueOnMainThread([] { throw ECorvane("boom"); });
    HWND h = CreateWindow({"E", "", 0, 0, false}, [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kPing) throw ECorvane("in a window procedure");
        return 0;
    });
    // The exception does not reach the sender: it goes to the error handler and the send answers
    // 0.
    EXPECT_EQ(SendMessage(h, kPing, 0, 0), 0);
    EXPECT_EQ(reported, "in a window procedure");
    ProcessPendingMessages();
    EXPECT_EQ(reported, "boom");
    // The handler refers to the local `reported`, so it must be removed before the test ends.
    SetDispatchErrorHandler({});
    DestroyWindow(h);

    // The id is published before the window exists and the loop runs, so the quit below is
    // repeated until the id is non-zero and PostThreadQuit accepts it.
    std::atomic<std::uint32_t> tid{0};
    std::promise<int> code;
    std::thread t([&] {
        tid = GetCurrentThreadId();
        CreateWindow({"Q", "", 0, 0, false}, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        code.set_value(RunMessageLoop());
    });
    while (!tid || !PostThreadQuit(tid, 12)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(code.get_future().get(), 12);
    t.join();
}

TEST(Timers, FireInOrderOfTheirTimesAndStopWhenKilled) {
    std::vector<WPARAM> fired;
    HWND h = CreateWindow({"T", "", 0, 0, false}, [&](HWND self, UINT msg, WPARAM id, LPARAM) -> LRESULT {
        if (msg == WM_TIMER) {
            fired.push_back(id);
            if (id != 4) KillTimer(self, id);  // 1..3 fire once
        }
        return 0;
    });
    // Set in the order 3, 1, 2 with 60, 20 and 40 ms, so firing as 1, 2, 3 shows that the due time
    // decides.
    EXPECT_EQ(SetTimer(h, 3, 60), 3u);
    EXPECT_EQ(SetTimer(h, 1, 20), 1u);
    EXPECT_EQ(SetTimer(h, 2, 40), 2u);
    ASSERT_TRUE(PumpUntil([&] { return fired.size() == 3; }));
    EXPECT_EQ(fired, (std::vector<WPARAM>{1, 2, 3}));
    fired.clear();
    EXPECT_EQ(SetTimer(h, 4, 5), 4u);
    // Timer 4 is not killed in the procedure, so three firings prove that it repeats.
    ASSERT_TRUE(PumpUntil([&] { return fired.size() >= 3; }));
    EXPECT_TRUE(KillTimer(h, 4));
    fired.clear();
    // The condition never holds, so this simply pumps for 50 ms, ten periods of the killed timer.
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(KillTimer(h, 4));
    EXPECT_EQ(SetTimer(0x7FFFFFF0, 1, 10), 0u);
    DestroyWindow(h);
}

TEST(Timers, ThreadTimersCallTheirFunctionAndASecondSetRestartsTheTimer) {
    std::vector<std::string> fired;
    // With no window and id 0, SetTimer picks the id, and two such timers must get different ones.
    auto a = SetTimer(0, 0, 30, [&](HWND, std::uintptr_t) { fired.push_back("a"); });
    auto b = SetTimer(0, 0, 10, [&](HWND, std::uintptr_t) { fired.push_back("b"); });
    ASSERT_NE(a, b);
    ASSERT_TRUE(PumpUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired.front(), "b");
    // Left running, b would be due again at about 20 ms, ahead of a at 30 ms, and take the second
    // place.
    KillTimer(0, b);
    ASSERT_TRUE(PumpUntil([&] { return fired.size() >= 2; }));
    EXPECT_EQ(fired[1], "a");
    KillTimer(0, a);
}
