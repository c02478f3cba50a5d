#pragma once
// What a browser tells its owner. Everything is called on the main thread (the engine's UI
// thread) except GetResourceHandler, which runs on the IO thread.
#include <cstdint>
#include <string>
#include "engine/CefBase.h"
#include "engine/CefBrowser.h"
#include "engine/CefRequest.h"
#include "engine/CefResource.h"
#include "engine/CefValues.h"

namespace engine {

class ICefDownloadItem : public ICefBase {
public:
    virtual uint32_t GetId() const = 0;
    virtual std::string GetUrl() const = 0;
    virtual std::string GetSuggestedFileName() const = 0;
    virtual std::string GetFullPath() const = 0;
    virtual bool IsInProgress() const = 0;
    virtual bool IsComplete() const = 0;
    virtual bool IsCanceled() const = 0;
    // 0 to 100; -1 while the size is unknown.
    virtual int GetPercentComplete() const = 0;
    virtual int64_t GetReceivedBytes() const = 0;
    virtual int64_t GetTotalBytes() const = 0;
};

class ICefBeforeDownloadCallback : public ICefBase {
public:
    // An empty path with showDialog asks the user; without either the download is cancelled.
    virtual void Cont(const std::string& downloadPath, bool showDialog) = 0;
};

class ICefContextMenuParams : public ICefBase {
public:
    virtual int GetXCoord() const = 0;
    virtual int GetYCoord() const = 0;
    virtual std::string GetLinkUrl() const = 0;
    virtual std::string GetPageUrl() const = 0;
};

class ICefMenuModel : public ICefBase {
public:
    virtual bool Clear() = 0;
    virtual int GetCount() const = 0;
    virtual bool AddSeparator() = 0;
    virtual bool AddItem(int commandId, const std::string& label) = 0;
    // -1 for a separator.
    virtual int GetCommandIdAt(int index) const = 0;
    virtual std::string GetLabelAt(int index) const = 0;
};

// Load error codes as the engine reports them.
enum TCefErrorCode : int {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_CONNECTION_CLOSED = -100,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_INTERNET_DISCONNECTED = -106,
    ERR_SSL_PROTOCOL_ERROR = -107,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_CERT_INVALID = -207,
    ERR_INVALID_URL = -300,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_UNSAFE_REDIRECT = -311,
    ERR_UNSAFE_PORT = -312,
};

class ICefClient : public ICefBase {
public:
    // Life span.
    virtual void OnAfterCreated(CefRefPtr<ICefBrowser> browser) {}
    virtual void OnBeforeClose(CefRefPtr<ICefBrowser> browser) {}
    // True cancels the engine's own pop-up window.
    virtual bool OnBeforePopup(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                               const std::string& targetUrl, const std::string& targetFrameName) { return false; }
    // Loading.
    virtual void OnLoadStart(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame) {}
    virtual void OnLoadEnd(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame, int httpStatusCode) {}
    virtual void OnLoadError(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame, int errorCode,
                             const std::string& errorText, const std::string& failedUrl) {}
    // Display.
    virtual void OnAddressChange(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame, const std::string& url) {}
    virtual void OnTitleChange(CefRefPtr<ICefBrowser> browser, const std::string& title) {}
    // Requests. True cancels the navigation.
    virtual bool OnBeforeBrowse(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                CefRefPtr<ICefRequest> request, bool isRedirect) { return false; }
    // IO thread; null leaves the request to the engine.
    virtual CefRefPtr<ICefResourceHandler> GetResourceHandler(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                                              CefRefPtr<ICefRequest> request) { return {}; }
    // Downloads.
    virtual void OnBeforeDownload(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefDownloadItem> item,
                                  const std::string& suggestedName, CefRefPtr<ICefBeforeDownloadCallback> callback) {}
    virtual void OnDownloadUpdated(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefDownloadItem> item) {}
    // Context menu.
    virtual void OnBeforeContextMenu(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                     CefRefPtr<ICefContextMenuParams> params, CefRefPtr<ICefMenuModel> model) {}
    virtual bool OnContextMenuCommand(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                      CefRefPtr<ICefContextMenuParams> params, int commandId) { return false; }
    // Process messages from the render side, with the frame whose script sent them (the main
    // frame for a message sent outside any script); the frame's address is the one it had when
    // it sent. True = handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<ICefBrowser> browser, CefRefPtr<ICefFrame> frame,
                                          TCefProcessId source, CefRefPtr<ICefProcessMessage> message) { return false; }
};

}  // namespace engine
