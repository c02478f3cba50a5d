/*
 * Checks what a modal show does to the other windows: which ones it disables, who owns it, and
 * where the focus goes afterwards. ShowModal blocks until a result is set or the form is freed, so
 * the tests queue their checks with Soon beforehand, and these run from inside the modal loop.
 * Snapshots of the enabled flags are collected there and compared once the show has returned.
 */
#include <gtest/gtest.h>

#include "platform/Timers.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"

using namespace ui;

namespace {

class Modal : public ::testing::Test {
protected:
    void SetUp() override { SetPresenterForTests(nullptr); }
    void TearDown() override { ResetApplicationForTests(); }
};

// Runs `fn` once from the loop, as soon as the loop runs (inside a modal show).
void Soon(std::function<void()> fn) {
    auto* held = new std::function<void()>(std::move(fn));
    platform::SetTimer(0, 0, 1, [held](platform::HWND, std::uintptr_t id) {
        // The timer is stopped and the function moved out before it runs, because it may start a
        // nested modal loop. A second tick there would otherwise use the freed pointer.
        platform::KillTimer(0, id);
        auto f = std::move(*held);
        delete held;
        f();
    });
}

struct State {
    bool main, other, hidden, dialog;
    bool operator==(const State&) const = default;
};

}  // namespace

TEST_F(Modal, OtherWindowsAreDisabledWhileItRunsAndTheFocusGoesBack) {
    auto* main = Application().CreateForm<TForm>();
    auto* other = Application().CreateForm<TForm>();
    auto* hidden = Application().CreateForm<TForm>();  // never shown: left alone
    auto* locked = Application().CreateForm<TForm>();  // disabled before: stays so
    auto* dialog = new TForm(main);
    auto* inner = new TForm(dialog);
    other->Show();
    locked->Show();
    locked->SetEnabled(false);
    main->Show();
    // The form shown last is active, and the dialog is expected to take it as its modal owner.
    ASSERT_TRUE(main->Active());
    auto state = [&] { return State{main->Enabled(), other->Enabled(), hidden->Enabled(), dialog->Enabled()}; };

    std::vector<State> seen;
    bool keyToMainTaken = false, innerOwnerIsDialog = false;
    Soon([&] {
        seen.push_back(state());
        EXPECT_EQ(dialog->ModalOwner(), main);
        EXPECT_TRUE(dialog->Active());
        // The disabled owner takes no keys and cannot be activated.
        keyToMainTaken = DeliverKey(*main, {true, 'A', 0, u"a"});
        main->SetFocus();
        EXPECT_TRUE(dialog->Active());
        // Queued before the inner show for the same reason; it runs in the nested loop.
        Soon([&] {
            seen.push_back(state());
            innerOwnerIsDialog = inner->ModalOwner() == dialog;
            inner->SetModalResult(mrOk);
        });
        EXPECT_EQ(inner->ShowModal(), mrOk);
        seen.push_back(state());
        EXPECT_TRUE(dialog->Active());  // the focus came back to the dialog
        dialog->SetModalResult(mrCancel);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // The snapshots are taken in the dialog, in the inner dialog and after it. The second show
    // disables the first dialog too, and its end enables just that one again: main and other stay
    // disabled.
    EXPECT_EQ(seen, (std::vector<State>{{false, false, true, true}, {false, false, true, false}, {false, false, true, true}}));
    EXPECT_TRUE(keyToMainTaken);
    EXPECT_TRUE(innerOwnerIsDialog);
    EXPECT_EQ(state(), (State{true, true, true, true}));
    EXPECT_FALSE(locked->Enabled());
    EXPECT_EQ(dialog->ModalOwner(), nullptr);
    EXPECT_TRUE(main->Active());
    EXPECT_FALSE(dialog->Visible());
}

TEST_F(Modal, AFormFreedWhileModalEndsTheShowAndReleasesTheOthers) {
    auto* main = Application().CreateForm<TForm>();
    main->Show();
    auto* dialog = new TForm(main);
    // The dialog pointer is dead after this, so the checks below use the main form alone.
    Soon([&] { delete dialog; });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(main->Enabled());
    EXPECT_TRUE(main->Active());
}
