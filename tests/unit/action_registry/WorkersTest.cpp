// The two workers: queued actions newest first with their replies sent to the page, errors that
// do not stop the worker, the message worker's notices with their retries, and all threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "Deskshell/ActionRegistry.h"
#include "Deskshell/AsyncRunner.h"
#include "Deskshell/MessageWorker.h"
#include "PageCalls.h"
#include "platform/Error.h"
#include "unit/framework_client/StandIn.h"
#include "unit/windows/WindowTestSupport.h"

using windows_test::PumpUntil;

namespace {

// Stands in for a real action class. Replies carry the thread a handler ran on, and `counter`
// belongs to the object, so the "w" and "msg" namespaces count separately. The statics exist
// because the registry makes the objects itself and a test has no constructor call through which
// to pass values.
class TWork : public TActionObject {
public:
    // Replies with its first argument and where it ran.
    std::string Echo(TCallerContext* c) {
        std::string arg = c->JsCaller()->FunCount() ? c->JsCaller()->GetFunParamValue(0) : "";
        return arg + (std::this_thread::get_id() == mainThread ? "@main" : "@worker");
    }
    std::string Fail(TCallerContext*) { throw ECorvane("boom"); }
    // Shared state, touched from every thread.
    std::string Count(TCallerContext*) {
        // Held until the text is built, so the number returned is the one this call produced even
        // when other threads count at the same time.
        std::lock_guard<std::recursive_mutex> g(FStateLock);
        ++counter;
        return std::to_string(counter);
    }
    std::string SynFetchMsg(TCallerContext* c) {
        // Called for its side effect only: the count of fetches is what the shared-object test
        // reads at its end.
        Count(c);
        TIntfPtr<IJsCallerInf> p = c->JsCaller();
        return p->FunCount() >= 3 ? fetchReply : "";
    }
    int counter = 0;
    static inline std::thread::id mainThread;
    static inline std::string fetchReply;
};

// "Echo" and "Sync" share one handler and differ only in mode, so a difference in where they run
// comes from the declaration and not from the handler.
TActionClassDecl Work(const std::string& ns) {
    return TActionClassTable<TWork>(ns, "TWork")
        .Method("Echo", &TWork::Echo, "Echo", actASync)
        .Method("Sync", &TWork::Echo, "Echo", actALL)
        .Method("Fail", &TWork::Fail, "Fail", actASync)
        .Method("Count", &TWork::Count, "Count", actASync)
        .Method("SynFetchMsg", &TWork::SynFetchMsg, "SynFetchMsg", actALL)
        .Build();
}

class WorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(framework.Loaded());
        TWork::mainThread = std::this_thread::get_id();
        registry.InitAllModules({Work("w"), Work("msg")});
        // The source is a function that looks up `runner` when called. The runner exists but is
        // not started here, so queued calls pile up until StartRunner and a test can fix their
        // order first.
        registry.SetRunWorkerSource([this]() -> TAsyRunTask& { return *runner; });
    }
    // Stops the workers while the view, the registry and the framework still exist, since members
    // are destroyed only after this. The runner is waited for only if a test started it.
    void TearDown() override {
        runner->Stop();
        if (started) {
            EXPECT_TRUE(runner->WaitEnded(5000));
        }
        if (messages) {
            messages->Stop();
            messages->WaitEnded(5000);
        }
    }
    void StartRunner() {
        started = true;
        runner->Start();
    }
    TCurrentCallerType Call(const std::string& action, int callerNo, const std::string& arg = "") {
        auto caller = Caller(callerNo, view.handle(), {arg});
        TCurrentCallerType r = registry.CallActionFun(action, caller);
        // A queued call takes the context with it and leaves the pointer null; a call that ran at
        // once, or failed, leaves it with the caller.
        EXPECT_EQ(r == CLAsync, caller == nullptr) << action;
        return r;
    }

    // Declared first and therefore destroyed last, after the fixture has let go of the registry
    // and both workers, which log through it.
    StandInFramework framework;
    TActionRegistry registry;
    std::shared_ptr<TAsyRunTask> runner = TAsyRunTask::Create();
    std::shared_ptr<TAsyGetMessage> messages;
    RecordingView view;
    bool started = false;
};

using Replies = std::vector<std::pair<int, std::string>>;

}  // namespace

