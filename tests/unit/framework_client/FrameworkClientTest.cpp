// The host's client of the framework library: where it finds the library, how a missing library
// or export fails, and what it passes to the exports and the framework's windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "Deskshell/FrameworkClient.h"
#include "Deskshell/HostMessages.h"
#include "Hostcore/exports/HostcoreExports.h"
#include "StandIn.h"
#include "platform/CommandLine.h"
#include "platform/Error.h"
#include "platform/Window.h"
#include "unit/platform_services/TempDir.h"
#include "unit/windows/WindowTestSupport.h"

// The host's view of each export is the framework's declaration.
static_assert(std::is_same_v<framework_exports::TInitWebCore, decltype(&::InitWebCore)>);
static_assert(std::is_same_v<framework_exports::TInitMainForm, decltype(&::InitMainForm)>);
static_assert(std::is_same_v<framework_exports::TAppRun, decltype(&::AppRun)>);
static_assert(std::is_same_v<framework_exports::TGetControlParams, decltype(&::GetControlParams)>);
static_assert(std::is_same_v<framework_exports::TGetAppContext, decltype(&::GetAppContext)>);
static_assert(std::is_same_v<framework_exports::TFormShowModal, decltype(&::FormShowModal)>);
static_assert(std::is_same_v<framework_exports::TWriteLog, decltype(&::WriteLog)>);
static_assert(std::is_same_v<framework_exports::TUpdateApp, decltype(&::UpdateApp)>);
static_assert(std::is_same_v<framework_exports::TRegContext, decltype(&::RegContext)>);
static_assert(std::is_same_v<framework_exports::TCallRegisterFun, decltype(&::CallRegisterFun)>);
// The buffer size is part of no function type, so the signature checks above wouldn't notice a
// difference.
static_assert(framework_exports::kControlParamsBufferSize == kControlParamsBufferSize);

namespace fs = std::filesystem;

namespace {

// Sends the library search to an empty temporary directory for as long as the object lives, then
// restores the variable, so the result doesn't depend on what the machine has installed.
class SystemRoot {
public:
    SystemRoot() {
        const char* old = std::getenv("CORVANE_SYSTEM_ROOT");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        if (old) old_ = old;
        ::setenv("CORVANE_SYSTEM_ROOT", dir.path().c_str(), 1);
    }
    ~SystemRoot() {
        if (old_)
            ::setenv("CORVANE_SYSTEM_ROOT", old_->c_str(), 1);
        else
            ::unsetenv("CORVANE_SYSTEM_ROOT");
    }
    // As a member it exists before the constructor's body runs and is removed after the
    // destructor's body, so the variable never names a directory that is already gone.
    TempDir dir;

private:
    // Empty when the variable was not set, which differs from set to an empty text: the first is
    // undone with unsetenv, the second with setenv.
    std::optional<std::string> old_;
};

// Creates the missing folders and a one-byte file. That is enough for the search to find, but it
// can't be loaded as a library.
void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

}  // namespace

TEST(FrameworkSearch, TakesTheFirstPlaceThatHoldsTheLibraryAndKeepsIt) {
    SystemRoot root;
    TempDir host;
    const std::string beside = host / "libHostcore.so";
    const std::string common = root.dir / "Corvane/CommonFiles/CefLib/libHostcore.so";
    const std::string own = host / "CefLib/libHostcore.so";
    const std::string fixed = root.dir / "Corvane/CefLib/libHostcore.so";
    // The full list is given in order of preference, though none of the files exists yet.
    EXPECT_EQ(TFrameworkLibrary(host.path()).SearchCandidates(), (std::vector<std::string>{beside, common, own, fixed}));

    // Each case drops the best place of the one before, so the next in order has to win.
    struct Case {
        std::vector<std::string> present;
        std::string chosen;
    } cases[] = {
        {{beside, common, own, fixed}, beside},
        {{common, own, fixed}, common},
        {{own, fixed}, own},
        {{fixed}, fixed},
    };
    for (const Case& c : cases) {
        // The previous round left a file beside the host, which would win every later case if it
        // stayed.
        fs::remove_all(host.path() + "/CefLib");
        fs::remove(beside);
        fs::remove_all(root.dir.path() + "/Corvane");
        for (auto& p : c.present) Touch(p);
        // A new object for each case, since one that has found a path holds on to it.
        TFrameworkLibrary library(host.path());
        EXPECT_EQ(library.ResolveFrameworkPath(), c.chosen);
        // Found once, kept: the file may go, a better place may appear.
        for (auto& p : c.present) fs::remove(p);
        Touch(beside);
        EXPECT_EQ(library.ResolveFrameworkPath(), c.chosen);
    }

    // Nothing anywhere: the last place, not kept, so that a later search can still find one.
    fs::remove(beside);
    TFrameworkLibrary library(host.path());
    EXPECT_EQ(library.ResolveFrameworkPath(), fixed);
    Touch(own);
    EXPECT_EQ(library.ResolveFrameworkPath(), own);
}

