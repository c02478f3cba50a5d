/*
 * Serves message fetches, receipts and the telling of token and companies through one push library
 * client, whose calls after setup carry the registration id FUniRegID. Fetches and receipts first
 * run ReinitIfChanged, which sets the client up again when the told values differ from those of
 * the last setup. GetMessageCommon answers the page from a direct fetch, and FetchMessages may
 * also queue a notice that makes the message worker run SynFetchMsg. FConsumerLock is taken before
 * FToldLock and not the other way round; keep that order, or two threads can block each other.
 */
#include "Deskshell/MessageCenter.h"

#include "Deskshell/CallParams.h"
#include "Deskshell/LogLength.h"
#include "Deskshell/MessageFilter.h"
#include "shared/ParamJson.h"
#include "shared/json/Json.h"

// Takes the consumer lock, so the answer waits until a setup or fetch on another thread is over.
bool TMessageCenter::IsIniOK() {
    std::lock_guard<std::recursive_mutex> guard(FConsumerLock);
    return FisIniOK;
}

// The remembered values start as "null", so the first call sets the consumer up even if nothing
// was told yet. The new pair is remembered before InitConsumer runs: a failed setup is not
// repeated here, but FetchMessages and SendMsgReceipt try again while FisIniOK is false.
void TMessageCenter::ReinitIfChanged() {
    std::lock_guard<std::recursive_mutex> guard(FConsumerLock);
    {
        // This lock must be released before InitConsumer, which takes it again; a std::mutex
        // locked twice by one thread would hang.
        std::lock_guard<std::mutex> told(FToldLock);
        if (FCurUserToken == FpreUserToken && FCurCMPList == FPreCMPList) return;
        FpreUserToken = FCurUserToken;
        FPreCMPList = FCurCMPList;
    }
    FHost.WriteLog("当前需要重新初始化MSG");
    // With the list empty each type counts as new again, so the first long answer after the change
    // is announced once more.
    FMsgTypes.clear();
    FHost.WriteLog(InitConsumer() ? "初始化MessageCenter成功!" : "初始化MessageCenter异常：");
}

bool TMessageCenter::InitConsumer() {
    std::lock_guard<std::recursive_mutex> guard(FConsumerLock);
    // The token used for setup comes from this reply, not from FCurUserToken, whose change merely
    // triggers the setup. A reply that is no JSON object acts like an empty one: no token, so
    // account type "2".
    const auto parsed = cvjson::Parse(FHost.CallActionFun("app.userinfor", {}));
    const cvjson::TJson user = parsed && parsed->is_object() ? *parsed : cvjson::TJson::object();
    const std::string token = cvjson::MemberText(user, "token");
    // The zeros fill a short code up to six characters: "4401" becomes "44010000" and is cut to
    // "440100". A code of six characters comes out unchanged.
    const std::string area =
        (FHost.GetControlParams("StaticConfig", "EnviParams", "areaCode", "") + "0000").substr(0, 6);
    std::string accountType = "2", accountName;
    if (!token.empty()) {
        accountType = "1";
        if (const cvjson::TJson* info = cvjson::FindMember(user, "loginInfo"))
            accountName = cvjson::MemberText(*info, "accountId");
        FHost.WriteLog("AccountName=" + LogLength(accountName));
    }
    const std::string mac = FHost.CallActionFun("app.appmac", {});
    const std::string appId = FHost.CallActionFun("app.MsgAppId", {});
    std::string companies;
    {
        // Copied under the lock and used after it, so SetMsgEnterprise need not wait for the
        // library call below.
        std::lock_guard<std::mutex> told(FToldLock);
        companies = FCurCMPList;
    }
    // The token and the account stay out of the log.
    FHost.WriteLog("msg SetConfig begin AreaCode=" + area + " AccountType=" + accountType + " MAC=" + mac +
                   " AccountName=" + LogLength(accountName) + " CompanyArray=" + LogLength(companies));
    std::string regId, text;
    const int result = FClient.SetCofig(appId, appId, FHost.GetMsgProductKey(), accountType, accountName, token, mac,
                                        companies, area, 30, 60, regId, text);
    // Stored whatever the result was, because the error query below needs the id. Success is
    // decided by result 0 alone.
    FUniRegID = regId;
    std::string code, error;
    FClient.GetLastNetFetchError(FUniRegID, code, error);
    if (!error.empty()) FHost.WriteLog("ErrorCode= " + code + " ErrorMsg=" + error);
    FHost.WriteLog("msg SetCofig END FUniRegID = " + LogLength(FUniRegID) + "  AccountType=" + accountType + " ");
    FisIniOK = result == 0;
    return FisIniOK;
}

bool TMessageCenter::AddMsgType(const std::string& bizType) {
    // The commas on both sides make the search match whole types: after "xctp" the list is
    // ",xctp,", and a search for ",ctp," finds nothing.
    const std::string key = "," + bizType + ",";
    if (FMsgTypes.find(key) != std::string::npos) return false;
    FMsgTypes += key;
    return true;
}

