// The action registry: names, which class answers, the one action object per namespace, the
// namespace-library road and the values form.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Deskshell/ActionRegistry.h"
#include "Deskshell/HostFolder.h"
#include "PageCalls.h"
#include "platform/Error.h"
#include "platform/Modules.h"
#include "unit/framework_client/StandIn.h"
#include "unit/platform_services/TempDir.h"

namespace {

// Answers with its own tag, so a reply tells which class and handler ran.
template <int Tag>
class TTagged : public TActionObject {
public:
    TTagged() { ++made; }
    std::string First(TCallerContext*) { return "first" + std::to_string(Tag); }
    std::string Second(TCallerContext*) { return "second" + std::to_string(Tag); }
    std::string Nothing(TCallerContext*) { return ""; }
    std::string InitEnvironment(TCallerContext* c) {
        ++inits;
        initWithoutContext = c == nullptr;
        return "ignored";
    }
    std::string Fail(TCallerContext*) { throw ECorvane("boom"); }
    std::string Args(TCallerContext* c) {
        TIntfPtr<IJsCallerInf> p = c->JsCaller();
        std::string out;
        for (int i = 0; i < p->FunCount(); ++i) out += std::to_string(p->GetFunParamType(i)) + ":" + p->GetFunParamValue(i) + ";";
        return out;
    }
    static inline std::atomic<int> made{0}, inits{0};
    static inline bool initWithoutContext = false;
};

template <int Tag>
TActionClassDecl Tagged(const std::string& ns) {
    using T = TTagged<Tag>;
    return TActionClassTable<T>(ns, "TTagged" + std::to_string(Tag))
        .Method("Act", &T::First, "First", actALL)
        .Method("Act", &T::Second, "Second", actALL)  // same action name: replaces the first
        .Method("", &T::Nothing, "Nothing", actSync)  // no name: the handler's own
        .Method("InitEnvironment", &T::InitEnvironment, "InitEnvironment", actALL)
        .Method("Fail", &T::Fail, "Fail", actALL)
        .Method("Args", &T::Args, "Args", actALL)
        .Build();
}

// The "app" class of the library road: loads the library named by the call and calls its export.
class TDllApp : public TActionObject {
public:
    std::string DllFun(TCallerContext* c) {
        TIntfPtr<IControlParamsInf> p = c->ControlParams();
        std::string path = p->GetParamValue("path"), fn = p->GetParamValue("funName");
        seenPath = path;
        void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = lib ? reinterpret_cast<bool (*)(IAppContext*)>(::dlsym(lib, fn.c_str())) : nullptr;
        if (!entry || !entry(c->iCallerParam())) return "";
        return c->JsCaller()->GetRetData();
    }
    std::string Enc(TCallerContext*) { return "registry"; }
    static inline std::string seenPath;
};

TActionClassDecl DllApp(const std::string& ns = "app") {
    return TActionClassTable<TDllApp>(ns, "TDllApp")
        .Method("DllFun", &TDllApp::DllFun, "DllFun", actALL)
        .Method("Enc", &TDllApp::Enc, "Enc", actALL)
        .Build();
}

std::string Reply(TActionRegistry& r, const std::string& action, TCurrentCallerType* result = nullptr,
                  std::vector<std::string> args = {}) {
    auto caller = Caller(0, 0, std::move(args));
    TCurrentCallerType got = r.CallActionFun(action, caller);
    if (result) *result = got;
    return caller ? caller->sRetValue : "<moved>";
}

class ActionRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(framework.Loaded());
        SetHostProgramFolderForTests(folder.path());
    }
    void TearDown() override { SetHostProgramFolderForTests(std::nullopt); }
    StandInFramework framework;
    TempDir folder;
};

}  // namespace

