/*
 * Answers calls by asking the account library or the host's control parameters and turning the
 * result into reply text. The object keeps no account state of its own: each account call fetches
 * the manager again, so a library that appears later is picked up. The current user lives in the
 * library's login manager, where login, InnerSetLoginUser and logout replace it. Each of them then
 * passes the token to the message centre, and that step must come last because the token is read
 * back from the new current user.
 */
#include "Deskshell/AccountSvr.h"

#include <exception>

#include "Deskshell/AES.h"
#include "Deskshell/BusinessKeys.h"
#include "Deskshell/CallParams.h"
#include "Deskshell/LogLength.h"
#include "Deskshell/CvAccountIntf.h"
#include "Deskshell/LibraryCall.h"
#include "Deskshell/OleText.h"
#include "Deskshell/PairsToJson.h"
#include "Deskshell/SignHelpers.h"
#include "Deskshell/TaxCalendar.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Modules.h"
#include "shared/json/Json.h"

namespace {

// The getter is passed as a member pointer so that one helper serves Token, AccountId, JsonText
// and the like. The user must not be null; callers test it first.
std::string UserText(ICvAUser* user, void (ICvAUser::*get)(platform::BSTR*)) {
    TOleText text;
    (user->*get)(text.Out());
    return text.Utf8();
}

}  // namespace

// An empty source falls back to AccountManager, so FManager can be called without a test.
TAccountSvr::TAccountSvr(IBusinessHost& host, TManagerSource manager)
    : FHost(host), FManager(manager ? std::move(manager) : TManagerSource(AccountManager)) {}

// Empty when there is no manager. Adopt wraps the pointer at once, and callers must test the
// result before they use it.
TIntfPtr<ICvALoginManager> TAccountSvr::LoginManager() {
    ICvAccountManager* manager = FManager();
    if (!manager) return {};
    ICvALoginManager* login = nullptr;
    manager->LoginManager(&login);
    return TIntfPtr<ICvALoginManager>::Adopt(login);
}

// Empty in three cases that callers cannot tell apart: no manager, no login manager, or nobody
// logged in.
TIntfPtr<ICvAUser> TAccountSvr::CurrentUser() {
    auto login = LoginManager();
    if (!login) return {};
    ICvAUser* user = nullptr;
    login->CurrentUser(&user);
    return TIntfPtr<ICvAUser>::Adopt(user);
}

void TAccountSvr::TellMessageCentre(const std::string& token) {
    FHost.CallActionFun("msg.SetCurUserToken", {TVarRec::Ansi(token)});
}

// Runs once when the action object is made, with a null context, so it must not touch its
// argument. Without the library nothing is set up and the object still serves the other actions.
// The empty text returned on every path means "no reply".
std::string TAccountSvr::InitEnvironment(IAppContext*) {
    try {
        ICvAccountManager* manager = FManager();
        auto login = LoginManager();
        if (!manager || !login) return {};
        const std::string appID = FHost.AppID();
        // The TOleText temporary lives until the end of the full statement, so the pointer from
        // get() is valid during the call but must not be kept here.
        login->SetAppId(TOleText(appID).get());
        FHost.WriteLog("设置AppID=" + appID);
        // The library receives the product code, the product key and the service address, which is
        // the Host parameter with a fixed path added. This appId comes from the control parameters
        // and is read separately from the AppID set above.
        manager->Initialise(TOleText(appId(nullptr)).get(), TOleText(FHost.GetProductKey()).get(),
                            TOleText(AppHost(nullptr) + "/mivo-basic-web").get());
    } catch (const std::exception&) {
    }
    return {};
}

std::string TAccountSvr::appId(IAppContext*) { return FHost.GetControlParams("DyncConfig", "DyncParams", "ProductCode", ""); }
std::string TAccountSvr::MsgAppId(IAppContext*) { return FHost.GetControlParams("DyncConfig", "MsgCenter", "ProductCode", ""); }
std::string TAccountSvr::AppHost(IAppContext*) { return FHost.GetControlParams("DyncConfig", "DyncParams", "Host", ""); }
std::string TAccountSvr::AppCenterID(IAppContext*) { return FHost.GetControlParams("DyncConfig", "AppCenter", "ProductCode", ""); }
std::string TAccountSvr::appver(IAppContext*) { return FHost.GetControlParams("Portico", "System", "ver", "1.0"); }
// Four zeros are appended to whatever is configured: "4403" becomes "44030000", and an empty
// parameter gives "0000".
std::string TAccountSvr::areaCode(IAppContext*) {
    return FHost.GetControlParams("StaticConfig", "EnviParams", "areaCode", "") + "0000";
}
std::string TAccountSvr::appmac(IAppContext*) { return FHost.GetControlParams("Portico", "Net", "Mac", ""); }
std::string TAccountSvr::webroot(IAppContext*) {
    return FHost.GetControlParams("Portico", "System", "Root", platform::ProgramFolder());
}

