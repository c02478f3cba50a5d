/*
 * Gives each test a fresh account object and message centre that reach each other through the
 * host's table of named actions. SetUp prepares the files and environment variables, loads the
 * account library, fills the settings, builds the objects and calls InitEnvironment last; TearDown
 * goes the other way. Tests then call app and msg directly and read back what the libraries wrote
 * to their log files.
 */
#pragma once
// The three action objects over the two stand-in libraries, wired as the registry wires them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Deskshell/AccountSvr.h"
#include "Deskshell/ConsumerHelper.h"
#include "Deskshell/CvAccountIntf.h"
#include "Deskshell/MessageCenter.h"
#include "Deskshell/Sys.h"
#include "shared/json/Json.h"
#include "unit/business/BusinessTestHost.h"
#include "unit/library_clients/ClientFixtures.h"

namespace businesstest {

class BusinessFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Both variables are set before the library is loaded, so they are in place however early
        // it reads them.
        setenv("CVACCOUNT_FIXTURE_LOG", accountCalls.c_str(), 1);
        setenv("CVACCOUNT_FIXTURE_USERS", users.c_str(), 1);
        clienttest::WriteFile(users, R"({"users":[
            {"loginName":"alice","password":"pw-alice-1","accountId":"A-1","userName":"Alice"},
            {"loginName":"bob","password":"pw-bob-2","accountId":"B-2","userName":"Bob"}]})");
        place.Messages(R"({"messages":[]})");
        // A failed load ends SetUp here and the test body is skipped. TearDown still runs, with
        // app and msg null, which reset accepts.
        ASSERT_TRUE(LoadCvAccount(clienttest::FixtureFile("account/libCvAccount.so"), ""));
        host.Settings["DyncConfig/DyncParams/ProductCode"] = "APP01";
        host.Settings["DyncConfig/DyncParams/Host"] = "https://host.example";
        host.Settings["DyncConfig/MsgCenter/ProductCode"] = "MSG01";
        host.Settings["StaticConfig/EnviParams/areaCode"] = "3301";
        host.Settings["Portico/Net/Mac"] = "00-11-22-33-44-55";
        msg = std::make_unique<TMessageCenter>(host, TConsumerHelper::GetInstance());
        app = std::make_unique<TAccountSvr>(host);
        // The handlers look up app and msg when they are called, not when they are registered.
        // They are in the table before InitEnvironment so that it can already ask for them by
        // name.
        host.Actions["app.userinfor"] = [this](IAppContext* c) { return app->userinfor(c); };
        host.Actions["app.appmac"] = [this](IAppContext* c) { return app->appmac(c); };
        host.Actions["app.MsgAppId"] = [this](IAppContext* c) { return app->MsgAppId(c); };
        host.Actions["msg.SetCurUserToken"] = [this](IAppContext* c) { return msg->SetCurUserToken(c); };
        app->InitEnvironment(nullptr);
    }
    void TearDown() override {
        // The objects go before the library is unloaded, because their destructors may still need
        // it.
        app.reset();
        msg.reset();
        UnloadCvAccount();
        unsetenv("CVACCOUNT_FIXTURE_LOG");
        unsetenv("CVACCOUNT_FIXTURE_USERS");
    }

    std::string Login(const std::string& name, const std::string& password) {
        // The temporary call context lives until the end of this statement, so the raw pointer
        // stays valid throughout login.
        return app->login(Call({cvjson::Dump(cvjson::TJson{{"loginName", name}, {"password", password}})}).get());
    }
    // The SetConfig lines the push-message stand-in recorded.
    std::vector<std::string> SetConfigCalls() {
        std::vector<std::string> out;
        // The log holds other calls too; rfind with position 0 matches at the start of a line
        // only.
        for (const std::string& line : clienttest::ReadLines(place.calls))
            if (line.rfind("SetConfig ", 0) == 0) out.push_back(line);
        return out;
    }

    // This member must stay first: the two paths below are built from its folder, and it is
    // destroyed last, after the objects that work with its files.
    clienttest::TPushMessagePlace place;
    std::string accountCalls = place.dir / "account.log";
    std::string users = place.dir / "users.json";
    TTestHost host;
    std::unique_ptr<TMessageCenter> msg;
    std::unique_ptr<TAccountSvr> app;
};

}  // namespace businesstest
