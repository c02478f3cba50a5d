#pragma once
// The actions of the namespace "app": application facts, the signed header, the user account
// over the account library, address encryption and namespace-library calls.
#include <functional>
#include <string>

#include "Deskshell/BusinessHost.h"
#include "Deskshell/CvAccountAbi.h"
#include "shared/CallContextInf.h"

class TAccountSvr {
public:
    // `manager` answers the account library's manager, null while the library is not there.
    using TManagerSource = std::function<ICvAccountManager*()>;
    explicit TAccountSvr(IBusinessHost& host, TManagerSource manager = {});

    std::string InitEnvironment(IAppContext* context);
    std::string appId(IAppContext* context);
    std::string MsgAppId(IAppContext* context);
    std::string AppHost(IAppContext* context);
    std::string AppCenterID(IAppContext* context);
    std::string appver(IAppContext* context);
    std::string areaCode(IAppContext* context);
    std::string appmac(IAppContext* context);
    std::string webroot(IAppContext* context);
    std::string appinfor(IAppContext* context);
    std::string login(IAppContext* context);
    std::string SetLoginUser(IAppContext* context);
    std::string UpdateLoginUser(IAppContext* context);
    std::string userinfor(IAppContext* context);
    std::string header(IAppContext* context);
    std::string GetUserToken(IAppContext* context);
    std::string logout(IAppContext* context);
    std::string TaxCalendarURL(IAppContext* context);
    std::string RefreshUser(IAppContext* context);
    std::string EncUrl(IAppContext* context);
    std::string EncA(IAppContext* context);
    std::string DllFun(IAppContext* context);

    // Takes over a login handed in as JSON; true when someone is logged in afterwards.
    bool InnerSetLoginUser(const std::string& text);
    std::string GetCurUserToken();

private:
    TIntfPtr<ICvALoginManager> LoginManager();
    TIntfPtr<ICvAUser> CurrentUser();
    void TellMessageCentre(const std::string& token);

    IBusinessHost& FHost;
    TManagerSource FManager;
};
