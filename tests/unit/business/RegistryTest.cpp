// The business actions as pages reach them: by name through the host's registry, the objects
// made there, over the stand-in libraries.
#include <filesystem>

#include "Deskshell/ActionRegistry.h"
#include "Deskshell/BusinessActions.h"
#include "Deskshell/HostFolder.h"
#include "unit/business/BusinessFixture.h"
#include "unit/framework_client/StandIn.h"

using namespace businesstest;

namespace {

// Fills a registry with the business classes and lets a test call an action by its dotted name,
// taking the reply as text. The base SetUp runs first, and the program folder is redirected before
// host.Folder is read and the classes are registered.
class BusinessRegistryTest : public BusinessFixture {
protected:
    void SetUp() override {
        BusinessFixture::SetUp();
        ASSERT_TRUE(framework.Loaded());
        SetHostProgramFolderForTests(folder.path());
        host.Folder = HostProgramFolder();
        registry.InitAllModules(BusinessActionClasses(host, &TConsumerHelper::GetInstance()));
        // The actions reach each other through this registry, as in the program.
        host.Actions.clear();
        // Four names are routed back into the registry. The lambda copies name, a pointer to a
        // string literal, so it stays valid after the loop; it also holds this, so the entries
        // must not be called once the fixture is gone.
        for (const char* name : {"app.userinfor", "app.appmac", "app.MsgAppId", "msg.SetCurUserToken"})
            host.Actions[name] = [this, name](IAppContext* c) {
                TIntfPtr<IJsCallerInf> p = TIntfPtr<IJsCallerInf>::Adopt(c->JsCaller());
                TConstArray args;
                for (int i = 0; i < p->FunCount(); ++i) args.push_back(TVarRec::Ansi(p->GetFunParamValue(i)));
                return registry.ActionReply(name, args);
            };
    }
    void TearDown() override {
        // Takes the redirection back, so a later test in the same process does not get this
        // fixture's folder.
        SetHostProgramFolderForTests(std::nullopt);
        BusinessFixture::TearDown();
    }
    std::string Reply(const std::string& action, const std::vector<std::string>& args = {}) {
        TConstArray values;
        for (const std::string& a : args) values.push_back(TVarRec::Ansi(a));
        return registry.ActionReply(action, values);
    }

    StandInFramework framework;
    TempDir folder;
    // Declared last and so destroyed first, while folder and framework still exist.
    TActionRegistry registry;
};

TEST_F(BusinessRegistryTest, EveryActionOfTheTableIsRegistered) {
    const std::map<std::string, std::vector<std::pair<const char*, std::uint8_t>>> table = {
        {"sys", {{"InitEnvironment", actALL}, {"Enc", actASync}, {"Dec", actASync}}},
        {"msg",
         {{"InitEnvironment", actALL}, {"GetMessage", actASync}, {"GetMessageOffset", actASync},
          {"SendMsgReceipt", actASync}, {"SetMsgEnterprise", actALL}, {"SetCurUserToken", actALL},
          {"SynFetchMsg", actALL}}},
        {"app",
         {{"InitEnvironment", actALL}, {"appId", actALL}, {"MsgAppId", actALL}, {"AppHost", actALL},
          {"AppCenterID", actALL}, {"appver", actALL}, {"areaCode", actALL}, {"appmac", actALL},
          {"webroot", actALL}, {"appinfor", actALL}, {"login", actASync}, {"SetLoginUser", actASync},
          {"UpdateLoginUser", actALL}, {"userinfor", actALL}, {"header", actALL}, {"GetUserToken", actALL},
          {"logout", actALL}, {"TaxCalendarURL", actALL}, {"RefreshUser", actALL}, {"EncUrl", actALL},
          {"EncA", actALL}, {"DllFun", actASync}}},
    };
    for (const auto& [ns, actions] : table) {
        TCefActionReference* reference = registry.FindActionReference(ns);
        ASSERT_NE(reference, nullptr) << ns;
        for (const auto& [action, type] : actions) {
            PMethodInfo info = reference->GetMethodInfo(action);
            // ASSERT ends the test at a null, since the next line reads through the pointer. The
            // check goes one way: an action that is registered but absent from the table passes.
            ASSERT_NE(info, nullptr) << ns << "." << action;
            EXPECT_EQ(info->ExeType, type) << ns << "." << action;
        }
    }
    EXPECT_EQ(registry.FindActionReference("sys")->GetMethodInfo("Enc")->sRealFunName, "EncryptStr");
}

TEST_F(BusinessRegistryTest, PagesCallTheActionsByName) {
    const std::string cipher = Reply("sys.Enc", {"abc"});
    // The first 16 digits are the length 3 as eight bytes, lowest first; the other 32 are one
    // 16-byte block.
    EXPECT_EQ(cipher, "0300000000000000B1007285C517F222B4BC050B70BF3790");
    EXPECT_EQ(Reply("sys.Dec", {cipher}), "abc");
    // DES-ECB/PKCS#5 with the URL-parameter key, Base64, percent-encoded (an independent DES's answer).
    EXPECT_EQ(Reply("app.EncUrl", {"taxno=9133 01&x"}), "UszAweIsm%2Bi7rJ%2BL4UYcPA%3D%3D");

    // A login reaches the message centre, whose next fetch sets the consumer up for the user.
    EXPECT_EQ(Reply("app.login", {R"({"loginName":"bob","password":"pw-bob-2"})"}), R"({"Logined":true,"Msg":"登录成功"})");
    const std::string token = Reply("app.GetUserToken");
    ASSERT_FALSE(token.empty());
    place.Messages(R"({"messages":[{"msgId":1,"bizType":"todo","title":"x"}]})");
    const std::string packed = Reply("msg.GetMessage", {"todo", "5", "0"});
    // The quotes carry backslashes because the messages travel as a JSON string inside the reply.
    EXPECT_NE(packed.find(R"(\"msgId\":1)"), std::string::npos) << packed;
    // Exactly one call must be there before element 0 is read; the space after the token in the
    // text sought keeps a longer token from matching.
    ASSERT_EQ(SetConfigCalls().size(), 1u);
    EXPECT_NE(SetConfigCalls()[0].find("type=1 name=B-2 token=" + token + " "), std::string::npos) << SetConfigCalls()[0];
    EXPECT_EQ(host.Notices.size(), 1u);
}

TEST_F(BusinessRegistryTest, ANamespaceLibraryBesideTheProgramAnswersThroughDllFun) {
    // The copy's file name makes the namespace: libdemo.so in the program folder answers for demo.
    std::filesystem::copy_file(clienttest::FixtureFile("namespace_lib/libmylib.so"), folder / "libdemo.so");
    EXPECT_EQ(Reply("demo.Echo", {"7"}), "echo:7");
    EXPECT_EQ(Reply("demo.Refuse", {"7"}), "");
    EXPECT_EQ(Reply("demo.Missing", {"7"}), "");
}

}  // namespace
