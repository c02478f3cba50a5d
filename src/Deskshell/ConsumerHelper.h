#pragma once
// The client of the outside push-message library: one process-wide instance that loads the
// library once and calls its exports, looked up by name at every call.
#include <memory>
#include <string>

#include "Deskshell/PushMessageClient.h"

class TConsumerHelper : public IPushMessageClient {
public:
    // Made and loaded at the first call; a library that does not load is not reported here.
    static TConsumerHelper& GetInstance();
    // Tests: frees the instance and its library; the next GetInstance loads anew.
    static void ResetForTests();
    // Where the library is looked for.
    static std::string LibraryFile();

    ~TConsumerHelper() override;
    bool Loaded() const { return FDllHandle != nullptr; }

    int SetCofig(const std::string& ClientID, const std::string& AppID, const std::string& AppSecret,
                 const std::string& AccountType, const std::string& AccountName, const std::string& Token,
                 const std::string& MAC, const std::string& CompanyArray, const std::string& AreaCode,
                 int Interval, int Timeout, std::string& UniRegID, std::string& aFuncParams) override;
    int FetchEx(const std::string& UniRegID, const std::string& bizType, int MsgCount, std::string& JsonArray,
                std::int64_t& BeginOffset, std::int64_t& EndOffset, std::string& aFuncParams,
                TQueryFilter QueryFilter) override;
    int FetchOffsetEx(const std::string& UniRegID, const std::string& bizType, int MsgCount,
                      std::int64_t Offset, std::int64_t& EndOffset, std::string& JsonArray,
                      std::string& aFuncParams, TQueryFilter QueryFilter) override;
    void GetLastNetFetchError(const std::string& UniRegID, std::string& ErrorCode, std::string& ErrorMsg) override;
    int HttpRequestFetch(const std::string& UniRegID, std::string& aFuncParams) override;
    int SendMsgReceipt(const std::string& UniRegID, int MsgID, int Receipt, std::string& aFuncParams) override;

private:
    explicit TConsumerHelper(const std::string& path);
    template <typename Fn, typename Call>
    int CallExport(const char* exportName, const char* prefix, bool locked, std::string& textOut, Call&& call);

    void* FDllHandle = nullptr;
};
