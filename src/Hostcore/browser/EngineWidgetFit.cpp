/*
 * Sizes, shows and hides the engine's GTK widget.
 */
#include "Hostcore/browser/EngineWidgetFit.h"

#include <gtk/gtk.h>

#include <algorithm>

void FitEngineWidgetTo(void* widget, int width, int height) {
    if (!widget || !GTK_IS_WIDGET(widget)) return;
    // At least 1 each way, because GTK reads a request of -1 as the natural size.
    gtk_widget_set_size_request(GTK_WIDGET(widget), std::max(1, width), std::max(1, height));
}

void SetEngineWidgetVisible(void* widget, bool visible) {
    if (!widget || !GTK_IS_WIDGET(widget)) return;
    if (visible) gtk_widget_show(GTK_WIDGET(widget));
    else gtk_widget_hide(GTK_WIDGET(widget));
}
