/*
 * Checks the windows that pages open with Show and PopBubble: what each argument means, which keys
 * the parameters text sets, when the host is asked first, and how a named window is reused. Calls
 * go through the dispatcher without a reply, and the result is read from the screen's form list
 * and the window's own fields. Windows stay open until deleted, so each round of calls closes what
 * it opened before the next count.
 */
#include <algorithm>

#include "BuiltinsFixture.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/portico/Portico.h"

namespace {

class ShowFormTest : public BuiltinsTest {
protected:
    // Browser windows made since the test's own window, newest last.
    std::vector<TMainForm*> NewForms() const {
        std::vector<TMainForm*> out;
        // The cast drops forms that are not browser windows; the test's own window and the hub are
        // left out, so a size of 1 means the page call opened one.
        for (ui::TForm* f : ui::Screen().Forms())
            if (auto* w = dynamic_cast<TMainForm*>(f); w && w != window && w != hub) out.push_back(w);
        return out;
    }
    void CloseNewForms() {
        // NewForms returns its own vector, so deleting a window cannot disturb the loop even if
        // the screen's list changes.
        for (TMainForm* w : NewForms()) delete w;
    }
};

// Meaning depends on the count. The fifth argument is "Fixed=1" as parameters text when it is the
// last, but the title "T6" once a sixth follows. For PopBubble the sixth is a delay and the
// parameters move to seventh place, where Show takes the window name.
TEST_F(ShowFormTest, ArgumentCountsDecideWhatEachArgumentMeans) {
    GetPortico().FlstMacro.SetValue("Site", "http://h");
    struct Case {
        const char* function;
        std::vector<TArg> args;
        bool opens;
        const char* url;
        bool useIE;
        int width, height;
        const char* title;
        bool fixed;        // "Fixed=1" in the parameters text reached the window
        const char* name;  // registered window name
        bool bubble;
        int closeDelay;
    } cases[] = {
        {"Show", {}, false, "", false, 0, 0, "", false, "", false, 0},
        {"Show", {"$(Site)/a"}, true, "http://h/a", false, 1000, 700, "", false, "", false, 0},
        {"Show", {"$(Site)/a", true}, true, "http://h/a", true, 1000, 700, "", false, "", false, 0},
        {"Show", {"$(Site)/a", false, 640}, true, "http://h/a", false, 640, 700, "", false, "", false, 0},
        {"Show", {"$(Site)/a", false, 640, 480}, true, "http://h/a", false, 640, 480, "", false, "", false, 0},
        // Five arguments: the fifth is the parameters text, not the title.
        {"Show", {"$(Site)/a", false, 640, 480, "Fixed=1"}, true, "http://h/a", false, 640, 480, "", true, "", false, 0},
        {"Show", {"$(Site)/a", false, 640, 480, "T6", "Fixed=1"}, true, "http://h/a", false, 640, 480, "T6", true, "", false, 0},
        {"Show", {"$(Site)/a", false, 640, 480, "T7", "Fixed=1", "w7"}, true, "http://h/a", false, 640, 480, "T7", true, "w7",
         false, 0},
        // A size of 0 or less keeps the default.
        {"Show", {"$(Site)/a", false, 0, -5}, true, "http://h/a", false, 1000, 700, "", false, "", false, 0},
        {"PopBubble", {}, false, "", false, 0, 0, "", false, "", false, 0},
        {"PopBubble", {"$(Site)/b", false, 300, 200, "Fixed=1"}, true, "http://h/b", false, 300, 200, "", true, "", true, 0},
        // Six arguments: a close delay, no parameters.
        {"PopBubble", {"$(Site)/b", false, 300, 200, "B6", 4000}, true, "http://h/b", false, 300, 200, "B6", false, "", true,
         4000},
        {"PopBubble", {"$(Site)/b", false, 300, 200, "B7", 4000, "Fixed=1"}, true, "http://h/b", false, 300, 200, "B7", true,
         "", true, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " with " + std::to_string(c.args.size()) + " arguments");
        CallAsync(c.function, c.args);
        const std::vector<TMainForm*> forms = NewForms();
        ASSERT_EQ(forms.size(), c.opens ? 1u : 0u);
        // The remaining fields of a case that opens nothing are placeholders and are not compared.
        if (!c.opens) continue;
        TMainForm* w = forms[0];
        EXPECT_EQ(w->Url(), c.url);
        EXPECT_EQ(w->OpenFormSet().bUseIE != 0, c.useIE);
        EXPECT_EQ(w->Width(), c.width);
        EXPECT_EQ(w->Height(), c.height);
        EXPECT_EQ(w->lblTitle->Caption(), c.title);
        // The flag is true when the title was left empty, so the window's title may still change
        // later.
        EXPECT_EQ(w->FTitleCanChg, std::string(c.title).empty()) << "a title given by the page stays";
        EXPECT_EQ(w->FbFixed, c.fixed);
        EXPECT_EQ(w->FFormName, c.name);
        // An unnamed window must not be registered under the empty name, hence the expected null.
        EXPECT_EQ(GetPortico().GetForm(c.name), std::string(c.name).empty() ? nullptr : w);
        EXPECT_TRUE(w->Visible());
        EXPECT_EQ(w->RunMode() == TWebRunMode::RMAsPopBubble, c.bubble);
        // A delay of 0 leaves the timer off; 4000 both enables it and becomes its interval.
        EXPECT_EQ(w->tmrAutoClose->Enabled(), c.closeDelay != 0);
        if (c.closeDelay != 0) EXPECT_EQ(w->tmrAutoClose->Interval(), static_cast<unsigned>(c.closeDelay));
        CloseNewForms();
    }
    EXPECT_EQ(GetPortico().GetForm("w7"), nullptr) << "a freed window leaves the name registry";
}

// Keys are separated by semicolons. HideActionButton keeps the number 5 instead of being reduced
// to a flag, FullScreen=1 maximizes the window, and the unknown key does not stop it from opening.
TEST_F(ShowFormTest, ParametersTextSetsTheWindowsKeys) {
    CallAsync("Show", {"http://h/a", false, 500, 400, "", "HideActionButton=5;FullScreen=1;HideBoard=;unknown=1"});
    ASSERT_EQ(NewForms().size(), 1u);
    TMainForm* w = NewForms()[0];
    EXPECT_EQ(w->OpenFormSet().bHideActionButton, 5);
    EXPECT_FALSE(w->OpenFormSet().bHideBoard) << "an empty value keeps the default";
    EXPECT_EQ(w->WindowState(), ui::TWindowState::wsMaximized);
    CloseNewForms();
}

// The host gets one event before the window exists and answers by changing its parameters: Cancel
// stops the window, URL replaces the address, and no change lets the request through. Where the
// host is not asked, the prepared Cancel has no effect and the asked address opens.
TEST_F(ShowFormTest, HostHidingTheHeadBarMayCancelOrRedirectTheWindow) {
    WithHost();
    struct Case {
        const char* parameters;
        std::vector<std::pair<std::string, std::string>> answer;
        bool asked;
        const char* opened;  // "" when nothing opens
    } cases[] = {
        {"HideHeadBar=1", {{"Cancel", "true"}}, true, ""},
        {"HideHeadBar=1", {{"URL", "http://h/elsewhere"}}, true, "http://h/elsewhere"},
        {"HideHeadBar=1", {}, true, "http://h/asked"},
        // Only exactly "1" asks; without the key the host is not asked at all.
        {"HideHeadBar=true", {{"Cancel", "true"}}, false, "http://h/asked"},
        {"Fixed=1", {{"Cancel", "true"}}, false, "http://h/asked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        events.clear();
        // OnEvent reads `answer` while the call is being dispatched, so it must be in place
        // beforehand; `events` is cleared to count this case alone.
        answer = c.answer;
        CallAsync("Show", {"http://h/asked", false, 300, 200, "", c.parameters, "named"});
        ASSERT_EQ(events.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(events[0].type, 2);
            EXPECT_EQ(events[0].name, "OnNewWindow2");
            EXPECT_EQ(events[0].url, "http://h/asked");
            // The window name, the seventh argument, reaches the host as the target frame name.
            EXPECT_EQ(events[0].target, "named");
        }
        const std::vector<TMainForm*> forms = NewForms();
        ASSERT_EQ(forms.size(), std::string(c.opened).empty() ? 0u : 1u);
        if (!forms.empty()) EXPECT_EQ(forms[0]->Url(), c.opened);
        CloseNewForms();
    }
}

// The name in the seventh argument finds the existing window, which is navigated, retitled,
// restored and brought forward instead of a second one being made.
TEST_F(ShowFormTest, NamedWindowIsReusedBroughtBackAndNavigated) {
    CallAsync("Show", {"http://h/first", false, 300, 200, "", "", "report"});
    ASSERT_EQ(NewForms().size(), 1u);
    TMainForm* named = NewForms()[0];
    // Minimizing the window and raising another makes sure that the normal state and front
    // position checked below come from the second call.
    named->SetWindowState(ui::TWindowState::wsMinimized);
    window->BringToFront();

    CallAsync("Show", {"http://h/second", false, 300, 200, "Report", "", "report"});
    ASSERT_EQ(NewForms().size(), 1u) << "no second window";
    EXPECT_EQ(named->Url(), "http://h/second");
    EXPECT_EQ(named->WindowState(), ui::TWindowState::wsNormal);
    EXPECT_EQ(ui::Screen().Forms().front(), named) << "it comes to the front";
    EXPECT_EQ(named->lblTitle->Caption(), "Report");

    // Another name opens another window.
    CallAsync("Show", {"http://h/third", false, 300, 200, "", "", "other"});
    EXPECT_EQ(NewForms().size(), 2u);
    CloseNewForms();
    // After closing, the name is free again: this call must build a new window and not reach for
    // the deleted one.
    CallAsync("Show", {"http://h/again", false, 300, 200, "", "", "report"});
    ASSERT_EQ(NewForms().size(), 1u);
    EXPECT_EQ(NewForms()[0]->Url(), "http://h/again");
    CloseNewForms();
}

}  // namespace
