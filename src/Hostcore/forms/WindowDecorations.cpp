#include "Hostcore/forms/WindowDecorations.h"

#include "Hostcore/forms/WindowTrayIcon.h"

TWindowDecorations& WindowDecorations() {
    static TWindowDecorations decorations{nullptr, MakeWindowTrayIcon};
    return decorations;
}