TEST(FrameworkBinding, AMissingLibraryOrExportFailsTheCallWithItsPath) {
    SystemRoot root;
    TempDir host;
    const std::string fixed = root.dir / "Corvane/CefLib/libHostcore.so";
    // Building the client succeeds without a library; the failure comes with the first call that
    // needs one.
    THostcore none(host.path());
    try {
        none.WriteLog("x");
        // Reached when the call didn't throw; FAIL then leaves the test.
        FAIL();
    } catch (const ECorvane& e) {
        // The text joins the host's folder, "/CefLib" and the last candidate's path without a
        // separator, then says it was not found.
        EXPECT_EQ(e.what(), host.path() + "/CefLib" + fixed + "未找到！");
    }
    // A file that is no library fails the same way.
    Touch(host / "libHostcore.so");
    THostcore broken(host.path());
    EXPECT_THROW(broken.WriteLog("x"), ECorvane);

    // Here the library loads but lacks one export, so the error names the function as well as the
    // file.
    StandInFramework partial("partial");
    ASSERT_TRUE(partial.Loaded());
    THostcore client(partial.Folder());
    for (int attempt = 0; attempt < 2; ++attempt) {  // a failed binding is tried again next time
        try {
            client.UpdateApp("", -1);
            FAIL();
        } catch (const ECorvane& e) {
            EXPECT_EQ(e.what(), partial.Folder() + "libHostcore.so的函数UpdateApp未找到！");
        }
    }
    // The other exports keep working.
    client.WriteLog("still %s", Consts("here"));
    EXPECT_TRUE(partial.Logged("still here"));
    EXPECT_TRUE(client.AppContext().RegContext("MivoContext", &client));
    EXPECT_EQ(partial.Lines("RegContext"), (std::vector<std::string>{"RegContext MivoContext object"}));
}

TEST(FrameworkClient, PassesItsArgumentsAndReadsTheAnswers) {
    StandInFramework framework;
    ASSERT_TRUE(framework.Loaded());
    THostcore& client = FrameworkClient();

    // The window reaches the export only in the call made with both flags true. With both false
    // the recorded window is 0.
    client.SetApplicationWindow(77);
    EXPECT_TRUE(client.InitWebCore("{\"a\":1}", true, true));
    EXPECT_TRUE(client.InitWebCore("", false, false));
    EXPECT_TRUE(client.UpdateApp("", -1));
    EXPECT_EQ(client.InitMainForm(false, nullptr, {}, "p"), 4242u);
    client.AppRun();
    EXPECT_EQ(framework.Lines("InitWebCore"),
              (std::vector<std::string>{"InitWebCore 77 1 instance [{\"a\":1}]", "InitWebCore 0 0 instance []"}));
    EXPECT_EQ(framework.Lines("UpdateApp"), (std::vector<std::string>{"UpdateApp [] -1"}));
    EXPECT_EQ(framework.Lines("InitMainForm"), (std::vector<std::string>{"InitMainForm 0 none [p]"}));

    // An unknown configuration gives the empty text whatever the default.
    EXPECT_EQ(client.GetControlParams("Nope", "s", "k", "def"), "");
    framework.SetValue("DyncConfig", "DyncParams", "Host", "http://h");
    EXPECT_EQ(client.GetControlParams("DyncConfig", "DyncParams", "Host", "def"), "http://h");
    // A known configuration without the key gives the default, unlike the unknown one above.
    EXPECT_EQ(client.GetControlParams("DyncConfig", "DyncParams", "Other", "def"), "def");

    // Outside text goes in as a value, never as the format.
    client.Log("value %s and %d", "100%s", 7);
    EXPECT_TRUE(framework.Logged("value 100%s and 7"));
}

