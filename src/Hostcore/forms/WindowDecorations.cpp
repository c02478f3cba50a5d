#include "Hostcore/forms/WindowDecorations.h"

TWindowDecorations& WindowDecorations() {
    static TWindowDecorations decorations;
    return decorations;
}
