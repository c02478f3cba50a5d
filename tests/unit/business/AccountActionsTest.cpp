#include "unit/business/BusinessFixture.h"

using namespace businesstest;

namespace {

using AccountActionsTest = BusinessFixture;

// InitEnvironment has run in the fixture's SetUp, so this test just reads the library's call log.
// Comparing whole vectors also fixes the order: table module, application id, initialise. The id
// set here is the host's own AppID, while initialise gets APP01 from the settings and the host
// address with a path added.
TEST_F(AccountActionsTest, InitEnvironmentHandsTheLibraryTheApplication) {
    EXPECT_EQ(clienttest::ReadLines(accountCalls),
              (std::vector<std::string>{"attach table module", "setappid HOSTAPP",
                                        "initialise APP01 pkey https://host.example/mivo-basic-web"}));
    EXPECT_TRUE(host.Logged("设置AppID=HOSTAPP"));
}

// None of these logins succeeds, so the queries after the loop must still answer as if nobody were
// logged in. A call without arguments has its own text; unreadable JSON, a missing password and an
// empty one share another, and a refusal by the library gives a third.
TEST_F(AccountActionsTest, LoginRepliesAndTheirTexts) {
    struct {
        std::vector<std::string> args;
        std::string reply;
    } cases[] = {
        {{}, R"({"Logined":false,"Msg":"需要用户名及密码!"})"},
        {{"not json"}, R"({"Logined":false,"Msg":"用户名及密码不能为空!"})"},
        {{R"({"loginName":"alice"})"}, R"({"Logined":false,"Msg":"用户名及密码不能为空!"})"},
        {{R"({"loginName":"alice","password":""})"}, R"({"Logined":false,"Msg":"用户名及密码不能为空!"})"},
        {{R"({"loginName":"alice","password":"wrong"})"}, R"({"Logined":false,"Msg":"登录失败：用户名或密码错误"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(app->login(Call(c.args).get()), c.reply) << testing::PrintToString(c.args);
    EXPECT_EQ(app->userinfor(nullptr), R"({"Logined":false,"Msg":"当前尚未登录！"})");
    EXPECT_EQ(app->GetUserToken(nullptr), "");
    EXPECT_EQ(app->RefreshUser(nullptr), "");
}

TEST_F(AccountActionsTest, LoginPassesTheTokenToTheMessageCentre) {
    EXPECT_EQ(Login("alice", "pw-alice-1"), R"({"Logined":true,"Msg":"登录成功"})");
    const std::string token = app->GetUserToken(nullptr);
    ASSERT_FALSE(token.empty());
    const auto user = cvjson::Parse(app->userinfor(nullptr));
    ASSERT_TRUE(user);
    EXPECT_EQ(cvjson::MemberText(*user, "token"), token);

    // The next message action sets the consumer up for this user.
    msg->GetMessage(Call({"notice", "5", "0"}).get());
    // The count covers everything since SetUp, so the login itself did not cause an extra set-up.
    ASSERT_EQ(SetConfigCalls().size(), 1u);
    // With a user the consumer gets type=1 and the account id as its name. The setting
    // areaCode=3301 arrives padded to six digits, 330100.
    EXPECT_EQ(SetConfigCalls()[0], "SetConfig client=MSG01 app=MSG01 secret=msgsecret type=1 name=A-1 token=" + token +
                                       " mac=00-11-22-33-44-55 cmp= area=330100 30/60");

    // A refresh gives a new token in the user's JSON.
    const auto refreshed = cvjson::Parse(app->RefreshUser(nullptr));
    ASSERT_TRUE(refreshed);
    EXPECT_NE(cvjson::MemberText(*refreshed, "token"), token);

    EXPECT_EQ(app->logout(nullptr), R"({"Logined":false,"Msg":"注销成功"})");
    EXPECT_EQ(app->userinfor(nullptr), R"({"Logined":false,"Msg":"当前尚未登录！"})");
    msg->GetMessage(Call({"notice", "5", "0"}).get());
    // A refresh and a logout lie between the two message actions, yet there is just one more
    // set-up, because it waits for the next message action.
    ASSERT_EQ(SetConfigCalls().size(), 2u);
    // After the logout the consumer runs without a user: type=2 with empty name and token.
    EXPECT_NE(SetConfigCalls()[1].find("type=2 name= token= "), std::string::npos) << SetConfigCalls()[1];

    // Neither the password nor the token nor the login name reaches the log.
    for (const std::string& line : host.Log) {
        EXPECT_EQ(line.find("pw-alice-1"), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find("alice"), std::string::npos) << line;
    }
}

// UpdateLoginUser takes a login when nobody is logged in or when the account is the same, and
// refuses a different account. SetLoginUser also switches to another account.
TEST_F(AccountActionsTest, LoginHandOverForTheSameAndAnotherAccount) {
    auto handOver = [](const std::string& account, const std::string& token) {
        // The double braces make loginInfo an object with one member; single braces would give the
        // array ["accountId", account].
        return cvjson::Dump(cvjson::TJson{{"token", token}, {"loginInfo", {{"accountId", account}}}});
    };
    EXPECT_EQ(app->UpdateLoginUser(Call().get()), "false");
    EXPECT_EQ(app->UpdateLoginUser(Call({R"({"token":"t"})"}).get()), "false");
    EXPECT_TRUE(host.Logged("UpdateLoginUser参数不正确"));
    EXPECT_EQ(app->UpdateLoginUser(Call({R"({"token":"","loginInfo":{"accountId":"A-1"}})"}).get()), "false")
        << "the library refuses a login without a token";
    // Three refused calls so far, and a refusal must not tell the pages of a change.
    EXPECT_TRUE(host.Notices.empty());

    // Nobody logged in: the hand-over is taken and the pages are told.
    EXPECT_EQ(app->UpdateLoginUser(Call({handOver("A-1", "handed-1")}).get()), "true");
    EXPECT_EQ(app->GetUserToken(nullptr), "handed-1");
    ASSERT_EQ(host.Notices.size(), 1u);
    EXPECT_EQ(host.Notices[0].Name, "通知账户更新");
    EXPECT_EQ(host.Notices[0].Kind, TBusinessNotice::UserChanged);
    ASSERT_EQ(host.Notices[0].Values.size(), 1u);
    // The notice carries the same user JSON that userinfor returns, so a page need not ask again.
    EXPECT_EQ(host.Notices[0].Values[0].VAnsi, app->userinfor(nullptr));

    // The same account with a new token replaces it; another account is ignored.
    EXPECT_EQ(app->UpdateLoginUser(Call({"  " + handOver("A-1", "handed-2") + "\n"}).get()), "true");
    // Blanks before the JSON and a line break after it did not stop the hand-over.
    EXPECT_EQ(app->GetUserToken(nullptr), "handed-2");
    EXPECT_EQ(app->UpdateLoginUser(Call({handOver("B-2", "other")}).get()), "false");
    EXPECT_TRUE(host.Logged("UpdateLoginUser当前用户更新被忽略(AccountID不相同)"));
    EXPECT_EQ(app->GetUserToken(nullptr), "handed-2");
    // Two accepted hand-overs make two notices; the ignored one for B-2 adds none.
    EXPECT_EQ(host.Notices.size(), 2u);

    // SetLoginUser takes any accepted login and says what came of it.
    EXPECT_EQ(app->SetLoginUser(Call().get()), R"({"Logined":false,"Msg":"参数错误!"})");
    // Logined and Msg speak of different things: {} is no usable login, so Msg reports failure,
    // but Logined is true after the earlier hand-over for A-1. Without a library the same input
    // gives Logined false.
    EXPECT_EQ(app->SetLoginUser(Call({"{}"}).get()), R"({"Logined":true,"Msg":"登录失败"})");
    EXPECT_EQ(app->SetLoginUser(Call({handOver("B-2", "handed-3")}).get()), R"({"Logined":true,"Msg":"登录成功"})");
    EXPECT_EQ(app->GetUserToken(nullptr), "handed-3");
    for (const std::string& line : host.Log) EXPECT_EQ(line.find("handed-"), std::string::npos) << line;
}

// These settings are added after InitEnvironment has run and still show in the replies, so
// AppCenterID and the web root are not fixed at start-up.
TEST_F(AccountActionsTest, ApplicationFactsFromSettings) {
    host.Settings["DyncConfig/AppCenter/ProductCode"] = "CENTER9";
    host.Settings["Portico/System/Root"] = "/srv/web/";
    EXPECT_EQ(app->appId(nullptr), "APP01");
    EXPECT_EQ(app->MsgAppId(nullptr), "MSG01");
    EXPECT_EQ(app->AppHost(nullptr), "https://host.example");
    EXPECT_EQ(app->AppCenterID(nullptr), "CENTER9");
    EXPECT_EQ(app->appver(nullptr), "1.0");
    // The same setting 3301 is padded to eight digits here, not to the six that the message
    // consumer gets.
    EXPECT_EQ(app->areaCode(nullptr), "33010000");
    EXPECT_EQ(app->TaxCalendarURL(nullptr), "https://calendar.example/008");
    EXPECT_EQ(app->appinfor(nullptr),
              R"({"appId":"APP01","appver":"1.0","appmac":"00-11-22-33-44-55","webroot":"/srv/web/"})");
}

// The factory returns null, so login and the hand-overs must fail with a reply rather than reach
// for a library. Logout still reports success, since nobody is logged in afterwards.
TEST(AccountWithoutLibraryTest, AccountActionsAnswerAsNobodyLoggedIn) {
    TTestHost host;
    TAccountSvr app(host, [] { return nullptr; });
    app.InitEnvironment(nullptr);
    EXPECT_EQ(app.login(Call({R"({"loginName":"a","password":"b"})"}).get()),
              R"({"Logined":false,"Msg":"登录失败：未加载账户库"})");
    EXPECT_EQ(app.SetLoginUser(Call({"{}"}).get()), R"({"Logined":false,"Msg":"登录失败"})");
    EXPECT_EQ(app.UpdateLoginUser(Call({R"({"token":"t","loginInfo":{"accountId":"A"}})"}).get()), "false");
    EXPECT_EQ(app.userinfor(nullptr), R"({"Logined":false,"Msg":"当前尚未登录！"})");
    EXPECT_EQ(app.logout(nullptr), R"({"Logined":false,"Msg":"注销成功"})");
    EXPECT_EQ(app.GetUserToken(nullptr), "");
    // No web root is set in this host, so the program folder takes its place.
    EXPECT_EQ(app.webroot(nullptr), platform::ProgramFolder());
}

}  // namespace
