/*
 * Chooses the one presenter of the process on first demand and keeps the answer in shared state
 * that the other calls read.
 */
#include "platform/ui/Presenter.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ui/GtkPresenter.h"

namespace ui {

namespace {
std::once_flag gDecided;
bool gDisplay = false;
TPresenter* gPresenter = nullptr;
bool gTestOverride = false;
}  // namespace

bool InitPresenter() {
    std::call_once(gDecided, [] {
        if (gTestOverride) return;
        const char* headless = std::getenv("CORVANE_HEADLESS");
        if (headless && std::strcmp(headless, "1") == 0) return;
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // An empty variable counts as unset.
        if ((!display || !*display) && (!wayland || !*wayland)) return;
        gPresenter = CreateGtkPresenter();
        gDisplay = gPresenter != nullptr;
    });
    return gDisplay;
}

bool IsHeadless() {
    InitPresenter();
    return gPresenter == nullptr;
}

// Makes no decision itself, so it answers nullptr until one of the other calls has.
TPresenter* GetPresenter() { return gPresenter; }

void SetPresenterForTests(TPresenter* presenter) {
    gTestOverride = true;
    // Uses up the once flag, so that a later InitPresenter cannot replace the test's presenter.
    std::call_once(gDecided, [] {});
    gPresenter = presenter;
    gDisplay = presenter != nullptr;
}

}  // namespace ui
