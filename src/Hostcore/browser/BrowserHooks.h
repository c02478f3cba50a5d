#pragma once
// Where the units that answer a view's page calls, engine requests
// and offline cache plug into the view. Each hook is empty until its unit fills it; an empty
// hook leaves the request to the engine (or does nothing).
#include <functional>
#include <map>
#include <string>

#include "engine/CefClient.h"

class TMyBrowser;

struct TBrowserHooks {
    using Browser = engine::CefRefPtr<engine::ICefBrowser>;
    using Frame = engine::CefRefPtr<engine::ICefFrame>;

    // Page calls from the render side, with the frame that sent them. True = handled.
    std::function<bool(TMyBrowser&, Browser, Frame, engine::CefRefPtr<engine::ICefProcessMessage>)> ProcessMessage;
    // IO thread.
    std::function<engine::CefRefPtr<engine::ICefResourceHandler>(TMyBrowser&, Browser, Frame,
                                                                 engine::CefRefPtr<engine::ICefRequest>)>
        ResourceHandler;
    // Pop-ups, downloads and the context menu: the view answers them itself (TMyBrowser); a hook
    // set here takes their place.
    std::function<bool(TMyBrowser&, Browser, Frame, const std::string&, const std::string&)> BeforePopup;
    std::function<void(TMyBrowser&, Browser, engine::CefRefPtr<engine::ICefDownloadItem>, const std::string&,
                       engine::CefRefPtr<engine::ICefBeforeDownloadCallback>)>
        BeforeDownload;
    std::function<void(TMyBrowser&, Browser, engine::CefRefPtr<engine::ICefDownloadItem>)> DownloadUpdated;
    std::function<void(TMyBrowser&, Browser, Frame, engine::CefRefPtr<engine::ICefContextMenuParams>,
                       engine::CefRefPtr<engine::ICefMenuModel>)>
        BeforeContextMenu;
    std::function<bool(TMyBrowser&, Browser, Frame, engine::CefRefPtr<engine::ICefContextMenuParams>, int)>
        ContextMenuCommand;
    // A host event of the view (type, name, named values) to the host's callback or caller.
    std::function<void(TMyBrowser&, int, const std::string&, const std::map<std::string, std::string>&)> HostEvent;
    // The offline cache: save in the background (load end), save now (closing).
    std::function<void()> OfflineSaveAsync;
    std::function<void()> OfflineSaveNow;
};

TBrowserHooks& BrowserHooks();
