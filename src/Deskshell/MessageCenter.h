#pragma once
// The actions of the namespace "msg": the message centre over the push-message library. The
// consumer is set up lazily and again whenever the user's token or the company list changed.
// The actions run on the main thread, the run worker and the message worker: the told token and
// company list have a lock of their own (so telling them never waits for a fetch), and the
// consumer's setup and use are serialised by another.
#include <cstdint>
#include <mutex>
#include <string>

#include "Deskshell/BusinessHost.h"
#include "Deskshell/PushMessageClient.h"
#include "shared/CallContextInf.h"

class TMessageCenter {
public:
    TMessageCenter(IBusinessHost& host, IPushMessageClient& client) : FHost(host), FClient(client) {}

    std::string InitEnvironment(IAppContext* context) { return {}; }
    std::string GetMessage(IAppContext* context) { return GetMessageCommon(context, false); }
    std::string GetMessageOffset(IAppContext* context) { return GetMessageCommon(context, true); }
    std::string SendMsgReceipt(IAppContext* context);
    std::string SetMsgEnterprise(IAppContext* context);
    std::string SetCurUserToken(IAppContext* context);
    std::string SynFetchMsg(IAppContext* context);

    // Sets the consumer up; true when the library accepted it.
    bool InitConsumer();
    void ReinitIfChanged();
    bool IsIniOK();

private:
    std::string GetMessageCommon(IAppContext* context, bool offsetMode);
    std::string FetchMessages(const std::string& bizType, int MsgCount, std::int64_t& A, std::int64_t& B,
                              bool offsetMode);
    bool AddMsgType(const std::string& bizType);
    std::string Set(IAppContext* context, std::string& field);

    IBusinessHost& FHost;
    IPushMessageClient& FClient;

    std::mutex FToldLock;  // FCurUserToken, FCurCMPList
    std::recursive_mutex FConsumerLock;  // everything else

    std::string FUniRegID;
    std::string FSMessage;
    bool FisIniOK = false;
    std::string FCurUserToken;
    std::string FpreUserToken = "null";
    std::string FMsgTypes;
    std::string FCurCMPList;
    std::string FPreCMPList = "null";
};