TEST_F(WorkersTest, CallsWithACallNumberAreQueuedAndRunNewestFirstOnTheWorker) {
    // Call number 0: at once, here.
    auto caller = Caller(0, view.handle(), {"now"});
    // "Echo" is declared actASync, yet number 0 makes it run at once, and the context stays here
    // so that its reply can be read.
    EXPECT_EQ(registry.CallActionFun("w.Echo", caller), CLSync);
    EXPECT_EQ(caller->sRetValue, "now@main");
    // An action that never queues runs at once even with a call number.
    EXPECT_EQ(Call("w.Sync", 3, "sync"), CLSync);

    EXPECT_EQ(Call("w.Echo", 7, "older"), CLAsync);
    EXPECT_EQ(Call("w.Echo", 8, "newer"), CLAsync);
    // Both calls must be waiting before the worker starts; otherwise it could finish "older"
    // before "newer" arrives, and the order below would depend on timing.
    EXPECT_EQ(runner->Pending(), 2u);
    StartRunner();
    ASSERT_TRUE(PumpUntil([&] { return view.replies.size() == 2; }));
    EXPECT_EQ(view.replies, (Replies{{8, "newer@worker"}, {7, "older@worker"}}));
    // Two lines for four calls to the same handler: the two that ran at once do not write this
    // one.
    EXPECT_EQ(framework.Lines("log: 异步任务执行:Echo[Echo]TWork").size(), 2u);
}

TEST_F(WorkersTest, AHandlerThatThrowsGetsAnEmptyReplyAndTheWorkerGoesOn) {
    EXPECT_EQ(Call("w.Echo", 6, "after"), CLAsync);
    // Queued last, so it runs first: the reply to call 6 can then only come from a worker that
    // survived the exception.
    EXPECT_EQ(Call("w.Fail", 5), CLAsync);
    StartRunner();
    ASSERT_TRUE(PumpUntil([&] { return view.replies.size() == 2; }));
    EXPECT_EQ(view.replies, (Replies{{5, ""}, {6, "after@worker"}}));
    EXPECT_TRUE(framework.Logged("异步执行:Fail[Fail]时异常:boom"));
    // A reply to a view that is gone is lost, logged, and the worker still goes on.
    auto gone = Caller(9, 0x7ffffff0, {"x"});
    EXPECT_EQ(registry.CallActionFun("w.Echo", gone), CLAsync);
    EXPECT_EQ(Call("w.Echo", 10, "last"), CLAsync);
    ASSERT_TRUE(PumpUntil([&] { return view.replies.size() == 3; }));
    // The worker is already running, so calls 9 and 10 may run in either order. Only 10 adds a
    // reply, which is why the last entry is checked here and the log line for 9 is waited for
    // separately.
    EXPECT_EQ(view.replies.back(), (std::pair<int, std::string>{10, "last@worker"}));
    ASSERT_TRUE(PumpUntil([&] { return framework.Logged("CallJsFunction iCallerNo=9 Result =0"); }));
    // Its line is written once the send has returned, which may be after the view has the reply.
    EXPECT_TRUE(PumpUntil([&] { return framework.Logged("CallJsFunction iCallerNo=10 Result =-1"); }));
}