TEST(FrameworkClient, TellsAnEngineSubProcessByItsLastArgument) {
    struct Case {
        std::vector<std::string> args;
        bool sub;
    } cases[] = {
        {{}, false},
        {{"runmode=qvz"}, false},
        {{"--type=renderer", "/prefetch:1"}, true},
        {{"--prefetch:1", "x"}, false},
        {{"Prefetch:1"}, false},
    };
    // There is no library in this folder, so the answer has to come from the arguments alone.
    THostcore client("/nowhere/");
    // One client serves all cases, so the arguments must be read anew at each call. The last one
    // decides, and without arguments the answer is false.
    for (const Case& c : cases) {
        platform::SetProcessArgumentsForTests(c.args);
        EXPECT_EQ(client.isCefSubProc(), c.sub) << (c.args.empty() ? "" : c.args.back());
    }
    // Gives the process its real arguments back for the tests that follow.
    platform::SetProcessArgumentsForTests(std::nullopt);
}

TEST(FrameworkClient, RepliesToViewsAndCallsRegisteredPageFunctions) {
    StandInFramework framework;
    ASSERT_TRUE(framework.Loaded());
    std::vector<std::tuple<platform::UINT, platform::WPARAM, std::string>> got;
    platform::HWND view = platform::CreateWindow(
        {"View", "", 0, 0, false}, [&](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
            // The text arrives as a pointer in the last parameter and is copied into the tuple at
            // once, as it need not outlive the call. Returning kMessageDone is what makes
            // CallJsFunction answer true.
            if (msg == WM_CALL_JS_FUNCTION) {
                got.emplace_back(msg, w, reinterpret_cast<const char*>(l));
                return kMessageDone;
            }
            if (msg == WM_SHOW_WEB_FORM) got.emplace_back(msg, w, std::to_string(l));
            return 0;
        });
    TJsCaller& js = FrameworkClient().JsCaller();
    EXPECT_TRUE(js.CallJsFunction(view, 12, "{\"r\":1}"));
    FrameworkClient().ShowForm(view);
    decltype(got) expected{{WM_CALL_JS_FUNCTION, 12, "{\"r\":1}"}, {WM_SHOW_WEB_FORM, 1, "1"}};
    // No messages are pumped before this check, so both calls must have reached the view's
    // procedure directly.
    EXPECT_EQ(got, expected);
    platform::DestroyWindow(view);
    // A view that is gone: false, and both lines are still written.
    EXPECT_FALSE(js.CallJsFunction(view, 13, "x"));
    EXPECT_EQ(framework.Lines("log: CallJsFunction"),
              (std::vector<std::string>{"log: CallJsFunction iCallerNo=12", "log: CallJsFunction iCallerNo=12 Result =-1",
                                        "log: CallJsFunction iCallerNo=13", "log: CallJsFunction iCallerNo=13 Result =0"}));

    framework.RegisterFunction("MessageNotify", 0);
    EXPECT_TRUE(js.CallRegisterFun("MessageNotify", Consts("biz", 5, true)));
    EXPECT_FALSE(js.CallRegisterFun("Unregistered", {}));
    EXPECT_EQ(framework.Lines("CallRegisterFun"),
              (std::vector<std::string>{"CallRegisterFun MessageNotify 4:biz 0:5 1:-1 -> true",
                                        "CallRegisterFun Unregistered -> false"}));
}
