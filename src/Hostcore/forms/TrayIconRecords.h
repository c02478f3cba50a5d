#pragma once
// What the notification-area icon hands to the tray: the icon record (tip and icon, never a
// balloon) and the balloon record, with the classic flags and the byte limits of their text
// fields, cut on character boundaries.
#include <cstdint>
#include <string>
#include <string_view>

enum class TBalloonType { btNone, btError, btInfo, btWarning };

constexpr std::uint32_t NIF_MESSAGE = 1, NIF_ICON = 2, NIF_TIP = 4, NIF_INFO = 16;
constexpr std::uint32_t NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3;
constexpr std::size_t kTipBytes = 63, kInfoBytes = 255, kInfoTitleBytes = 63;

struct TTrayIconRecord {
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    bool hasIcon = false;
    std::string szTip;
};

struct TBalloonRecord {
    std::uint32_t uFlags = 0;
    bool hasIcon = false;
    std::string szInfo;
    std::int32_t uTimeOut = 0;
    std::string szInfoTitle;
    std::uint32_t dwInfoFlags = 0;
};

// The text before the first vertical bar (all of it without one).
std::string_view ShortHint(std::string_view hint);
TTrayIconRecord FillIconRecord(std::string_view hint, bool hasIcon, std::uint32_t callbackMessage);
TBalloonRecord FillBalloonRecord(std::string_view title, std::string_view value, TBalloonType type,
                                 std::int32_t delay, bool hasIcon);