// The handlers called here ignore their context, so nullptr will do. If one of them starts to read
// it, this call has to pass the real one.
std::string TAccountSvr::appinfor(IAppContext*) {
    cvjson::TJson out = {{"appId", appId(nullptr)},
                         {"appver", appver(nullptr)},
                         {"appmac", appmac(nullptr)},
                         {"webroot", webroot(nullptr)}};
    return cvjson::Dump(out);
}

std::string TAccountSvr::GetCurUserToken() {
    auto user = CurrentUser();
    return user ? UserText(user.get(), &ICvAUser::Token) : std::string();
}

// Shared by SetLoginUser and UpdateLoginUser. The library parses the trimmed JSON; when it yields
// no user, the current login and the message centre are left untouched and the answer is false.
bool TAccountSvr::InnerSetLoginUser(const std::string& text) {
    FHost.WriteLog("InnerSetLoginUser  in");
    bool result = false;
    ICvAccountManager* manager = FManager();
    auto login = LoginManager();
    if (manager && login) {
        ICvAUser* user = nullptr;
        manager->UserFromJson(TOleText(platform::TrimChars(text, " \t\r\n")).get(), &user);
        auto taken = TIntfPtr<ICvAUser>::Adopt(user);
        if (taken) {
            login->SetCurrentUser(taken.get());
            result = login->LoggedIn();
            FHost.WriteLog("SetLoginUser Result=" + std::to_string(result ? 1 : 0) + " ");
            FHost.WriteLog("SetCurUserToken  in");
            // Must follow SetCurrentUser: GetCurUserToken asks the login manager again, so an
            // earlier call would send the previous user's token.
            TellMessageCentre(GetCurUserToken());
            FHost.WriteLog("SetCurUserToken  out");
        }
    }
    FHost.WriteLog("InnerSetLoginUser  out");
    return result;
}

// Needs one argument, the user's JSON text. The login manager is asked again after the attempt, so
// the flag in the reply is the library's state at that moment.
std::string TAccountSvr::SetLoginUser(IAppContext* context) {
    FHost.WriteLog("SetLoginUser  in");
    const TCallParams params(context);
    std::string reply;
    if (params.Count() < 1) {
        reply = AccountReply(false, "参数错误!");
    } else {
        const bool ok = InnerSetLoginUser(params.Text(0));
        auto login = LoginManager();
        reply = AccountReply(login && login->LoggedIn(), ok ? "登录成功" : "登录失败");
    }
    FHost.WriteLog("SetLoginUser  Out");
    return reply;
}

// The first argument is a JSON object with "loginName" and "password". Every early return leaves
// the current user as it was, because SetCurrentUser is reached only after the library has
// delivered a user.
std::string TAccountSvr::login(IAppContext* context) {
    const TCallParams params(context);
    FHost.WriteLog("login FunCount=" + std::to_string(params.Count()));
    if (params.Count() < 1) return AccountReply(false, "需要用户名及密码!");
    const auto parsed = cvjson::Parse(params.Text(0));
    // Text that does not parse, or parses to something other than an object such as [1], is
    // replaced by an empty object, so the member lookups below have an object to work on.
    const cvjson::TJson request = parsed && parsed->is_object() ? *parsed : cvjson::TJson::object();
    const std::string loginName = cvjson::MemberText(request, "loginName");
    const std::string password = cvjson::MemberText(request, "password");
    if (loginName.empty() || password.empty()) return AccountReply(false, "用户名及密码不能为空!");

    // Login data stays out of the log: only its length is written.
    FHost.WriteLog("正在登录" + LogLength(loginName));
    ICvAccountManager* manager = FManager();
    auto loginManager = LoginManager();
    if (!manager || !loginManager) return AccountReply(false, "登录失败：未加载账户库");
    ICvAError* error = nullptr;
    ICvAUser* user = nullptr;
    manager->Login(TOleText(loginName).get(), TOleText(password).get(), &error, &user);
    // Both results are wrapped before either is tested, so neither is lost on the failure return.
    auto errorRef = TIntfPtr<ICvAError>::Adopt(error);
    auto userRef = TIntfPtr<ICvAUser>::Adopt(user);
    // The user alone decides success. The error object is optional; without it the reply carries
    // only the fixed prefix.
    if (!userRef) {
        TOleText message;
        if (errorRef) errorRef->Message(message.Out());
        return AccountReply(false, "登录失败：" + message.Utf8());
    }
    FHost.WriteLog("login sUser=" + LogLength(loginName) + " 成功");
    // The library's Login only delivers the user. It has to be made current here before LoggedIn
    // and the token are asked for.
    loginManager->SetCurrentUser(userRef.get());
    const std::string reply = AccountReply(loginManager->LoggedIn(), "登录成功");
    FHost.WriteLog("login Result=" + LogLength(reply) + " ");
    TellMessageCentre(GetCurUserToken());
    return reply;
}

