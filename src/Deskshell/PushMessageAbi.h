#pragma once
// How the host meets the outside push-message library. C calling convention; every text handed
// in is zero-terminated UTF-16. Texts coming back are written by the library into host buffers
// of the sizes below (the library gets a reference to a pointer to the buffer) or delivered
// through the JSON callback, which gets back the user data the host handed to the export.
#include <cstdint>

inline constexpr const char* kPushMessageLibrary = "C:\\Corvane\\CvPNS\\CvPNSApi.dll";

// Buffer sizes in bytes; a buffer holds at most size/2 - 1 characters and its terminator.
inline constexpr int kPnsMessageBufferBytes = 1024;
inline constexpr int kPnsUniRegIdBufferBytes = 64;
inline constexpr int kPnsErrorBufferBytes = 1024;

extern "C" {

using TConsumerJsonCallback = void (*)(const char16_t* text, void* userData);
// Called once per candidate message with that message as a JSON object text; true keeps it.
using TQueryFilter = bool (*)(const char16_t* messageObj);

using TPnsSetConfig = std::int32_t (*)(const char16_t* ClientID, const char16_t* AppID,
                                       const char16_t* AppSecret, const char16_t* AccountType,
                                       const char16_t* AccountName, const char16_t* Token,
                                       const char16_t* MAC, const char16_t* CompanyArray,
                                       const char16_t* AreaCode, std::int32_t Interval,
                                       std::int32_t Timeout, char16_t** UniRegID, char16_t** aFuncParams);
using TPnsFetchEx = std::int32_t (*)(const char16_t* UniRegID, const char16_t* bizType,
                                     std::int32_t MsgCount, TConsumerJsonCallback callback,
                                     void* userData, std::int64_t* BeginOffset,
                                     std::int64_t* EndOffset, char16_t** aFuncParams,
                                     TQueryFilter QueryFilter);
using TPnsFetchOffsetEx = std::int32_t (*)(const char16_t* UniRegID, const char16_t* bizType,
                                           std::int32_t MsgCount, std::int64_t Offset,
                                           TConsumerJsonCallback callback, void* userData,
                                           std::int64_t* EndOffset, char16_t** aFuncParams,
                                           TQueryFilter QueryFilter);
using TPnsGetLastNetFetchError = std::int32_t (*)(const char16_t* UniRegID, char16_t** ErrorCode,
                                                  char16_t** ErrorMsg);
using TPnsHttpRequestFetch = std::int32_t (*)(const char16_t* UniRegID, char16_t** aFuncParams);
using TPnsSendMsgReceipt = std::int32_t (*)(const char16_t* UniRegID, std::int32_t MsgID,
                                            std::int32_t Receipt, char16_t** aFuncParams);
}
