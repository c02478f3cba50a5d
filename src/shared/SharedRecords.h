#pragma once
// Records and enumerations that travel between processes, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using HWND = std::uint32_t;  // window handles are 32-bit numbers, unique among the user's processes

enum class TOpenState : std::uint8_t { OSInSelf = 0, OSNewWindow = 1, OSInTAB = 2, OSAuto = 3 };

enum class TWebRunMode : std::uint8_t {
    RMBrowser = 0,
    RMMutiProcInc = 1,
    RMSingleProcInc = 2,
    RMAsAppForm = 3,
    RMAsPopBubble = 4,
};

// Description of a browser window to open; 5,040 bytes, little-endian, natural alignment.
// Padding is part of the layout and is zero: value-initialise (TOpenNewFormSet s{}) before use.
struct TOpenNewFormSet {
    static constexpr std::size_t kUrlField = 4988;
    static constexpr std::size_t kFrameCodeField = 4;

    std::uint32_t CallerHd;
    std::int32_t BrowserForm;
    std::uint32_t BrowserFormHd;
    std::uint32_t MainFormHd;
    std::uint8_t bUseIE;
    std::uint8_t bNeedShow;
    TOpenState iOpenStat;
    std::uint8_t bHideBoard;
    std::uint8_t bHidePageControl;
    std::uint8_t bHideToolBar;
    char sUrl[kUrlField];
    std::uint8_t bHideHeadBar;
    std::uint8_t bHideStatusBar;
    std::uint8_t bHideWebBoarder;
    std::uint8_t pad0[3];
    std::int32_t bHideActionButton;
    char frameCode[kFrameCodeField];
    std::uint8_t popMax;
    std::uint8_t bFixed;
    std::uint8_t pad1[2];
    std::int32_t iWidth;
    std::int32_t iHeight;
    TWebRunMode RunMode;
    std::uint8_t pad2[3];

    // At most 4,987 bytes of the address (cut on a character boundary), always terminated.
    void SetUrl(std::string_view url);
    std::string Url() const;
    void SetFrameCode(std::string_view code);
    std::string FrameCode() const;
};

static_assert(sizeof(TOpenNewFormSet) == 5040);
static_assert(offsetof(TOpenNewFormSet, CallerHd) == 0);
static_assert(offsetof(TOpenNewFormSet, BrowserForm) == 4);
static_assert(offsetof(TOpenNewFormSet, BrowserFormHd) == 8);
static_assert(offsetof(TOpenNewFormSet, MainFormHd) == 12);
static_assert(offsetof(TOpenNewFormSet, bUseIE) == 16);
static_assert(offsetof(TOpenNewFormSet, bNeedShow) == 17);
static_assert(offsetof(TOpenNewFormSet, iOpenStat) == 18);
static_assert(offsetof(TOpenNewFormSet, bHideBoard) == 19);
static_assert(offsetof(TOpenNewFormSet, bHidePageControl) == 20);
static_assert(offsetof(TOpenNewFormSet, bHideToolBar) == 21);
static_assert(offsetof(TOpenNewFormSet, sUrl) == 22);
static_assert(offsetof(TOpenNewFormSet, bHideHeadBar) == 5010);
static_assert(offsetof(TOpenNewFormSet, bHideStatusBar) == 5011);
static_assert(offsetof(TOpenNewFormSet, bHideWebBoarder) == 5012);
static_assert(offsetof(TOpenNewFormSet, bHideActionButton) == 5016);
static_assert(offsetof(TOpenNewFormSet, frameCode) == 5020);
static_assert(offsetof(TOpenNewFormSet, popMax) == 5024);
static_assert(offsetof(TOpenNewFormSet, bFixed) == 5025);
static_assert(offsetof(TOpenNewFormSet, iWidth) == 5028);
static_assert(offsetof(TOpenNewFormSet, iHeight) == 5032);
static_assert(offsetof(TOpenNewFormSet, RunMode) == 5036);

// Identities exchanged between a calling program and the framework process.
struct TProcInfo {
    std::uint32_t ProcId;
    std::uint32_t ProcHd;
};
static_assert(sizeof(TProcInfo) == 8);
static_assert(offsetof(TProcInfo, ProcHd) == 4);
