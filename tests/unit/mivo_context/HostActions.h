/*
 * Prepares what a test needs before it creates a TMivoContext, which reads its manifest from the
 * program folder. HostTest::SetUp points the host at a temporary folder, writes a manifest there
 * and fills an action registry from StandInActions. The tables there map names such as "sys.Echo"
 * to methods with canned answers. The static texts of TStandInApp are the channel between a test
 * and its actions, so SetUp clears them.
 */
#pragma once
// The context object's tests: a program folder with a manifest, the framework stand-in, and a
// small registry of stand-in actions for what the context object calls.
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "Deskshell/HostFolder.h"
#include "Deskshell/MivoContext.h"
#include "platform/Error.h"
#include "unit/framework_client/StandIn.h"
#include "unit/platform_services/TempDir.h"

// Local time in the given POSIX time zone while it lives.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const char* tz) {
        // Copied at once, because the pointer from getenv may not survive the next setenv. An
        // empty optional means that TZ was not set, which differs from an empty value.
        if (const char* old = std::getenv("TZ")) old_ = old;
        Set(tz);
    }
    // Sets or removes TZ as it was found; tzset then makes the C library take up the change.
    ~LocalTimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    void Set(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

class TStandInSys : public TActionObject {
public:
    // Wraps its argument visibly, so an expected address shows both that the action ran and what
    // it was given.
    std::string Enc(TCallerContext* c) { return "ENC(" + std::string(c->JsCaller()->GetFunParamValue(0)) + ")"; }
    std::string Echo(TCallerContext* c) {
        return c->JsCaller()->FunCount() ? c->JsCaller()->GetFunParamValue(0) : std::string("none");
    }
    // Lets the tests see how an exception thrown by an action is logged and answered.
    std::string Fail(TCallerContext*) { throw ECorvane("boom"); }
};

class TStandInApp : public TActionObject {
public:
    std::string AppCenterID(TCallerContext*) { return centerId; }
    std::string areaCode(TCallerContext*) { return "44010000"; }
    // Accepts the hand-over of one account only, as the account side would.
    std::string UpdateLoginUser(TCallerContext* c) {
        // Recorded before the decision, so a refused text is remembered too.
        lastLogin = c->JsCaller()->GetFunParamValue(0);
        // The quotes are part of the search: "acc-2" is refused, and "acc-10" would be as well.
        return lastLogin.find("\"acc-1\"") != std::string::npos ? "True" : "false";
    }
    // Static, so that tests can set and read them without holding the action object.
    static inline std::string centerId, lastLogin;
};

inline std::vector<TActionClassDecl> StandInActions(bool withSys = true) {
    std::vector<TActionClassDecl> classes{TActionClassTable<TStandInApp>("app", "TStandInApp")
                                              .Method("AppCenterID", &TStandInApp::AppCenterID, "AppCenterID", actALL)
                                              .Method("areaCode", &TStandInApp::areaCode, "areaCode", actALL)
                                              .Method("UpdateLoginUser", &TStandInApp::UpdateLoginUser,
                                                      "UpdateLoginUser", actALL)
                                              .Build()};
    // Leaving out "sys" gives a registry in which a call to sys.Enc finds no action.
    if (withSys)
        classes.push_back(TActionClassTable<TStandInSys>("sys", "TStandInSys")
                              .Method("Enc", &TStandInSys::Enc, "Enc", actASync)
                              .Method("Echo", &TStandInSys::Echo, "Echo", actALL)
                              .Method("Fail", &TStandInSys::Fail, "Fail", actALL)
                              .Build());
    return classes;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(framework.Loaded());
        SetHostProgramFolderForTests(folder.path());
        WriteManifest(R"({"AppID":"demo"})");
        registry.InitAllModules(StandInActions());
        TStandInApp::centerId.clear();
        TStandInApp::lastLogin.clear();
    }
    // Runs before the members are destroyed, so the host stops pointing at the folder before the
    // folder goes.
    void TearDown() override { SetHostProgramFolderForTests(std::nullopt); }
    // The temporary stream closes at the end of the statement, so the text is in the file when a
    // context reads it next.
    void WriteManifest(const std::string& text) { std::ofstream(folder / "MainFest.cfg") << text; }

    StandInFramework framework;
    TempDir folder;
    TActionRegistry registry;
};
