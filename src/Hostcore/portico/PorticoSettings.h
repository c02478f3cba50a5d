#pragma once
// The framework's settings records. Texts are UTF-8 except the manifest text handed to
// InitWebCore, which is kept as the wide text it is converted to.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/SharedRecords.h"

// Window settings.
struct TFormParams {
    bool bHidePageControl = false;
    bool bHideToolBar = false;
    bool bHideBoard = false;
    std::int32_t bHideActionButton = 0;
    std::uint8_t gHideWebBoard = 0;
    std::string statusInfo;
    bool FullScreen = false;
    bool bHideHeadBar = false;
    bool bHideStatusBar = false;
    std::int32_t iWidth = 0;
    std::int32_t iHeight = 0;
    std::int32_t iMinWidth = 0;
    std::int32_t iMinHeight = 0;
    std::uint8_t formPostion = 0;  // 4 = centre of the screen
    bool bFixed = false;
    bool SubFormFullScreen = false;
};

// Engine settings.
struct Tbrowser {
    std::string cache_path;
    std::string proxy_server;
    bool EnableDebugLog = false;
    std::int32_t remote_debugging_port = 0;
    bool EnablePreBuffer = false;
    std::int32_t AutoTestCnt = 0;
    std::int32_t CloseDelay = 0;
    bool disable_web_security = false;  // the engine switch "disable-web-security"; on by default
};

// All settings. Members start zero, as in a new frame; the gathering sets the defaults.
struct TControlParams {
    std::string sparams;
    bool gIsUseCef = false;
    std::string surl;
    std::string sVerUrl;
    std::string AppID;
    TOpenState aOpenMode = TOpenState::OSInSelf;
    bool bOpenAlony = false;
    std::string sGlobalTitle;
    std::string gsFrameCode;
    std::string sGroup;
    bool gUseMutex = false;
    std::string CorvaneClassRoomMutex;
    bool gUserCorvaneClassRoom = false;
    bool bNeedShow = false;
    std::string ProductCode;
    std::string AreaCode;
    std::string ico;
    bool bInSubProc = false;
    std::string version;
    std::string sEXERootPath;
    bool bIsPreRun = false;
    std::u16string sMainFestContent;
    TFormParams FormParam;
    Tbrowser Browser;
    std::int32_t installType = 0;
    std::int32_t iTaskbarICOMode = 0;
    bool bMinFormAutoHide = false;
    bool bWhenCloseNeedAsk = false;
    std::string BufferDir;
    std::uint32_t iRequestTimeOut = 0;
    std::vector<std::string> lstPopupMenus;
    std::string PopForm;
    // Links to the outside chat service (its web host, its client's URL scheme) leave the view
    // for the desktop's URL opener.
    std::string sChatHost;
    std::string sChatScheme;
};