TEST(SplitActionName, SplitsAtTheFirstDotAndTrimsBothParts) {
    struct Case {
        const char* name;
        bool ok;
        const char* ns;
        const char* fn;
    } cases[] = {
        {"sys.Enc", true, "sys", "Enc"},
        {"a.b.c", true, "a", "b.c"},
        {"  sys \t.  Enc ", true, "sys", "Enc"},
        {"sys.", false, "sys", ""},
        {".Enc", false, "", "Enc"},
        {" . ", false, "", ""},
        {"noDot", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string ns = "x", fn = "y";
        EXPECT_EQ(SplitActionName(c.name, ns, fn), c.ok) << c.name;
        EXPECT_EQ(ns, c.ns) << c.name;
        EXPECT_EQ(fn, c.fn) << c.name;
    }
}

TEST(CallerContext, RefusesToBeMadeWithoutACall) {
    try {
        TCallerContext c(nullptr);
        FAIL();
    } catch (const ECorvane& e) {
        EXPECT_STREQ(e.what(), "TCallerContext.Create 必须传aCallerParam");
    }
}

TEST_F(ActionRegistryTest, FirstClassKeepsANamespaceAndLaterDeclarationsReplaceWithinAClass) {
    TActionRegistry r;
    r.InitAllModules({Tagged<1>("ns"), Tagged<2>("ns"), Tagged<3>("other"), TActionClassDecl{}});
    TCurrentCallerType result;
    EXPECT_EQ(Reply(r, "ns.Act", &result), "second1");
    EXPECT_EQ(result, CLSync);
    EXPECT_EQ(Reply(r, "other.Act"), "second3");
    // The handler's own name when the declaration names none; an empty reply is still an answer.
    EXPECT_EQ(Reply(r, "ns.Nothing", &result), "");
    EXPECT_EQ(result, CLSync);
    // Names are compared exactly.
    for (const char* name : {"NS.Act", "ns.act", "ns.First", "nope.Act", "ns", "ns.Act.More"}) {
        EXPECT_EQ(Reply(r, name, &result), "") << name;
        EXPECT_EQ(result, CLError) << name;
    }
    EXPECT_FALSE(r.RegisterActionReference("ns", std::make_unique<TCefActionReference>("ns", Tagged<2>("ns"))));
    EXPECT_EQ(r.FindActionReference("ns")->ClassName(), "TTagged1");
}

TEST_F(ActionRegistryTest, TheActionObjectIsMadeOnceAndInitialisedOnceAtItsCreation) {
    TActionRegistry r;
    r.InitAllModules({Tagged<4>("four"), Tagged<5>("five")});
    using Four = TTagged<4>;
    using Five = TTagged<5>;
    // Made by the first call, from several threads at once: one object, one InitEnvironment.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { Reply(r, "four.Act"); });
    for (auto& t : threads) t.join();
    Reply(r, "four.Act");
    EXPECT_EQ(Four::made, 1);
    EXPECT_EQ(Four::inits, 1);
    EXPECT_TRUE(Four::initWithoutContext);

    // A first call of InitEnvironment itself runs it only as that call, and answers nothing.
    TCurrentCallerType result;
    EXPECT_EQ(Reply(r, "five.InitEnvironment", &result), "");
    EXPECT_EQ(result, CLError);
    Reply(r, "five.Act");
    EXPECT_EQ(Five::made, 1);
    EXPECT_EQ(Five::inits, 1);
    EXPECT_FALSE(Five::initWithoutContext);
}

TEST_F(ActionRegistryTest, ALibraryNamedAfterTheNamespaceTakesTheCallBeforeTheRegistry) {
    std::string built = platform::ProgramFolder() + "fixtures/namespace_lib/libmylib.so";
    std::filesystem::copy_file(built, folder / "libmylib.so");
    std::filesystem::copy_file(built, folder / "libHostcore.so");
    TActionRegistry r;
    r.InitAllModules({DllApp(), DllApp("mylib"), DllApp("Hostcore")});
    TCurrentCallerType result;
    EXPECT_EQ(Reply(r, "mylib.Echo", &result, {"hi"}), "echo:hi");
    EXPECT_EQ(result, CLSync);
    EXPECT_EQ(TDllApp::seenPath, folder / "libmylib.so");
    // Even where the registry has the namespace and the action.
    EXPECT_EQ(Reply(r, "mylib.Enc"), "");
    // The system's own libraries and names that are not plain identifiers go to the registry.
    EXPECT_EQ(Reply(r, "Hostcore.Enc"), "registry");
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::copy_file(built, folder / "sub/libmylib.so");
    EXPECT_EQ(Reply(r, "sub/mylib.Echo", &result), "");
    EXPECT_EQ(result, CLError);
    EXPECT_EQ(Reply(r, "app.Enc"), "registry");

    // Without an "app" class the library road answers nothing.
    TActionRegistry bare;
    bare.InitAllModules({DllApp("mylib")});
    EXPECT_EQ(Reply(bare, "mylib.Echo", &result), "");
    EXPECT_EQ(result, CLError);
}

TEST_F(ActionRegistryTest, TheValuesFormRunsAtOnceAndTurnsErrorsIntoAnEmptyReplyWithALogLine) {
    TActionRegistry r;
    r.InitAllModules({Tagged<6>("six")});
    std::string reply;
    EXPECT_EQ(r.CallActionFun("six.Args", Consts(7, true, "t", nullptr), reply), CLSync);
    EXPECT_EQ(reply, "0:7;1:-1;4:t;4:null;");
    EXPECT_EQ(r.ActionReply("six.Act"), "second6");

    reply = "stale";
    EXPECT_EQ(r.CallActionFun("six.Fail", {}, reply), CLError);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(framework.Logged("CallActionFun 异常：boom"));
    // In the context form the handler's error reaches the caller.
    auto caller = Caller(0);
    EXPECT_THROW(r.CallActionFun("six.Fail", caller), ECorvane);
}
