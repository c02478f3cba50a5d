#pragma once
// The engine's widget sits in its panel's fixed container: it is sized to the panel by hand.
// `widget` is the engine host's window handle (a GtkWidget*); nothing for null.
void FitEngineWidgetTo(void* widget, int width, int height);
void SetEngineWidgetVisible(void* widget, bool visible);
