/*
 * Turns three C++ business classes into action declarations that the program's action dispatch can
 * use. TBusinessTable collects a namespace, a class name, a factory and a list of methods, and
 * wraps each member function in a uniform handler. At run time the factory makes a TBusinessObject
 * around the real object, and the handler unwraps it again before calling the member function.
 * DeclareBusinessActions builds the tables over the process's host and registers them.
 */
#include "Deskshell/BusinessActions.h"

#include <functional>
#include <memory>
#include <mutex>

#include "Deskshell/AccountSvr.h"
#include "Deskshell/CallerContext.h"
#include "Deskshell/ConsumerHelper.h"
#include "Deskshell/MessageCenter.h"
#include "Deskshell/ProcessBusinessHost.h"
#include "Deskshell/Sys.h"

namespace {

// An action object holding one business object; its handlers take the call's context.
template <class T>
class TBusinessObject final : public TActionObject {
public:
    // Takes ownership, so the business object lives exactly as long as the action object around
    // it.
    explicit TBusinessObject(std::unique_ptr<T> impl) : Impl(std::move(impl)) {}
    std::unique_ptr<T> Impl;
};

// Builder for one declaration: construct it, chain Method calls, then take the result with Build.
template <class T>
class TBusinessTable {
public:
    TBusinessTable(std::string nameSpace, std::string className, std::function<std::unique_ptr<T>()> make) {
        FDecl.NameSpace = std::move(nameSpace);
        FDecl.ClassName = std::move(className);
        // make is copied into the closure, since the declaration outlives this builder. Each
        // Create call runs it afresh and so yields a separate business object.
        FDecl.Create = [make] { return std::unique_ptr<TActionObject>(new TBusinessObject<T>(make())); };
    }
    // action is the name the method is registered under and realName the second name stored beside
    // it. They may differ: "Enc" in the "sys" table goes with "EncryptStr".
    TBusinessTable& Method(std::string action, std::string (T::*handler)(IAppContext*), std::string realName,
                           TActionMethodType type) {
        FDecl.Methods.push_back({std::move(action), std::move(realName), type, "1.0",
                                 [handler](TActionObject& self, TCallerContext* c) {
                                     // The cast is unchecked: self must be an object made by the
                                     // Create of this same declaration, otherwise Impl would be
                                     // read from the wrong type.
                                     T& impl = *static_cast<TBusinessObject<T>&>(self).Impl;
                                     // A missing call context reaches the business method as a
                                     // null IAppContext, so the methods have to cope with null.
                                     return (impl.*handler)(c ? c->iCallerParam() : nullptr);
                                 }});
        // Returning the builder itself is what lets the tables below be written as one chained
        // expression.
        return *this;
    }
    // Returns a copy, so the result does not depend on the temporary builder.
    TActionClassDecl Build() const { return FDecl; }

private:
    TActionClassDecl FDecl;
};

}  // namespace

std::vector<TActionClassDecl> BusinessActionClasses(IBusinessHost& host, IPushMessageClient* client) {
    using A = TAccountSvr;
    using M = TMessageCenter;
    using S = TSys;
    // The factories below run long after this function has returned, so they capture pointers by
    // value rather than its parameters by reference. The host, and the client when one is given,
    // must outlive each declaration and the objects made from it.
    IBusinessHost* h = &host;
    IPushMessageClient* c = client;
    return {
        TBusinessTable<A>("app", "TAccountSvr", [h] { return std::make_unique<A>(*h); })
            .Method("InitEnvironment", &A::InitEnvironment, "InitEnvironment", actALL)
            .Method("appId", &A::appId, "appId", actALL)
            .Method("MsgAppId", &A::MsgAppId, "MsgAppId", actALL)
            .Method("AppHost", &A::AppHost, "AppHost", actALL)
            .Method("AppCenterID", &A::AppCenterID, "AppCenterID", actALL)
            .Method("appver", &A::appver, "appver", actALL)
            .Method("areaCode", &A::areaCode, "areaCode", actALL)
            .Method("appmac", &A::appmac, "appmac", actALL)
            .Method("webroot", &A::webroot, "webroot", actALL)
            .Method("appinfor", &A::appinfor, "appinfor", actALL)
            .Method("login", &A::login, "login", actASync)
            .Method("SetLoginUser", &A::SetLoginUser, "SetLoginUser", actASync)
            .Method("UpdateLoginUser", &A::UpdateLoginUser, "UpdateLoginUser", actALL)
            .Method("userinfor", &A::userinfor, "userinfor", actALL)
            .Method("header", &A::header, "header", actALL)
            .Method("GetUserToken", &A::GetUserToken, "GetUserToken", actALL)
            .Method("logout", &A::logout, "logout", actALL)
            .Method("TaxCalendarURL", &A::TaxCalendarURL, "TaxCalendarURL", actALL)
            .Method("RefreshUser", &A::RefreshUser, "RefreshUser", actALL)
            .Method("EncUrl", &A::EncUrl, "EncUrl", actALL)
            .Method("EncA", &A::EncA, "EncA", actALL)
            .Method("DllFun", &A::DllFun, "DllFun", actASync)
            .Build(),
        TBusinessTable<M>("msg", "TMessageCenter", [h, c] { return std::make_unique<M>(*h, c ? *c : TConsumerHelper::GetInstance()); })
            .Method("InitEnvironment", &M::InitEnvironment, "InitEnvironment", actALL)
            .Method("GetMessage", &M::GetMessage, "GetMessage", actASync)
            .Method("GetMessageOffset", &M::GetMessageOffset, "GetMessageOffset", actASync)
            .Method("SendMsgReceipt", &M::SendMsgReceipt, "SendMsgReceipt", actASync)
            .Method("SetMsgEnterprise", &M::SetMsgEnterprise, "SetMsgEnterprise", actALL)
            .Method("SetCurUserToken", &M::SetCurUserToken, "SetCurUserToken", actALL)
            .Method("SynFetchMsg", &M::SynFetchMsg, "SynFetchMsg", actALL)
            .Build(),
        TBusinessTable<S>("sys", "TSys", [h] { return std::make_unique<S>(*h); })
            .Method("InitEnvironment", &S::InitEnvironment, "InitEnvironment", actALL)
            .Method("Enc", &S::EncryptStr, "EncryptStr", actASync)
            .Method("Dec", &S::DecryptStr, "DecryptStr", actASync)
            .Build(),
    };
}

void DeclareBusinessActions() {
    static std::once_flag once;
    // If registration throws, call_once leaves the flag unset and the next call tries again.
    std::call_once(once, [] {
        // The temporary vector lives until the loop ends, so its elements can be moved out one by
        // one.
        for (TActionClassDecl& decl : BusinessActionClasses(BusinessHost()))
            DeclareActionClass(std::move(decl));
    });
}
