/*
 * Keeps one shared pair of factories, made on first use; a member replaced through the reference
 * serves later callers.
 */
#include "Hostcore/forms/WindowDecorations.h"

#include "Hostcore/forms/WindowShadow.h"
#include "Hostcore/forms/WindowTrayIcon.h"

TWindowDecorations& WindowDecorations() {
    static TWindowDecorations decorations{MakeWindowShadow, MakeWindowTrayIcon};
    return decorations;
}
