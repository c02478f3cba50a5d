#pragma once
// The presenter for a display: every form becomes an undecorated GTK 3 window (position, size,
// visibility, title, always-on-top, opacity, layered content), its panels, buttons and labels
// widgets inside it; message boxes become GTK dialogs and the tray icon a status icon.
namespace ui {

class TPresenter;

// nullptr when GTK cannot open the display.
TPresenter* CreateGtkPresenter();

}  // namespace ui
