#include "Hostcore/forms/TrayIconRecords.h"

#include "platform/CodePage.h"

std::string_view ShortHint(std::string_view hint) {
    const std::size_t bar = hint.find('|');
    return bar == std::string_view::npos ? hint : hint.substr(0, bar);
}

// No NIF_INFO: a record with the flag and an empty text would take a showing balloon away at
// every change of the icon (the blinking changes it twice a second).
TTrayIconRecord FillIconRecord(std::string_view hint, bool hasIcon, std::uint32_t callbackMessage) {
    TTrayIconRecord r;
    r.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    r.uCallbackMessage = callbackMessage;
    r.hasIcon = hasIcon;
    r.szTip = platform::Utf8Cut(ShortHint(hint), kTipBytes);
    return r;
}

TBalloonRecord FillBalloonRecord(std::string_view title, std::string_view value, TBalloonType type,
                                 std::int32_t delay, bool hasIcon) {
    TBalloonRecord r;
    r.uFlags = NIF_ICON | NIF_INFO;
    r.hasIcon = hasIcon;
    r.szInfo = platform::Utf8Cut(value, kInfoBytes);
    r.uTimeOut = delay;
    r.szInfoTitle = platform::Utf8Cut(title, kInfoTitleBytes);
    switch (type) {
        case TBalloonType::btError: r.dwInfoFlags = NIIF_ERROR; break;
        case TBalloonType::btInfo: r.dwInfoFlags = NIIF_INFO; break;
        case TBalloonType::btWarning: r.dwInfoFlags = NIIF_WARNING; break;
        case TBalloonType::btNone: r.dwInfoFlags = NIIF_NONE; break;
    }
    return r;
}
