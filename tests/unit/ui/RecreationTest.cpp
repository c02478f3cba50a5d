/*
 * Checks that a form whose window is replaced keeps its caption, visibility, children and replaced
 * window procedure. Two border style changes and a direct request run in turn on the same form.
 * After each one the form's handle must be new, while the panels inside keep their handles and
 * hang under the new window.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/Window.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/StdControls.h"

using namespace ui;

namespace {

class Recreation : public ::testing::Test {
protected:
    void SetUp() override { SetPresenterForTests(nullptr); }
    void TearDown() override { ResetApplicationForTests(); }
};

}  // namespace

TEST_F(Recreation, WhatAFormHoldsMovesToItsNewWindow) {
    struct Case {
        const char* what;
        std::function<void(TForm&)> recreate;
    };
    // The order matters: the form starts without a border, so the first two cases each change the
    // style and cannot pass as a no-op.
    const Case cases[] = {
        {"border on", [](TForm& f) { f.SetBorderStyle(TFormBorderStyle::bsSingle); }},
        {"border off again", [](TForm& f) { f.SetBorderStyle(TFormBorderStyle::bsNone); }},
        {"asked for", [](TForm& f) { f.RecreateWnd(); }},
    };
    auto* f = Application().CreateForm<TForm>();
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetCaption("报税");
    auto* host = new TPanel(f);
    host->SetParent(f);
    host->SetAlign(TAlign::alClient);
    auto* inner = new TPanel(f);
    // The form owns this panel but the host is its parent, which gives a window two levels down to
    // follow.
    inner->SetParent(host);
    f->Show();
    HWND hostHandle = host->Handle(), innerHandle = inner->Handle();
    // A replaced procedure (a shadow following the form) keeps seeing the form's messages.
    int moves = 0;
    auto saved = f->WindowProc;
    f->WindowProc = [&](TMessage& m) {
        if (m.Msg == WM_MOVE) ++moves;
        saved(m);
    };
    for (const auto& c : cases) {
        HWND before = f->Handle();
        c.recreate(*f);
        HWND after = f->Handle();
        EXPECT_NE(after, before) << c.what;
        EXPECT_FALSE(platform::IsWindow(before)) << c.what;
        EXPECT_EQ(platform::GetWindowText(after), "报税") << c.what;
        EXPECT_TRUE(platform::IsWindowVisible(after)) << c.what;
        EXPECT_EQ(host->Parent(), f) << c.what;
        // HandleIfAllocated is asked instead of Handle, so that the check itself does not create a
        // window.
        EXPECT_EQ(host->HandleIfAllocated(), hostHandle) << c.what;
        EXPECT_EQ(inner->HandleIfAllocated(), innerHandle) << c.what;
        EXPECT_EQ(platform::GetParent(hostHandle), after) << c.what;
        EXPECT_EQ(platform::GetParent(innerHandle), hostHandle) << c.what;
        EXPECT_EQ(host->BoundsRect(), f->ClientRect()) << c.what;
        EXPECT_FALSE(f->Recreating());
        // Counted after the recreation, so moves sent during it do not matter. Exactly one more
        // shows the procedure is still hooked in, and not twice.
        int movesBefore = moves;
        f->SetLeft(f->Left() + 10);
        EXPECT_EQ(moves, movesBefore + 1) << c.what;
    }
    // The replacement captures locals by reference and the form outlives this function, so it must
    // be taken out here.
    f->WindowProc = saved;
}
