#pragma once
// What the message centre asks of the push-message library, so that it can be served by the
// library's client or by something else in tests. Texts are UTF-8. Each call answers the
// library's result, or -1 when it could not be made (the text output then says why).
#include <cstdint>
#include <string>

#include "Deskshell/PushMessageAbi.h"

class IPushMessageClient {
public:
    virtual ~IPushMessageClient() = default;

    // 0: the consumer is set up and UniRegID holds its registration id.
    virtual int SetCofig(const std::string& ClientID, const std::string& AppID, const std::string& AppSecret,
                         const std::string& AccountType, const std::string& AccountName,
                         const std::string& Token, const std::string& MAC, const std::string& CompanyArray,
                         const std::string& AreaCode, int Interval, int Timeout, std::string& UniRegID,
                         std::string& aFuncParams) = 0;
    // JsonArray: the messages the library delivered; both offsets are updated.
    virtual int FetchEx(const std::string& UniRegID, const std::string& bizType, int MsgCount,
                        std::string& JsonArray, std::int64_t& BeginOffset, std::int64_t& EndOffset,
                        std::string& aFuncParams, TQueryFilter QueryFilter) = 0;
    virtual int FetchOffsetEx(const std::string& UniRegID, const std::string& bizType, int MsgCount,
                              std::int64_t Offset, std::int64_t& EndOffset, std::string& JsonArray,
                              std::string& aFuncParams, TQueryFilter QueryFilter) = 0;
    // ErrorMsg stays empty when the last network fetch went well.
    virtual void GetLastNetFetchError(const std::string& UniRegID, std::string& ErrorCode,
                                      std::string& ErrorMsg) = 0;
    virtual int HttpRequestFetch(const std::string& UniRegID, std::string& aFuncParams) = 0;
    virtual int SendMsgReceipt(const std::string& UniRegID, int MsgID, int Receipt,
                               std::string& aFuncParams) = 0;
};
