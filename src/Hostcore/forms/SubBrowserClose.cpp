// TfrmSubBrowser's minimise, tray, close rules and the tray icon's blink for open bubbles.
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/ObjectAddress.h"
#include "Hostcore/forms/SubBrowser.h"
#include "Hostcore/portico/Portico.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"

void TfrmSubBrowser::MinWindow() {
    // Borders change only after the base class has minimised. A borderless window stays
    // borderless, and the application main window and embedded windows keep their style.
    TMainForm::MinWindow();
    if (!IsApplicationMainForm() && !IsEmbeddedMode() && BorderStyle() != ui::TFormBorderStyle::bsNone)
        SetBorderStyle(ui::TFormBorderStyle::bsSingle);
    if (GetPortico().ControlParams.bMinFormAutoHide) MinimizeToTray();
}

bool TfrmSubBrowser::MinimizeToTray() {
    const int mode = GetPortico().ControlParams.iTaskbarICOMode;
    // False tells CloseQuery that nothing was hidden, so closing goes on. Modes other than 0 and
    // 3, a secondary window or a missing icon all end here.
    if (!IsApplicationMainForm() || (mode != 0 && mode != 3) || !FCnTrayIcon) return false;
    ui::Application().Minimize();
    // Tag 100 marks an icon not yet announced. Clearing it keeps the balloon to the first
    // minimise, and tmrAutoCloseTimer tests the same mark.
    if (FCnTrayIcon->Tag == 100) {
        FCnTrayIcon->Tag = 0;
        FCnTrayIcon->SetVisible(true);
        const std::string title = ui::Application().Title();
        FCnTrayIcon->ShowBalloon(title, title + "已最小化到托盘继续为您服务！\r\n如需关闭，可点击右键选择退出软件!", 1, 3000);
    }
    return true;
}

bool TfrmSubBrowser::CloseQuery() {
    if (GetPortico().ControlParams.bWhenCloseNeedAsk && IsApplicationMainForm()) {
        constexpr std::uint32_t MB_DEFBUTTON2 = 0x100, MB_TOPMOST = 0x40000;
        const int answer = platform::ShowMessageBox("您确定要退出系统吗？", "提示",
                                                    platform::MB_OKCANCEL | platform::MB_ICONQUESTION | MB_DEFBUTTON2 |
                                                        MB_TOPMOST);
        if (answer != platform::IDOK) {
            // A refused exit still tries the tray, but the close is cancelled whether or not that
            // succeeds.
            MinimizeToTray();
            return false;
        }
        if (FCnTrayIcon) FCnTrayIcon->SetVisible(false);
    } else if (MinimizeToTray()) {
        return false;
    }
    return TMainForm::CloseQuery();
}

void TfrmSubBrowser::DoClose(ui::TCloseAction& action) {
    TMainForm::DoClose(action);
    if (action == ui::TCloseAction::caNone) return;
    // The object outlives this close, so its browser stays registered and gets no close event.
    if (bDisableCaFree) {
        WriteLogLine("关闭窗口-非Cafree方式 执行" + ObjectAddressText(this));
        action = ui::TCloseAction::caHide;
        return;
    }
    // The view must hear of the close here, while the window still exists; caFree gives it up
    // afterwards.
    if (TMyBrowser* v = getCurrentCef()) {
        v->UnRegFun();
        v->SendWindowCloseEvent();
    }
    WriteLogLine("关闭窗口-Cafree方式 执行");
    action = ui::TCloseAction::caFree;
}

void TfrmSubBrowser::tmrAutoCloseTimer() {
    if (!IsApplicationMainForm()) {
        TMainForm::tmrAutoCloseTimer();
        return;
    }
    // The main window's timer only blinks the tray icon while bubbles are open.
    if (!FCnTrayIcon) return;
    if (GetPortico().FPopBubbleCnt > 0) {
        // Odd counts blank the icon: 1 is empty, 2 the application icon, 3 empty again.
        ++FIcoIdx;
        if (!FCnTrayIcon->Visible() && FCnTrayIcon->Tag == 100) FCnTrayIcon->SetVisible(true);
        FCnTrayIcon->ShowEmptyIcon(FIcoIdx % 2 == 1);
    } else if (FIcoIdx != 0) {
        FIcoIdx = 0;
        FCnTrayIcon->ShowEmptyIcon(false);
    }
}
