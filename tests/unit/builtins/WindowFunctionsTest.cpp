/*
 * Drives the window functions Max, Min, Close, ModalResult and QueryInfo through page calls and
 * checks what they do to the fixture's window. A sync call hands back its reply, while the effect
 * of an async call is read from the window, the recorded host events or the modal context. State
 * changes are visible as soon as the call returns, but a form leaves the screen's list later, so
 * the Close test pumps messages before it looks there.
 */
#include <algorithm>

#include "BuiltinsFixture.h"
#include "Hostcore/forms/MainForm.h"
#include "platform/MainThread.h"
#include "shared/json/Json.h"

namespace {

using ui::TWindowState;

class WindowFunctionsTest : public BuiltinsTest {
protected:
    // The optional keeps a missing reply apart from an empty one: without a reply, even a
    // comparison with "" fails.
    std::optional<std::string> State() { return CallSync("QueryInfo", {"WindowState"}); }
};

TEST_F(WindowFunctionsTest, MaxTogglesAndMinMinimisesWhatQueryInfoReports) {
    EXPECT_EQ(State(), "wsNormal");
    CallAsync("Max", {});
    EXPECT_EQ(window->WindowState(), TWindowState::wsMaximized);
    EXPECT_EQ(CallSync("QueryInfo", {"windowstate"}), "wsMaximized") << "the key in any letter case";
    CallAsync("Max", {});
    EXPECT_EQ(State(), "wsNormal");
    CallAsync("Min", {});
    EXPECT_EQ(State(), "wsMinimized");

    // Other keys, and no key, get an empty reply, but a reply.
    EXPECT_EQ(CallSync("QueryInfo", {"Title"}), "");
    EXPECT_EQ(CallSync("QueryInfo", {}), "");

    // A window its host controls is maximised by the host only.
    window->SetWindowState(TWindowState::wsNormal);
    // The same Max call maximised this window above, so the run mode alone makes it do nothing
    // here.
    window->SetRunMode(TWebRunMode::RMSingleProcInc);
    CallAsync("Max", {});
    EXPECT_EQ(State(), "wsNormal");
}

TEST_F(WindowFunctionsTest, CloseTellsTheHostAndClosesOnlyAWindowNobodyControls) {
    WithHost();
    window->SetRunMode(TWebRunMode::RMSingleProcInc);
    CallAsync("Close", {});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 8);
    EXPECT_EQ(events[0].url, view->url());
    Pump();
    // Messages have been pumped by now, so a close that was merely queued would already have
    // removed the form from the list.
    ASSERT_EQ(std::count(ui::Screen().Forms().begin(), ui::Screen().Forms().end(), window), 1) << "the host decides";

    window->SetRunMode(TWebRunMode::RMAsAppForm);
    CallAsync("Close", {});
    // The host is told in both run modes; what differs is whether the window then closes itself.
    EXPECT_EQ(events.size(), 2u);
    ASSERT_TRUE(windows_test::PumpUntil([&] {
        return std::count(ui::Screen().Forms().begin(), ui::Screen().Forms().end(), window) == 0;
    }));
    // The form has left the screen's list, so the fixture must not use this pointer any more.
    window = nullptr;
}

TEST_F(WindowFunctionsTest, ModalResultWithoutAModalContextDoesNothing) {
    CallAsync("ModalResult", {2, "done"});
    Pump();
    EXPECT_EQ(window->ModalResult(), ui::mrNone);
}

TEST_F(WindowFunctionsTest, ModalResultEndsTheModalShowAndHandsTheValuesToItsContext) {
    // The test keeps its own pointer to the context so that the values can still be read after
    // ShowModal has returned.
    TIntfPtr<TAppcontext> context(new TAppcontext());
    window->IModalAppContext = TIntfPtr<IAppContext>(context.get());
    window->bDisableCaFree = true;  // as the modal export does: the owner frees it
    // No value: the window stays.
    platform::QueueOnMainThread([this] { CallAsync("ModalResult", {}); });
    // Both calls are queued beforehand because ShowModal blocks until there is a result; they run
    // in order from its message loop. The first argument, 2, becomes the result of ShowModal.
    platform::QueueOnMainThread([this] { CallAsync("ModalResult", {2, "done", true}); });
    EXPECT_EQ(window->ShowModal(), 2);
    auto json = cvjson::Parse(context->FJsCallerInf->FJsonParams);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["FunName"], "ModalResult");
    EXPECT_EQ((*json)["CallerNo"], 0);
    EXPECT_EQ((*json)["paramValues"].dump(), R"([2,"done",true])");
    EXPECT_EQ(context->FJsCallerInf->FunCount(), 3);
    // Parameters count from 0, so index 1 of [2,"done",true] is "done".
    EXPECT_STREQ(context->FJsCallerInf->GetFunParamValue(1), "done");
}

}  // namespace