TEST_F(WorkersTest, TheMessageWorkerRetriesAPageFunctionOnceASecondUpToTwentyTimes) {
    struct Case {
        const char* name;
        TNotifyType kind;
        TConstArray values;
        std::string fetched;
        int failures;
        std::vector<std::string> calls;
        int pauses;
    } cases[] = {
        {"found after three", NTMsg, Consts("bizA", 10, 0), R"([{"id":1}])", 3,
         {"CallRegisterFun MessageNotify 4:bizA 4:[{\"id\":1}]"}, 3},
        {"six characters are enough", NTMsg, Consts("bizB", 10, 0), "[1234]", 0,
         {"CallRegisterFun MessageNotify 4:bizB 4:[1234]"}, 0},
        {"empty list: no notice", NTMsg, Consts("bizC", 10, 0), "[]", 0, {}, 0},
        {"too few values to fetch", NTMsg, Consts("bizD"), R"([{"id":1}])", 0, {}, 0},
        {"never registered", NTUser, Consts(R"({"token":"t"})"), "", 100,
         {"CallRegisterFun UserLoginNotify 4:{\"token\":\"t\"}"}, 20},
        {"user without a value", NTUser, {}, "", 0, {}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        framework.RegisterFunction("MessageNotify", c.failures);
        framework.RegisterFunction("UserLoginNotify", c.failures);
        TWork::fetchReply = c.fetched;
        // A new worker for each case, so Completed() counts from zero and the Stop of the previous
        // case has no effect on this one.
        messages = TAsyGetMessage::Create(registry);
        std::mutex lock;
        std::vector<std::int64_t> pauses;
        // Records the pause instead of sleeping, so the twenty-pause case does not take twenty
        // seconds. It runs on the worker's thread, hence the lock.
        messages->SetSleep([&](std::int64_t ms) {
            std::lock_guard<std::mutex> g(lock);
            pauses.push_back(ms);
        });
        // The framework's log keeps growing over the cases; only lines from this index on belong
        // to the current one.
        auto before = framework.Lines("CallRegisterFun").size();
        EXPECT_TRUE(PostAsyncNotice(*messages, c.name, c.kind, c.values));
        EXPECT_TRUE(framework.Logged(std::string("添加异步执行[") + c.name + "]成功"));
        messages->Start();
        // Waits for completion and not for a page call, because a notice that leads to no call is
        // completed too.
        ASSERT_TRUE(PumpUntil([&] { return messages->Completed() == 1; }));
        messages->Stop();
        ASSERT_TRUE(messages->WaitEnded(5000));
        auto calls = framework.Lines("CallRegisterFun");
        std::vector<std::string> distinct;
        for (std::size_t i = before; i < calls.size(); ++i) {
            std::string call = calls[i].substr(0, calls[i].rfind(" -> "));
            if (distinct.empty() || distinct.back() != call) distinct.push_back(call);
        }
        EXPECT_EQ(distinct, c.calls);
        // Each failed attempt is followed by a pause. Three failures give 3 pauses and 4 calls,
        // the fourth succeeding; a function that never appears gives 20 pauses but only 20 calls,
        // so the sum 21 is capped.
        EXPECT_EQ(calls.size() - before, c.calls.empty() ? 0u : static_cast<std::size_t>(std::min(c.pauses + 1, 20)));
        EXPECT_EQ(pauses, std::vector<std::int64_t>(c.pauses, 1000));
    }
}

TEST_F(WorkersTest, WorkersAndTheMainThreadShareAnActionObject) {
    // Run under the sanitizers: queued calls, calls at once and background fetches all touch
    // the same objects and hand contexts between threads.
    TWork::fetchReply = "[]";
    messages = TAsyGetMessage::Create(registry);
    messages->SetSleep([](std::int64_t) {});
    StartRunner();
    messages->Start();
    constexpr int kCalls = 40;
    for (int i = 1; i <= kCalls; ++i) {
        EXPECT_EQ(Call("w.Count", i), CLAsync);
        auto now = Caller(0, view.handle());
        EXPECT_EQ(registry.CallActionFun("w.Count", now), CLSync);
        PostAsyncNotice(*messages, "fetch", NTMsg, Consts("biz", 1, 0));
        // The condition never holds, so this serves messages for about a millisecond, letting
        // replies arrive while further calls are still being queued.
        if (i % 8 == 0) PumpUntil([] { return false; }, 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return view.replies.size() == kCalls && messages->Completed() == kCalls; }, 20000));
    messages->Stop();
    ASSERT_TRUE(messages->WaitEnded(5000));
    std::set<int> numbers;
    for (auto& r : view.replies) numbers.insert(r.first);
    // Forty replies with forty different numbers mean that no call was answered twice or dropped.
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kCalls));
    auto* work = static_cast<TWork*>(registry.FindActionReference("w")->GetActInstance(false));
    // 40 queued calls and 40 immediate ones reached the same object: 80. It is read without the
    // lock because all replies are in, so no handler is still counting.
    EXPECT_EQ(work->counter, 2 * kCalls);
    auto* fetcher = static_cast<TWork*>(registry.FindActionReference("msg")->GetActInstance(false));
    EXPECT_EQ(fetcher->counter, kCalls);
}

TEST_F(WorkersTest, StoppingNeverWaitsForAWorkerThatIsBlockedInASend) {
    EXPECT_EQ(Call("w.Echo", 3, "late"), CLAsync);
    StartRunner();
    // The worker's reply waits for this thread, which does not serve its messages yet.
    for (int i = 0; i < 200 && !framework.Logged("CallJsFunction iCallerNo=3"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runner->Stop();  // returns at once
    // Still blocked: the send cannot return until this thread serves its messages, which the
    // PumpUntil below does.
    EXPECT_FALSE(runner->WaitEnded(50));
    ASSERT_TRUE(PumpUntil([&] { return view.replies.size() == 1; }));
    EXPECT_TRUE(runner->WaitEnded(5000));
    EXPECT_TRUE(framework.Logged("异步任务线程已退出！"));

    // A stop also ends the message worker's attempts at a page function that never comes.
    messages = TAsyGetMessage::Create(registry);
    std::atomic<int> pauses{0};
    messages->SetSleep([&](std::int64_t) {
        // Stops the worker from its own thread, inside the third pause. No further attempt
        // follows, so the count stays at 3 instead of running to 20.
        if (++pauses == 3) messages->Stop();
    });
    PostAsyncNotice(*messages, "user", NTUser, Consts("u"));
    messages->Start();
    ASSERT_TRUE(messages->WaitEnded(5000));
    EXPECT_EQ(pauses, 3);
}