// The flag in the reply states whether someone is logged in, hence false although the logout
// succeeded. The empty token is sent even when there is no login manager.
std::string TAccountSvr::logout(IAppContext*) {
    if (auto login = LoginManager()) login->SetCurrentUser(nullptr);
    const std::string reply = AccountReply(false, "注销成功");
    TellMessageCentre("");
    return reply;
}

// Refreshes the account already logged in and answers the text "true" or "false". The argument
// must be an object with a "loginInfo" object inside; that part is only used for checking, while
// the whole text goes to InnerSetLoginUser.
std::string TAccountSvr::UpdateLoginUser(IAppContext* context) {
    const TCallParams params(context);
    if (params.Count() < 1) return "false";
    std::string reply = "false";
    try {
        const std::string text = params.Text(0);
        const auto parsed = cvjson::Parse(text);
        const cvjson::TJson* info = parsed ? cvjson::FindMember(*parsed, "loginInfo") : nullptr;
        if (!info || !info->is_object()) {
            FHost.WriteLog("UpdateLoginUser参数不正确");
            return reply;
        }
        if (auto user = CurrentUser()) {
            const std::string current = UserText(user.get(), &ICvAUser::AccountId);
            // An update for another account is ignored: with "7" logged in, "8" is refused. If
            // nobody is logged in, or the current account has no ID, the update is taken whatever
            // its account.
            if (!current.empty() && current != cvjson::MemberText(*info, "accountId")) {
                FHost.WriteLog("UpdateLoginUser当前用户更新被忽略(AccountID不相同)");
                return reply;
            }
        }
        if (!InnerSetLoginUser(text)) {
            FHost.WriteLog("UpdateLoginUser失败");
            return reply;
        }
        FHost.WriteLog("UpdateLoginUser成功");
        // Set before the notice is posted, so an exception from posting is logged but the answer
        // stays "true": the user has been changed by then.
        reply = "true";
        FHost.PostAsyncNotice("通知账户更新", TBusinessNotice::UserChanged, {TVarRec::Ansi(userinfor(nullptr))});
    } catch (const std::exception& e) {
        FHost.WriteLog(std::string("UpdateLoginUser异常") + e.what());
    }
    return reply;
}

std::string TAccountSvr::userinfor(IAppContext*) {
    FHost.WriteLog("userinfor in");
    auto user = CurrentUser();
    if (!user) return AccountReply(false, "当前尚未登录！");
    return UserText(user.get(), &ICvAUser::JsonText);
}

// The product key goes into the hash but is not itself among the pairs returned. The clock is read
// once, because the timestamp sent must be the very one that was hashed; two readings could differ
// by a millisecond and the values would no longer match.
std::string TAccountSvr::header(IAppContext*) {
    const std::string timestamp = std::to_string(UnixMillis(platform::GetClock().Now()));
    const std::string id = appId(nullptr);
    const std::string key = Sha1HexOf3(id, FHost.GetProductKey(), timestamp);
    return PairsToJson({"appId", "appkey", "timestamp"},
                       {TVarRec::Ansi(id), TVarRec::Ansi(key), TVarRec::Ansi(timestamp)});
}

std::string TAccountSvr::GetUserToken(IAppContext*) { return GetCurUserToken(); }

std::string TAccountSvr::TaxCalendarURL(IAppContext*) { return FHost.GetTaxCalendarURL(); }

// The reply comes from a new userinfor call made after Refresh. Without a user the answer is
// empty, where userinfor would give a "not logged in" reply.
std::string TAccountSvr::RefreshUser(IAppContext*) {
    auto user = CurrentUser();
    if (!user) return {};
    std::int32_t result = 0;
    user->Refresh(&result);
    return userinfor(nullptr);
}

std::string TAccountSvr::EncUrl(IAppContext* context) { return EncryptCalendarParam(TCallParams(context).Text(0)); }

// The arguments 1 and 0 select PKCS#7 padding and AES-128. Padding is always added: 5 bytes become
// one block, or 32 hex digits, and 16 bytes become two blocks, or 64. A failure gives the empty
// text.
std::string TAccountSvr::EncA(IAppContext* context) {
    try {
        return AesEncryptString(TCallParams(context).Text(0), EncAKey(FHost), 1, 0);
    } catch (const std::exception&) {
        return {};
    }
}

// The registry routes calls for a namespace library here after storing "path" and "funName" in the
// context's control parameters. With fewer than two keys no library is called. The context is
// handed on so that the library function can use the call's own arguments.
std::string TAccountSvr::DllFun(IAppContext* context) {
    const TCallParams params(context);
    if (params.WindowKeyCount() < 2) return {};
    return CallLibraryFunction(context, params.WindowParam("path"), params.WindowParam("funName"), FHost.LibraryFolder());
}
