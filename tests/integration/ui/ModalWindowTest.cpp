/*
 * Checks, under a real window manager, that a modal form keeps clicks from its owner and that the
 * owner takes them again afterwards. ShowModal holds up the test body, so a timer callback does
 * the work while the dialog is open: it notes the window state in locals, clicks with xdotool and
 * closes the dialog. The expectations on those locals follow once ShowModal has returned.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "integration/ui/ClickForm.h"
#include "integration/ui/DesktopPrograms.h"
#include "platform/Timers.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/GtkNative.h"
#include "platform/ui/Presenter.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using desktop_test::ClickForm;
using desktop_test::XdoTool;
using windows_test::PumpUntil;

namespace {

class ModalWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE(InitPresenter());
        // Needs the presenter first, as the wait for the manager asks GDK's default screen.
        ASSERT_TRUE(desktop_test::StartWindowManager(wm));
    }
    void TearDown() override { ResetApplicationForTests(); }
    desktop_test::TProgram wm;
};

}  // namespace

TEST_F(ModalWindow, OwnerTakesNoClicksUntilTheModalFormCloses) {
    auto* owner = Application().CreateForm<ClickForm>();
    owner->SetBorderStyle(TFormBorderStyle::bsNone);
    owner->SetBounds(100, 100, 400, 300);
    owner->Show();
    ASSERT_TRUE(PumpUntil([&] { return owner->Left() == 100; }));
    auto* dialog = new ClickForm(owner);
    dialog->SetBorderStyle(TFormBorderStyle::bsNone);
    dialog->SetBounds(600, 100, 200, 150);

    // Each starting value is one the expectations below reject, so a callback that never ran
    // cannot pass.
    int ownerClicksDuring = -1, dialogClicksDuring = -1;
    bool transient = false, modalHint = false, ownerEnabled = true;
    auto* step = new std::function<void()>([&] {
        GtkWindow* d = gtkui::GtkWindowOfHandle(dialog->Handle());
        transient = gtk_window_get_transient_for(d) == gtkui::GtkWindowOfHandle(owner->Handle());
        modalHint = gtk_window_get_modal(d);
        ownerEnabled = owner->Enabled();
        // (200, 200) lies in the owner and (700, 150) in the dialog. The owner's click goes first,
        // so one that got through would be counted by the time the dialog's arrives.
        XdoTool({"mousemove", "200", "200", "click", "1", "sleep", "0.2", "mousemove", "700", "150", "click", "1"});
        PumpUntil([&] { return dialog->clicks > 0; }, 3000);
        ownerClicksDuring = owner->clicks;
        dialogClicksDuring = dialog->clicks;
        dialog->Close();
    });
    // The timer ends itself before the step runs; the step pumps messages, and a repeat could
    // otherwise enter it again.
    platform::SetTimer(0, 0, 500, [step](platform::HWND, std::uintptr_t id) {
        platform::KillTimer(0, id);
        (*step)();
    });
    dialog->ShowModal();
    // Freed only here, as the timer's callback holds the bare pointer.
    delete step;
    EXPECT_TRUE(transient);
    EXPECT_TRUE(modalHint);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(ownerClicksDuring, 0);
    EXPECT_EQ(dialogClicksDuring, 1);
    // Closed: the owner is itself again.
    EXPECT_TRUE(owner->Enabled());
    ASSERT_EQ(XdoTool({"mousemove", "200", "200", "click", "1"}), 0);
    // The count was 0 while the dialog was open, so 1 is this click alone.
    EXPECT_TRUE(PumpUntil([&] { return owner->clicks == 1; }, 3000));
}