std::string TMessageCenter::FetchMessages(const std::string& bizType, int MsgCount, std::int64_t& A, std::int64_t& B,
                                          bool offsetMode) {
    std::lock_guard<std::recursive_mutex> guard(FConsumerLock);
    if (!FisIniOK && !InitConsumer()) return {};
    std::string messages, text;
    if (offsetMode) {
        FClient.FetchOffsetEx(FUniRegID, bizType, MsgCount, A, B, messages, text, QueryFilterMessage);
        return messages;
    }
    // FetchEx gets A by reference, so the offset the page asked with is kept for the background
    // fetch.
    const std::int64_t before = A;
    FClient.FetchEx(FUniRegID, bizType, MsgCount, messages, A, B, text, QueryFilterMessage);
    FHost.WriteLog("异步拉数据!len=" + std::to_string(messages.size()));
    // A long answer tells the page of its type once; a short one always asks the worker to look.
    if (messages.size() >= 10 && !AddMsgType(bizType)) return messages;
    // An answer of "[]" has 2 bytes, so it is posted each time and its type is not recorded. One
    // of 200 bytes is posted the first time; later ones of that type have returned above. The
    // values stand in the order in which SynFetchMsg reads its arguments.
    const bool posted = FHost.PostAsyncNotice(
        "后台拉消息", TBusinessNotice::Messages,
        {TVarRec::Ansi(bizType), TVarRec::Integer(MsgCount), TVarRec::Int64(before)});
    FHost.WriteLog(posted ? "已通知后台拉取" + LogLength(bizType) : "通知后台拉取" + LogLength(bizType) + "失败!");
    return messages;
}

std::string TMessageCenter::GetMessageCommon(IAppContext* context, bool offsetMode) {
    ReinitIfChanged();
    const TCallParams params(context);
    std::string bizType;
    int MsgCount = 0;
    std::int64_t A = 0, B = 0;
    if (params.Count() >= 3) {
        bizType = params.Text(0);
        MsgCount = params.Integer(1);
        // Offsets are 64-bit: read whole, not cut to 32 bits.
        A = params.Int64(2);
        if (params.Count() >= 4) B = params.Int64(3);
    }
    // Leaves before the fetch, though ReinitIfChanged above may already have set the consumer up.
    if (bizType == "InnerGetMsg") {
        FHost.WriteLog("InnerGetMsg ");
        return {};
    }
    std::string messages = FetchMessages(bizType, MsgCount, A, B, offsetMode);
    std::string code, error;
    {
        std::lock_guard<std::recursive_mutex> guard(FConsumerLock);
        FClient.GetLastNetFetchError(FUniRegID, code, error);
    }
    // The error text replaces exactly "[]"; an answer with messages, or an empty string, is passed
    // on as it is.
    if (messages == "[]" && !error.empty()) messages = "ErrorCode= " + code + " ErrorMsg=" + error;
    return ConstsToParamJson({TVarRec::Ansi(messages), TVarRec::Int64(A), TVarRec::Int64(B)});
}

std::string TMessageCenter::SynFetchMsg(IAppContext* context) {
    ReinitIfChanged();
    const TCallParams params(context);
    if (params.Count() < 3) return {};
    const std::string bizType = params.Text(0);
    const int MsgCount = params.Integer(1);
    std::int64_t begin = params.Int64(2), end = 0;
    FHost.WriteLog("同步去消息中心拉数据!");
    // Held over both client calls, so no other fetch or setup can come between the request and the
    // reading of its messages.
    std::lock_guard<std::recursive_mutex> guard(FConsumerLock);
    std::string text, messages;
    FClient.HttpRequestFetch(FUniRegID, text);
    FClient.FetchEx(FUniRegID, bizType, MsgCount, messages, begin, end, text, QueryFilterMessage);
    FHost.WriteLog("同步拉数据!len=" + std::to_string(messages.size()));
    return messages;
}

std::string TMessageCenter::SendMsgReceipt(IAppContext* context) {
    ReinitIfChanged();
    const TCallParams params(context);
    // With fewer than two arguments the client is not called and the reply carries this 0.
    int result = 0;
    if (params.Count() >= 2) {
        const int MsgID = params.Integer(0), Receipt = params.Integer(1);
        std::lock_guard<std::recursive_mutex> guard(FConsumerLock);
        if (!FisIniOK) InitConsumer();
        std::string text;
        result = FClient.SendMsgReceipt(FUniRegID, MsgID, Receipt, text);
    }
    return ConstsToParamJson({TVarRec::Integer(result)});
}

// Only stores the value; the consumer is set up at the next ReinitIfChanged, so several changes in
// a row cost one setup. An empty argument is stored too; just a missing one gives "false".
std::string TMessageCenter::Set(IAppContext* context, std::string& field) {
    const TCallParams params(context);
    if (params.Count() < 1) return "false";
    std::lock_guard<std::mutex> told(FToldLock);
    field = params.Text(0);
    return "true";
}

std::string TMessageCenter::SetMsgEnterprise(IAppContext* context) { return Set(context, FCurCMPList); }

std::string TMessageCenter::SetCurUserToken(IAppContext* context) { return Set(context, FCurUserToken); }
