/*
 * Places a bubble window in the bottom-right corner of the work area. Each axis gets its own
 * random inset, taken from an injected function when one is set and from a seeded generator
 * otherwise.
 */
#include "Hostcore/forms/Bubbles.h"

#include <random>

#include "Hostcore/forms/MainForm.h"
#include "platform/ui/Application.h"

namespace {
std::function<int()>& RandomSource() {
    static std::function<int()> source;
    return source;
}
int RandomInset() {
    if (RandomSource()) return RandomSource()();
    static std::mt19937 gen{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 4)(gen);
}
}  // namespace

void PlaceBubbleAtCorner(TMainForm& form) {
    form.SetPosition(ui::TPosition::poDesigned);
    const ui::TRect wa = ui::Screen().WorkAreaRect();
    // With a work area 1920 wide at 0, a form 300 wide and an inset of 2, left is 1920 - 300 - 6 =
    // 1614.
    const int left = wa.Left + wa.Width() - form.Width() - (4 + RandomInset());
    const int top = wa.Top + wa.Height() - form.Height() - (4 + RandomInset());
    form.SetBounds(left, top, form.Width(), form.Height());
}

// An empty function brings the built-in generator back.
void SetBubbleRandomForTests(std::function<int()> random) { RandomSource() = std::move(random); }
