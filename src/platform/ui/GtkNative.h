#pragma once
// What the GTK presenter keeps per form and per control (internal to the presenter's files).
#include <gtk/gtk.h>

#include "platform/ui/Graphics.h"
#include "platform/ui/UiTypes.h"

namespace ui {

class TForm;

namespace gtkui {

// What a form's native window keeps.
struct NativeWindow {
    TForm* form = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    bool layered = false;
    TBitmap32 layeredContent;
    bool applying = false;  // our own move/resize, not the user's
    bool focusing = false;  // the window system is giving it the focus
    unsigned lastPressTime = 0;
    GdkWindow* foreignParent = nullptr;  // the window of another process it is shown inside
};

// What a child control keeps.
struct NativeWidget {
    GtkWidget* outer = nullptr;      // the widget placed into the parent's container
    GtkWidget* container = nullptr;  // where children of this control go (panels, hosts)
    GtkWidget* label = nullptr;
};

// The GTK window of a form of this process, nullptr for none (or a form without a window).
GtkWindow* GtkWindowOfHandle(HWND hwnd);

}  // namespace gtkui
}  // namespace ui
