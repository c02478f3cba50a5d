/*
 * Mirrors the ui layer's forms, controls, menus and tray icons as GTK widgets, and feeds GTK's
 * signals back to them as messages, clicks, keys and bounds. The model leads: its notifications
 * arrive in the presenter class, which copies the current state onto the widgets, while the static
 * signal handlers carry input the other way. The two directions meet in the record behind each
 * object's Native pointer, whose applying and focusing flags stop a change from echoing between
 * model and window. A form's window has to exist before its controls can get widgets, so controls
 * made earlier are built when the form's handle is created. CreateGtkPresenter starts GTK and also
 * routes message boxes through GTK dialogs.
 */
#include "platform/ui/GtkPresenter.h"

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <cstdio>
#include <map>

#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/ui/GtkFileChooser.h"
#include "platform/ui/GtkNative.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TrayIcon.h"

// Last: X11's macros (KeyPress, None) would clash with the headers above.
#include <gdk/gdkx.h>

namespace ui {

using gtkui::NativeWidget;
using gtkui::NativeWindow;

namespace {

constexpr std::uint32_t kTopMostBox = 0x40000;   // MB_TOPMOST
constexpr std::uint32_t kDefButton2 = 0x100;     // MB_DEFBUTTON2
constexpr WPARAM kLeftButton = 0x0001;           // MK_LBUTTON

// Packs a point as mouse messages carry it, x in the low 16 bits and y in the high 16. The masks
// keep a negative x from spilling into y: (-5, 10) becomes 0x000AFFFB.
LPARAM PointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}

void SetRgb(cairo_t* cr, TColor c) { cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0); }

// The colour 0xFFFFFFFF counts as no colour set and leaves the background alone. FALSE lets GTK go
// on and draw the children on top.
gboolean DrawBackground(GtkWidget* w, cairo_t* cr, gpointer data) {
    auto* c = static_cast<TControl*>(data);
    if (c->Color() != 0xFFFFFFFFu) {
        SetRgb(cr, c->Color());
        cairo_paint(cr);
    }
    return FALSE;
}

gboolean DrawLayered(GtkWidget* w, cairo_t* cr, gpointer data) {
    auto* nw = static_cast<NativeWindow*>(data);
    if (!nw->layered) return DrawBackground(w, cr, nw->form);
    // SOURCE replaces what is there, alpha included, instead of blending over it, so the bitmap's
    // transparency becomes the window's own.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const TBitmap32& b = nw->layeredContent;
    // Without content the window is painted fully transparent, otherwise old pixels could stay
    // visible.
    if (b.Empty()) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        return FALSE;
    }
    int stride = b.Width() * 4;
    // The surface borrows the bitmap's pixels and copies nothing, so it must not outlive this
    // call. The cast only satisfies cairo's signature, since a source surface is read and not
    // written. Cairo takes ARGB32 colours as already multiplied by alpha.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(b.Pixels().data())), CAIRO_FORMAT_ARGB32,
        b.Width(), b.Height(), stride);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(s);
    return FALSE;
}

// The window edge of a border's hit-test code; false for none.
bool EdgeOfHit(LRESULT hit, GdkWindowEdge& edge) {
    // Also used by BeginSizeDrag. When it returns false, edge is left unset and must not be read.
    switch (hit) {
        case HTLEFT: edge = GDK_WINDOW_EDGE_WEST; return true;
        case HTRIGHT: edge = GDK_WINDOW_EDGE_EAST; return true;
        case HTTOP: edge = GDK_WINDOW_EDGE_NORTH; return true;
        case HTBOTTOM: edge = GDK_WINDOW_EDGE_SOUTH; return true;
        case HTTOPLEFT: edge = GDK_WINDOW_EDGE_NORTH_WEST; return true;
        case HTTOPRIGHT: edge = GDK_WINDOW_EDGE_NORTH_EAST; return true;
        case HTBOTTOMLEFT: edge = GDK_WINDOW_EDGE_SOUTH_WEST; return true;
        case HTBOTTOMRIGHT: edge = GDK_WINDOW_EDGE_SOUTH_EAST; return true;
        default: return false;
    }
}

// Turns a left press into a window manager drag or a form message, depending on what the form's
// hit test answers. TRUE ends GTK's handling of the press, FALSE lets it continue.
gboolean OnButtonPress(GtkWidget* w, GdkEventButton* e, gpointer data) {
    auto* nw = static_cast<NativeWindow*>(data);
    if (!nw->form->Enabled()) return TRUE;  // another form is modal
    // A modal form's grab hands it the presses on the other windows too: not its clicks.
    if (gdk_window_get_toplevel(e->window) != gtk_widget_get_window(nw->window)) return FALSE;
    // Double-click events are dropped here too, because GTK sends them in addition to the plain
    // presses.
    if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return FALSE;
    // Under a window manager the same press can arrive twice: one click is one message.
    if (e->time != 0 && e->time == nw->lastPressTime) return FALSE;
    // Stored before the hit test and the drag, so that a repeat of the same press is already
    // recognised while they run.
    nw->lastPressTime = e->time;
    // The hit test takes screen coordinates, whereas the client click below takes coordinates
    // relative to the form.
    LRESULT hit = nw->form->Perform(platform::WM_NCHITTEST, 0, PointParam(int(e->x_root), int(e->y_root)));
    if (hit == HTCAPTION) {
        // From here the window manager moves the window, and the new place comes back through
        // OnConfigure.
        gtk_window_begin_move_drag(GTK_WINDOW(nw->window), 1, int(e->x_root), int(e->y_root), e->time);
        return TRUE;
    }
    GdkWindowEdge edge;
    if (!EdgeOfHit(hit, edge)) {
        // A click in the client area reaches the form's procedure, as the classic button message.
        if (hit == HTCLIENT) {
            // Screen minus form origin: a press at (130, 70) on a form at (100, 50) is sent as
            // (30, 20).
            TForm* f = nw->form;
            f->Perform(WM_LBUTTONDOWN, kLeftButton, PointParam(int(e->x_root) - f->Left(), int(e->y_root) - f->Top()));
        }
        return FALSE;
    }
    gtk_window_begin_resize_drag(GTK_WINDOW(nw->window), edge, 1, int(e->x_root), int(e->y_root), e->time);
    return TRUE;
}

// Takes a move or resize made outside the model, by the user or the window manager, into the
// form's bounds.
gboolean OnConfigure(GtkWidget* w, GdkEventConfigure* e, gpointer data) {
    auto* nw = static_cast<NativeWindow*>(data);
    // Set while ApplyBounds moves the window or while SetBounds below runs. Without this check the
    // model's own change would be read back as the user's.
    if (nw->applying) return FALSE;
    TForm* f = nw->form;
    // The event's place is relative to the window manager's frame once the window is reparented:
    // the place on the screen comes from the window itself.
    int x = e->x, y = e->y;
    // Inside a foreign parent the event's own position is kept: it is relative to that parent,
    // just as the form's Left and Top are when ApplyParentWindow places it there.
    if (GdkWindow* gw = gtk_widget_get_window(w); gw && !nw->foreignParent) gdk_window_get_root_origin(gw, &x, &y);
    if (x != f->Left() || y != f->Top() || e->width != f->Width() || e->height != f->Height()) {
        // While this is set, ControlChanged skips ApplyBounds, so taking over the bounds does not
        // move the window again.
        nw->applying = true;
        f->SetBounds(x, y, e->width, e->height);
        nw->applying = false;
    }
    return FALSE;
}

// The marker of the presenter's own widgets, so that a foreign widget (an engine view) can be
// told from them.
constexpr const char* kOwnWidget = "corvane-control";

// Foreign widgets in a control's container (an engine view) fill it, as the control's client
// area; the presenter's own widgets keep the places the model gives them.
void FillWithForeign(GtkWidget* container, int width, int height) {
    // The list is a fresh copy that must be freed, but the widgets in it still belong to the
    // container.
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* it = children; it; it = it->next) {
        auto* child = GTK_WIDGET(it->data);
        if (g_object_get_data(G_OBJECT(child), kOwnWidget)) continue;
        gtk_fixed_move(GTK_FIXED(container), child, 0, 0);
        // Negative sizes are raised to 0 because GTK reads -1 in a size request as "not set".
        gtk_widget_set_size_request(child, std::max(0, width), std::max(0, height));
    }
    g_list_free(children);
}

// Connected to run after the default "add" handler, so the new child is already among the
// container's children when they are walked.
void OnContainerAdd(GtkContainer* container, GtkWidget*, gpointer data) {
    auto* c = static_cast<TControl*>(data);
    FillWithForeign(GTK_WIDGET(container), c->Width(), c->Height());
}

// Builds one TKeyInput from a GTK press or release and hands it to the form before any focused
// widget sees it. Text is filled for presses only.
gboolean OnKey(GtkWidget* w, GdkEventKey* e, gpointer data) {
    auto* nw = static_cast<NativeWindow*>(data);
    TKeyInput in;
    in.Down = e->type == GDK_KEY_PRESS;
    // The code belongs to the key, not to what Shift makes of it ("1", not "!").
    guint base = e->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(w));
    // Looks the key up again with no modifiers but in the same keyboard group, so the layout still
    // counts. If the lookup fails, base keeps the event's own keysym.
    gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0), e->group, &base, nullptr,
                                        nullptr, nullptr);
    in.Key = VirtualKeyOfKeysym(base);
    // Some keys have a known code only with their modifiers applied, so the event's keysym is the
    // second try.
    if (in.Key == 0) in.Key = VirtualKeyOfKeysym(e->keyval);
    if (e->state & GDK_SHIFT_MASK) in.Shift |= ssShift;
    if (e->state & GDK_CONTROL_MASK) in.Shift |= ssCtrl;
    if (e->state & GDK_MOD1_MASK) in.Shift |= ssAlt;
    // The state before the event: a modifier's own press or release counts already.
    TShiftState own = in.Key == VK_SHIFT ? ssShift : in.Key == VK_CONTROL ? ssCtrl : in.Key == VK_MENU ? ssAlt : 0;
    // Pressing Shift arrives with a state that lacks Shift, so it is added; releasing it arrives
    // with Shift still set, so it is taken away.
    in.Shift = in.Down ? (in.Shift | own) : (in.Shift & ~own);
    // X key codes lie 8 above the kernel's: 38 becomes 30. Codes below 8 give 0 rather than
    // wrapping around.
    in.ScanCode = e->hardware_keycode >= 8 ? e->hardware_keycode - 8u : 0u;
    // A GTK 3 key event has no repeat mark, so a press of a key whose state is already down (a
    // negative GetKeyState) counts as a repeat.
    in.Repeat = in.Down && in.Key != 0 && GetKeyState(in.Key) < 0;
    if (in.Down) {
        // Gives 0 for keys without a character, such as the arrows, and Text then stays empty.
        gunichar ch = gdk_keyval_to_unicode(e->keyval);
        // Ctrl together with Alt is left out, as that pair stands for AltGr on many layouts and
        // has to keep its printable character.
        bool ctrl = (in.Shift & ssCtrl) && !(in.Shift & ssAlt);
        // Ctrl+C gives 3, while Ctrl with a key outside A to Z gives no text at all.
        if (ctrl) ch = (in.Key >= 'A' && in.Key <= 'Z') ? gunichar(in.Key - 'A' + 1) : 0;  // Ctrl+A is 1
        if (ch >= 0x10000) {
            // Splits a character above 0xFFFF into a surrogate pair. For U+1F600 the rest is
            // 0xF600, which gives 0xD83D and 0xDE00.
            ch -= 0x10000;
            in.Text = {char16_t(0xD800 + (ch >> 10)), char16_t(0xDC00 + (ch & 0x3FF))};
        } else if (ch != 0) {
            in.Text = std::u16string(1, char16_t(ch));
        }
    }
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(nw->window));
    // Tells whether the focus sits in an embedded widget that does not carry the presenter's mark;
    // with no focused widget it is false.
    in.ForeignFocus = focus && !g_object_get_data(G_OBJECT(focus), kOwnWidget);
    // TRUE means the form has used the key, and the focused widget does not get it.
    return DeliverKey(*nw->form, in) ? TRUE : FALSE;
}

// TRUE stops GTK from destroying the window by itself. The NativeWindow still points to it, and it
// has to go through HandleDestroyed.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<NativeWindow*>(data)->form->Perform(platform::WM_CLOSE);
    return TRUE;  // the form decides
}

gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    auto* nw = static_cast<NativeWindow*>(data);
    // The window has the focus already: the form becomes the active one without being presented
    // again. Presenting raises it and takes the focus, so two windows each answering the other's
    // focus change would keep raising themselves over each other.
    nw->focusing = true;
    // Activate tests the focusing flag and skips gtk_window_present, so SetFocus must run while
    // the flag is set.
    if (!nw->form->Active()) nw->form->SetFocus();
    nw->focusing = false;
    return FALSE;
}

// TRUE keeps a left press on a label from travelling up to OnButtonPress, where the form would
// treat it as its own click.
gboolean OnLabelPress(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* c = static_cast<TControl*>(data);
    if (e->button != 1) return FALSE;
    // GTK sends the second press of a double click as an ordinary press first, so MouseDown runs
    // twice before DblClick runs.
    if (e->type == GDK_2BUTTON_PRESS) c->DblClick();
    else if (e->type == GDK_BUTTON_PRESS) c->MouseDown(int(e->x), int(e->y));
    return TRUE;
}

void OnButtonClicked(GtkButton*, gpointer data) { static_cast<TControl*>(data)->Click(); }

// Climbs to the topmost parent. The result is nullptr when that is not a form, as with a control
// not yet placed on one.
TForm* TopForm(TControl& c) {
    TControl* p = &c;
    while (p->Parent()) p = p->Parent();
    return dynamic_cast<TForm*>(p);
}

// Shows the request as a modal GTK dialog and blocks in a nested main loop until it is answered.
// The low four flag bits choose the buttons, the next four the icon.
int MessageBoxViaDialog(const platform::MessageBoxRequest& req) {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (req.flags & 0xF0) {
        case platform::MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
        case platform::MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
        case platform::MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
        case platform::MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
        default: break;
    }
    // The text goes in through "%s" so that a percent sign in it is not read as a format.
    GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", req.text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), req.caption.c_str());
    if (req.flags & kTopMostBox) gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    std::vector<int> answers;
    // A button's response id is its index in answers. For MB_YESNOCANCEL, 0 is yes, 1 is no and 2
    // is cancel.
    auto add = [&](const char* label, int answer) {
        gtk_dialog_add_button(GTK_DIALOG(d), label, static_cast<int>(answers.size()));
        answers.push_back(answer);
    };
    switch (req.flags & 0xF) {
        case platform::MB_OKCANCEL: add("确定", platform::IDOK); add("取消", platform::IDCANCEL); break;
        case platform::MB_YESNO: add("是", platform::IDYES); add("否", platform::IDNO); break;
        case platform::MB_YESNOCANCEL:
            add("是", platform::IDYES);
            add("否", platform::IDNO);
            add("取消", platform::IDCANCEL);
            break;
        default: add("确定", platform::IDOK); break;
    }
    // The second button becomes the default only if there is one, so a lone OK keeps its default
    // whatever the flag says.
    gtk_dialog_set_default_response(GTK_DIALOG(d), (req.flags & kDefButton2) && answers.size() > 1 ? 1 : 0);
    int r = gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    // GTK's own responses, such as the one for closing the dialog, are negative, so this range
    // check separates them from the buttons.
    if (r >= 0 && r < static_cast<int>(answers.size())) return answers[static_cast<std::size_t>(r)];
    // Closed without a button: the cancel answer where there is one.
    return (req.flags & 0xF) == platform::MB_OK ? platform::IDOK : ((req.flags & 0xF) == platform::MB_YESNO ? platform::IDNO : platform::IDCANCEL);
}

// A control's Native holds a NativeWindow for a form and a NativeWidget for other controls. The
// pointer is untyped, so each cast needs the control's kind checked first; WindowOf does this for
// forms.
class GtkPresenter : public TPresenter {
public:
    // A form gets a window here, either a new one or the one parked by HandleDestroyed. For any
    // other control ControlChanged makes the widget, provided its parent can hold one.
    void HandleCreated(TWinControl& c) override {
        auto* form = dynamic_cast<TForm*>(&c);
        if (!form) {
            ControlChanged(c);
            return;
        }
        if (auto it = parked_.find(form); it != parked_.end()) {
            // Made anew: the same GTK window serves the new handle, so what is embedded in it
            // (an engine view with its page) lives on untouched.
            NativeWindow* nw = it->second;
            parked_.erase(it);
            c.Native = nw;
            ApplyStyle(*nw);
            gtk_window_set_title(GTK_WINDOW(nw->window), c.Caption().c_str());
            ApplyParentWindow(*nw);
            ApplyBounds(*nw);
            ApplyVisible(*nw);
            // The window is usually realized already, so the realize handler will not run again
            // and the new handle has to be recorded here.
            RecordNativeWindow(*nw);
            return;
        }
        // This record is the data of the signal handlers below, so it must live until the window
        // is destroyed.
        auto* nw = new NativeWindow;
        nw->form = form;
        nw->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        nw->fixed = gtk_fixed_new();
        // A window of its own for the content: GTK gives a widget without one the input shape of
        // the window it draws in whenever it is realized, which would clear the form's own
        // (click-through) input shape as soon as the content is shown.
        gtk_widget_set_has_window(nw->fixed, TRUE);
        g_signal_connect_after(nw->fixed, "add", G_CALLBACK(OnContainerAdd), form);
        gtk_container_add(GTK_CONTAINER(nw->window), nw->fixed);
        // Keeps the theme from painting its own background, which would show through the
        // transparent parts of a layered form.
        gtk_widget_set_app_paintable(nw->window, TRUE);
        gtk_widget_add_events(nw->window, GDK_BUTTON_PRESS_MASK | GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK |
                                              GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
        g_signal_connect(nw->window, "draw", G_CALLBACK(DrawLayered), nw);
        // Other processes learn the form's X window; an overlay is one before it is mapped.
        g_signal_connect(nw->window, "realize", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                             // The GDK window first exists at this point, and it is not mapped
                             // yet. The earlier ApplyOverlay call from ApplyStyle finds no window
                             // on a new form.
                             ApplyOverlay(*static_cast<NativeWindow*>(d));
                             RecordNativeWindow(*static_cast<NativeWindow*>(d));
                         }),
                         nw);
        g_signal_connect(nw->window, "button-press-event", G_CALLBACK(OnButtonPress), nw);
        g_signal_connect(nw->window, "configure-event", G_CALLBACK(OnConfigure), nw);
        g_signal_connect(nw->window, "delete-event", G_CALLBACK(OnDelete), nw);
        g_signal_connect(nw->window, "focus-in-event", G_CALLBACK(OnFocusIn), nw);
        // On the window, so that the form sees a key before the focused widget does.
        g_signal_connect(nw->window, "key-press-event", G_CALLBACK(OnKey), nw);
        g_signal_connect(nw->window, "key-release-event", G_CALLBACK(OnKey), nw);
        // Set before the children are built, because ParentContainer finds the form's container
        // through Native.
        c.Native = nw;
        // Must come before anything that realizes the window: the visual with an alpha channel can
        // only be chosen until then.
        ApplyStyle(*nw);
        gtk_window_set_title(GTK_WINDOW(nw->window), c.Caption().c_str());
        ApplyBounds(*nw);
        gtk_widget_show(nw->fixed);
        // Children made before the handle get their widgets now.
        for (TControl* child : c.Controls()) Rebuild(*child);
        // This realizes the window if the form has a parent window, so it follows the style.
        // Showing comes last, when children and place are settled.
        ApplyParentWindow(*nw);
        ApplyVisible(*nw);
    }

    // Other controls are skipped here, as their widgets go with ControlRemoved or with the form's
    // window.
    void HandleDestroyed(TWinControl& c) override {
        if (!dynamic_cast<TForm*>(&c)) return;
        auto* nw = static_cast<NativeWindow*>(c.Native);
        if (!nw) return;
        // The window stays alive in parked_ under the form's address until HandleCreated picks it
        // up. Meanwhile Native is null, so notifications for the form do nothing.
        if (c.Recreating()) {
            c.Native = nullptr;
            parked_[&c] = nw;
            return;
        }
        // Child widgets die with the window; forget them in the model.
        ForgetWidgets(c);
        c.Native = nullptr;
        // The handlers use nw, and destroying the window can still emit signals, so the record is
        // deleted only afterwards.
        gtk_widget_destroy(nw->window);
        if (nw->foreignParent) g_object_unref(nw->foreignParent);
        delete nw;
    }

    // Copies the control's whole current state to its widget, whatever it was that changed. It can
    // be called repeatedly, and it creates the widget on the first call that finds a parent
    // container.
    void ControlChanged(TControl& c) override {
        if (auto* form = dynamic_cast<TForm*>(&c)) {
            auto* nw = static_cast<NativeWindow*>(form->Native);
            if (!nw) return;
            gtk_window_set_title(GTK_WINDOW(nw->window), c.Caption().c_str());
            // Not while the model takes over the window's own move (it would echo back).
            if (!nw->applying) ApplyBounds(*nw);
            FillWithForeign(nw->fixed, c.Width(), c.Height());
            // Only the content is made insensitive. The window itself still receives presses, and
            // OnButtonPress checks Enabled on its own.
            gtk_widget_set_sensitive(nw->fixed, c.Enabled());
            ApplyVisible(*nw);
            gtk_widget_queue_draw(nw->window);
            return;
        }
        // The application object is a control too, but has nothing to show.
        if (dynamic_cast<TApplication*>(&c)) return;
        GtkWidget* parent = ParentContainer(c);
        // No container yet. Rebuild calls again for the form's controls once its window exists.
        if (!parent) return;
        auto* w = static_cast<NativeWidget*>(c.Native);
        if (!w) w = MakeWidget(c, parent);
        // Covers both a new widget, which has no parent, and a control moved to another parent.
        // Removing a widget from a container drops the container's reference, so an extra one
        // keeps it alive in between.
        if (gtk_widget_get_parent(w->outer) != parent) {
            g_object_ref(w->outer);
            if (GtkWidget* old = gtk_widget_get_parent(w->outer)) gtk_container_remove(GTK_CONTAINER(old), w->outer);
            gtk_fixed_put(GTK_FIXED(parent), w->outer, c.Left(), c.Top());
            g_object_unref(w->outer);
        }
        gtk_fixed_move(GTK_FIXED(parent), w->outer, c.Left(), c.Top());
        gtk_widget_set_size_request(w->outer, std::max(0, c.Width()), std::max(0, c.Height()));
        if (w->container) FillWithForeign(w->container, c.Width(), c.Height());
        if (w->label) {
            // For a button, label and outer are the same widget, so the caption is set through the
            // button; a TLabel gets coloured markup.
            if (GTK_IS_BUTTON(w->outer)) {
                gtk_button_set_label(GTK_BUTTON(w->outer), c.Caption().c_str());
            } else {
                char color[16];
                std::snprintf(color, sizeof color, "#%02X%02X%02X", RedOf(c.FontColor()), GreenOf(c.FontColor()), BlueOf(c.FontColor()));
                // The caption is escaped on the way in, so "a<b" shows as typed instead of
                // breaking the markup. The string is allocated and must be freed.
                gchar* markup = g_markup_printf_escaped("<span foreground=\"%s\">%s</span>", color, c.Caption().c_str());
                gtk_label_set_markup(GTK_LABEL(w->label), markup);
                g_free(markup);
            }
        }
        if (auto* gauge = dynamic_cast<TGauge*>(&c)) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w->outer), gauge->Fraction());
        // This is also what first shows the widget, since MakeWidget leaves outer hidden.
        gtk_widget_set_visible(w->outer, c.Visible());
        gtk_widget_set_sensitive(w->outer, c.Enabled());
        gtk_widget_queue_draw(w->outer);
    }

    // Destroying outer takes the inner label with it, so only the record is left to delete. A
    // control that never got a widget has nothing to undo.
    void ControlRemoved(TControl& c) override {
        if (dynamic_cast<TForm*>(&c)) return;  // the window goes with the handle
        auto* w = static_cast<NativeWidget*>(c.Native);
        if (!w) return;
        c.Native = nullptr;
        gtk_widget_destroy(w->outer);
        delete w;
    }

    void StyleChanged(TWinControl& c) override {
        if (auto* nw = static_cast<NativeWindow*>(dynamic_cast<TForm*>(&c) ? c.Native : nullptr)) ApplyStyle(*nw);
    }

    // Scales the byte to GTK's 0 to 1 range: 255 is opaque and 51 gives 0.2.
    void OpacityChanged(TWinControl& c, std::uint8_t alpha) override {
        if (auto* nw = WindowOf(c)) gtk_widget_set_opacity(nw->window, alpha / 255.0);
    }

    void LayeredBitmapChanged(TWinControl& c, const TBitmap32& bitmap, std::uint8_t alpha) override {
        auto* nw = WindowOf(c);
        if (!nw) return;
        // Kept in the record because GTK calls DrawLayered later, as often as it needs the
        // content. The alpha set below applies to the whole window, on top of the alpha of the
        // pixels.
        nw->layeredContent = bitmap;
        gtk_widget_set_opacity(nw->window, alpha / 255.0);
        gtk_widget_queue_draw(nw->window);
    }

    // Places the form directly below another form, or raises it for HWND_TOP and HWND_TOPMOST. A
    // handle that leads to no form with a window leaves the order as it is.
    void ZOrderChanged(TWinControl& c, HWND above) override {
        auto* nw = WindowOf(c);
        if (!nw) return;
        GdkWindow* gw = gtk_widget_get_window(nw->window);
        // Before the window is realized there is nothing to stack.
        if (!gw) return;
        if (above == HWND_TOP || above == HWND_TOPMOST) {
            gdk_window_raise(gw);
            return;
        }
        // Staying above others is a matter of the style and is set by ApplyStyle, so there is no
        // restacking here.
        if (above == HWND_NOTOPMOST) return;
        TWinControl* target = TWinControl::FromHandle(above);
        NativeWindow* other = target ? WindowOf(*target) : nullptr;
        if (!other) return;
        GdkWindow* ow = gtk_widget_get_window(other->window);
        if (!ow || ow == gw) return;
        // An overlay is a direct child of the root window, while a managed window usually sits
        // inside a frame. X only restacks siblings, so the overlay needs the frame as its
        // reference.
        if (IsOverlay(*nw) && GDK_IS_X11_WINDOW(gw) && GDK_IS_X11_WINDOW(ow)) RestackOverlayBelow(gw, ow);
        else gdk_window_restack(gw, ow, FALSE);
    }

    // A layered window the pointer passes through is an overlay: the window manager neither
    // frames it (the frame would take the clicks the window lets through) nor stacks it, so it
    // stays where the ui layer puts it. Only before the window is mapped.
    static bool IsOverlay(const NativeWindow& nw) {
        std::uint32_t ex = nw.form->ExStyle();
        return (ex & WS_EX_LAYERED) && (ex & WS_EX_TRANSPARENT);
    }
    static void ApplyOverlay(NativeWindow& nw) {
        GdkWindow* gw = gtk_widget_get_window(nw.window);
        // A window manager looks at this flag when the window is mapped, so changing it later
        // would not hand the window over or take it back.
        if (gw && !gtk_widget_get_mapped(nw.window)) gdk_window_set_override_redirect(gw, IsOverlay(nw));
    }
    // The overlay goes directly below the other window as the screen stacks it: below the window
    // manager's frame around it where there is one.
    static void RestackOverlayBelow(GdkWindow* gw, GdkWindow* ow) {
        GdkDisplay* display = gdk_window_get_display(gw);
        Display* xd = GDK_DISPLAY_XDISPLAY(display);
        // The frame belongs to another process and can vanish between the calls. Outside the trap
        // such an X error would end the program.
        gdk_x11_display_error_trap_push(display);
        Window w = GDK_WINDOW_XID(ow);
        // Climbs until the parent is the root window: for a client inside a frame inside the root,
        // w ends as the frame. An unframed window is left as it is.
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(xd, w, &root, &parent, &children, &count)) break;
            // Xlib allocates the list of children even though only the parent is of interest.
            if (children) XFree(children);
            if (parent == 0 || parent == root) break;
            w = parent;
        }
        XWindowChanges changes{};
        changes.sibling = w;
        changes.stack_mode = Below;
        // X accepts a sibling only together with a stacking mode, so both bits are passed.
        XConfigureWindow(xd, GDK_WINDOW_XID(gw), CWSibling | CWStackMode, &changes);
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    // Does nothing when the focus has just come from the window system (see OnFocusIn), when the
    // form is hidden, or when its style says it must not be activated.
    void Activate(TWinControl& c) override {
        auto* nw = WindowOf(c);
        if (nw && !nw->focusing && c.Visible() && !(c.ExStyle() & WS_EX_NOACTIVATE)) gtk_window_present(GTK_WINDOW(nw->window));
    }

    // States other than minimised, maximised included, all deiconify, so a form can go straight
    // from minimised to maximised.
    void SetWindowState(TWinControl& c, TWindowState state) override {
        auto* nw = WindowOf(c);
        if (!nw) return;
        // Maximised bounds come from the model; only minimising is the window manager's.
        if (state == TWindowState::wsMinimized) gtk_window_iconify(GTK_WINDOW(nw->window));
        else gtk_window_deiconify(GTK_WINDOW(nw->window));
    }

    // Copies what the window shows into out. On failure it returns false and leaves out untouched.
    bool GrabPixels(TWinControl& c, TBitmap32& out) override {
        auto* nw = WindowOf(c);
        if (!nw) return false;
        GdkWindow* gw = gtk_widget_get_window(nw->window);
        if (!gw || !gtk_widget_get_visible(nw->window) || c.Width() <= 0 || c.Height() <= 0) return false;
        GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, c.Width(), c.Height());
        if (!pb) return false;
        int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
        int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
        const guchar* px = gdk_pixbuf_read_pixels(pb);
        // The size comes from the pixbuf, which is what the loops below index, and not from the
        // control.
        out.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows can be padded, hence the stride, and a pixel has 3 or 4 bytes, hence n.
                const guchar* p = px + static_cast<std::size_t>(y) * stride + x * n;
                // The result is forced opaque: the bytes 12, 34, 56 (hex) become 0xFF123456.
                out.SetPixel(x, y, 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
            }
        g_object_unref(pb);
        return true;
    }

    // Gives the widget that foreign content, such as an engine view, is put into, creating it if
    // needed. Buttons, labels and gauges have no container and give nullptr, as does a control
    // without a usable parent.
    void* ContainerWidget(TWinControl& c) override {
        if (auto* form = dynamic_cast<TForm*>(&c)) {
            form->HandleNeeded();
            auto* nw = static_cast<NativeWindow*>(form->Native);
            return nw ? nw->fixed : nullptr;
        }
        if (!c.Native) ControlChanged(c);
        auto* w = static_cast<NativeWidget*>(c.Native);
        return w ? w->container : nullptr;
    }

    // The point is not used: the menu opens at the pointer. New menu items are hidden until shown,
    // hence the show_all.
    void PopupMenu(TPopupMenu& menu, TPoint) override {
        GtkWidget* m = BuildMenu(menu.Items);
        gtk_widget_show_all(m);
        gtk_menu_popup_at_pointer(GTK_MENU(m), nullptr);
    }

    // Creates the status icon on the first call and updates it on later ones. The signals hold the
    // address of the TTrayIcon, so that object must stay alive until TrayRemoved.
    void TrayChanged(TTrayIcon& icon) override {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto* si = static_cast<GtkStatusIcon*>(icon.Native);
        if (!si) {
            si = gtk_status_icon_new();
            icon.Native = si;
            g_signal_connect(si, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer d) { static_cast<TTrayIcon*>(d)->Click(); }), &icon);
            g_signal_connect(si, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer d) {
                                 static_cast<TTrayIcon*>(d)->RightClick(GetCursorPos());
                             }),
                             &icon);
        }
        gtk_status_icon_set_tooltip_text(si, icon.Hint().c_str());
        // An empty image leaves the previous picture in place.
        if (!icon.Icon().Empty()) {
            if (GdkPixbuf* pb = PixbufOf(icon.Icon().Bitmap())) {
                gtk_status_icon_set_from_pixbuf(si, pb);
                // The status icon holds its own reference to the picture, so this one is given
                // back.
                g_object_unref(pb);
            }
        }
        gtk_status_icon_set_visible(si, icon.Visible());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    void TrayBalloon(TTrayIcon& icon, const std::string& title, const std::string& text, unsigned timeoutMs) override {
        // A desktop notification where a notification service runs; else the status icon's
        // tooltip carries the text (a status icon has no balloon of its own).
        if (NotificationServiceRunning()) {
            static const char* const kIcons[] = {nullptr, "dialog-information", "dialog-warning", "dialog-error"};
            // Types 1 to 3 index the names above; other values show no icon, so the index never
            // leaves the array.
            int type = icon.LastBalloon().type;
            NotifyNotification* n =
                notify_notification_new(title.c_str(), text.c_str(), type >= 1 && type <= 3 ? kIcons[type] : nullptr);
            // A timeout of 0 leaves the service's default. The cap matters because the parameter
            // is signed: 0xFFFFFFFF would otherwise turn into -1.
            if (timeoutMs > 0) notify_notification_set_timeout(n, static_cast<gint>(std::min<unsigned>(timeoutMs, G_MAXINT)));
            bool shown = notify_notification_show(n, nullptr);
            g_object_unref(n);
            // If showing failed, the text still reaches the user through the tooltip below, which
            // stays until TrayChanged sets the hint again.
            if (shown) return;
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (auto* si = static_cast<GtkStatusIcon*>(icon.Native)) gtk_status_icon_set_tooltip_text(si, (title + "\n" + text).c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    // Connects to the notification library on first use. The server query is the real test, as
    // initialising can succeed with no service answering.
    static bool NotificationServiceRunning() {
        if (!notify_is_initted() && !notify_init(g_get_prgname() ? g_get_prgname() : "Deskshell")) return false;
        return notify_get_server_info(nullptr, nullptr, nullptr, nullptr);
    }

    // Releases the reference from gtk_status_icon_new. Clearing Native makes a later TrayChanged
    // create a new icon.
    void TrayRemoved(TTrayIcon& icon) override {
        if (icon.Native) g_object_unref(G_OBJECT(icon.Native));
        icon.Native = nullptr;
    }

    // The fixed rectangle is the answer when no monitor can be found, so callers get a usable size
    // either way.
    TRect ScreenRect() override {
        GdkRectangle r{0, 0, 1280, 1024};
        if (GdkMonitor* m = PrimaryMonitor()) gdk_monitor_get_geometry(m, &r);
        return TRect::Bounds(r.x, r.y, r.width, r.height);
    }

    // Unlike ScreenRect, this leaves out the space that panels and docks reserve.
    TRect WorkArea() override {
        GdkRectangle r{0, 0, 1280, 1024};
        if (GdkMonitor* m = PrimaryMonitor()) gdk_monitor_get_workarea(m, &r);
        return TRect::Bounds(r.x, r.y, r.width, r.height);
    }

    TPoint CursorPos() override {
        int x = 0, y = 0;
        if (GdkDevice* d = Pointer()) gdk_device_get_position(d, nullptr, &x, &y);
        return {x, y};
    }

    void BeginMoveDrag(TWinControl& c, TPoint at, bool byMouse) override {
        if (auto* nw = WindowOf(c))
            gtk_window_begin_move_drag(GTK_WINDOW(nw->window), byMouse ? 1 : 0, at.X, at.Y, gtk_get_current_event_time());
    }

    // The edge is a hit-test code such as HTLEFT. Codes that name no border, HTCAPTION for
    // example, start nothing.
    void BeginSizeDrag(TWinControl& c, int edge, TPoint at, bool byMouse) override {
        GdkWindowEdge e;
        if (auto* nw = WindowOf(c); nw && EdgeOfHit(edge, e))
            gtk_window_begin_resize_drag(GTK_WINDOW(nw->window), e, byMouse ? 1 : 0, at.X, at.Y, gtk_get_current_event_time());
    }

    void ModalChanged(TWinControl& modal, TWinControl* owner, bool running) override {
        auto* nw = WindowOf(modal);
        if (!nw) return;
        NativeWindow* ow = owner ? WindowOf(*owner) : nullptr;
        // The tie to the owner keeps the modal window above it. When the modal run ends, or the
        // owner has no window, the tie is removed.
        gtk_window_set_transient_for(GTK_WINDOW(nw->window), running && ow ? GTK_WINDOW(ow->window) : nullptr);
        gtk_window_set_modal(GTK_WINDOW(nw->window), running);
    }

    void SetUrgent(TWinControl& c, bool urgent) override {
        if (auto* nw = WindowOf(c)) gtk_window_set_urgency_hint(GTK_WINDOW(nw->window), urgent);
    }

    bool Composited() override {
        GdkScreen* s = gdk_screen_get_default();
        return s && gdk_screen_is_composited(s);
    }

    // The primary mark uses PrimaryMonitor, which falls back to the first monitor, so a nonempty
    // list has a primary even where the desktop names none.
    std::vector<TMonitor> Monitors() override {
        std::vector<TMonitor> out;
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return out;
        GdkMonitor* primary = PrimaryMonitor();
        for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
            GdkMonitor* m = gdk_display_get_monitor(d, i);
            GdkRectangle g, w;
            gdk_monitor_get_geometry(m, &g);
            gdk_monitor_get_workarea(m, &w);
            out.push_back({i, TRect::Bounds(g.x, g.y, g.width, g.height), TRect::Bounds(w.x, w.y, w.width, w.height), m == primary});
        }
        return out;
    }

    std::vector<std::string> FileDialog(const TFileDialogOptions& options) override {
        return gtkui::RunFileChooser(options);
    }

    // Asks the pointer device for its present state rather than relying on the last event handled.
    // Without a pointer the button counts as up.
    bool LeftButtonDown() override {
        GdkDevice* d = Pointer();
        if (!d) return false;
        GdkModifierType mask{};
        gdk_device_get_state(d, gdk_get_default_root_window(), nullptr, &mask);
        return (mask & GDK_BUTTON1_MASK) != 0;
    }

private:
    // Windows of forms between the old handle and the new one.
    std::map<TWinControl*, NativeWindow*> parked_;

    // Gives nullptr for a control that is not a form and for a form without a window, including
    // one that is parked. Callers must check for it.
    static NativeWindow* WindowOf(TWinControl& c) {
        return dynamic_cast<TForm*>(&c) ? static_cast<NativeWindow*>(c.Native) : nullptr;
    }

    static GdkMonitor* PrimaryMonitor() {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return nullptr;
        GdkMonitor* m = gdk_display_get_primary_monitor(d);
        return m ? m : gdk_display_get_monitor(d, 0);
    }

    static GdkDevice* Pointer() {
        GdkDisplay* d = gdk_display_get_default();
        GdkSeat* s = d ? gdk_display_get_default_seat(d) : nullptr;
        return s ? gdk_seat_get_pointer(s) : nullptr;
    }

    // Converts premultiplied ARGB pixels into the plain RGBA that GdkPixbuf expects. The caller
    // owns the result; an empty bitmap gives nullptr.
    static GdkPixbuf* PixbufOf(const TBitmap32& b) {
        if (b.Empty()) return nullptr;
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, b.Width(), b.Height());
        int stride = gdk_pixbuf_get_rowstride(pb);
        guchar* px = gdk_pixbuf_get_pixels(pb);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                std::uint32_t v = b.Pixel(x, y);
                std::uint32_t a = v >> 24;
                // Divides the alpha out again, rounding to nearest: a channel of 64 at alpha 128
                // gives (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 instead of dividing by zero,
                // and a channel larger than its alpha is capped at 255.
                auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
                guchar* p = px + static_cast<std::size_t>(y) * stride + x * 4;
                p[0] = static_cast<guchar>(un((v >> 16) & 0xFF));
                p[1] = static_cast<guchar>(un((v >> 8) & 0xFF));
                p[2] = static_cast<guchar>(un(v & 0xFF));
                p[3] = static_cast<guchar>(a);
            }
        return pb;
    }

    // Translates the form's style bits into window hints. It runs for a new window, for a parked
    // one taken up again and after each style change, so it must work both before and after
    // realizing.
    void ApplyStyle(NativeWindow& nw) {
        TForm& f = *nw.form;
        std::uint32_t st = f.Style(), ex = f.ExStyle();
        GtkWindow* win = GTK_WINDOW(nw.window);
        // WS_CAPTION consists of two bits, and one of them alone is just a border, so the
        // comparison is with the full value.
        gtk_window_set_decorated(win, (st & WS_CAPTION) == WS_CAPTION);
        gtk_window_set_resizable(win, TRUE);
        gtk_window_set_keep_above(win, (ex & WS_EX_TOPMOST) != 0);
        // WS_EX_APPWINDOW wins over WS_EX_TOOLWINDOW: a window with both stays in the taskbar.
        gtk_window_set_skip_taskbar_hint(win, (ex & WS_EX_TOOLWINDOW) != 0 && !(ex & WS_EX_APPWINDOW));
        gtk_window_set_accept_focus(win, (ex & WS_EX_NOACTIVATE) == 0);
        bool layered = (ex & WS_EX_LAYERED) != 0;
        if (layered != nw.layered) {
            nw.layered = layered;
            // An X window's visual is fixed when it is created, so the one with alpha can only be
            // chosen before realizing. Without such a visual the default stays.
            if (layered && !gtk_widget_get_realized(nw.window)) {
                GdkScreen* screen = gtk_widget_get_screen(nw.window);
                if (GdkVisual* v = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(nw.window, v);
            }
        }
        if (ex & WS_EX_LAYERED) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
        // The shape and the overlay flag depend on the same two style bits, so both are brought up
        // to date together.
        ApplyInputShape(nw);
        ApplyOverlay(nw);
    }

    // The window table learns which X window shows the form's handle.
    static void RecordNativeWindow(NativeWindow& nw) {
        // Skipped while there is no X window or no handle. The realize handler calls again once
        // the window exists.
        GdkWindow* gw = gtk_widget_get_window(nw.window);
        if (gw && GDK_IS_X11_WINDOW(gw) && nw.form->HandleAllocated())
            platform::SetWindowNativeId(nw.form->HandleIfAllocated(), static_cast<std::uint32_t>(gdk_x11_window_get_xid(gw)));
    }

    // A form inside another window (also of another process): its X window becomes a child of
    // that window's X window, at the form's bounds; without one it is a window of its own again.
    static void ApplyParentWindow(NativeWindow& nw) {
        HWND parent = nw.form->ParentWindow();
        std::uint32_t xid = parent ? platform::GetWindowNativeId(parent) : 0;
        // The ordinary case of a top-level form that was not embedded before: the window is
        // neither realized early nor reparented.
        if (!xid && !nw.foreignParent) return;
        // Reparenting needs an existing X window, so it is made now even if the form is still
        // hidden.
        gtk_widget_realize(nw.window);
        GdkWindow* gw = gtk_widget_get_window(nw.window);
        if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
        if (nw.foreignParent) {
            g_object_unref(nw.foreignParent);
            nw.foreignParent = nullptr;
        }
        // The result is a reference held by the record and released on the next change or in
        // HandleDestroyed. It is nullptr if that X window no longer exists, and the form then goes
        // to the root window.
        if (xid) nw.foreignParent = gdk_x11_window_foreign_new_for_display(gdk_window_get_display(gw), xid);
        gdk_window_reparent(gw, nw.foreignParent ? nw.foreignParent : gdk_get_default_root_window(), nw.form->Left(),
                            nw.form->Top());
    }

    // A layered, transparent window lets the pointer through: its input shape is empty. The shape
    // is kept by the widget: GTK sets the window's input shape from it whenever it realizes the
    // window, and would otherwise clear one set on the window directly.
    static void ApplyInputShape(NativeWindow& nw) {
        std::uint32_t ex = nw.form->ExStyle();
        if ((ex & WS_EX_LAYERED) && (ex & WS_EX_TRANSPARENT)) {
            cairo_region_t* none = cairo_region_create();
            gtk_widget_input_shape_combine_region(nw.window, none);
            cairo_region_destroy(none);
        } else {
            // A null region removes the shape, so the whole window takes the pointer again.
            gtk_widget_input_shape_combine_region(nw.window, nullptr);
        }
    }

    // Puts the model's bounds on the window. The applying flag makes OnConfigure ignore configure
    // events raised during these calls.
    void ApplyBounds(NativeWindow& nw) {
        TForm& f = *nw.form;
        nw.applying = true;
        gtk_window_move(GTK_WINDOW(nw.window), f.Left(), f.Top());
        // GTK accepts only positive sizes for a resize, so an empty form is moved but keeps its
        // last window size.
        if (f.Width() > 0 && f.Height() > 0) {
            // Clears any earlier size request, which would act as a minimum and stop the window
            // from shrinking.
            gtk_widget_set_size_request(nw.window, -1, -1);
            gtk_window_resize(GTK_WINDOW(nw.window), f.Width(), f.Height());
        }
        nw.applying = false;
    }

    void ApplyVisible(NativeWindow& nw) {
        TForm& f = *nw.form;
        // A window of size 0 (parked) has nothing to show.
        bool show = f.Visible() && f.Width() > 0 && f.Height() > 0;
        if (show && !gtk_widget_get_visible(nw.window)) {
            gtk_widget_show(nw.window);
            // The bounds are applied again because a window manager may pick its own place when a
            // window is mapped.
            ApplyBounds(nw);
        } else if (!show && gtk_widget_get_visible(nw.window)) {
            gtk_widget_hide(nw.window);
        }
    }

    // Finds the GTK container that the control's widget belongs in; nullptr means it cannot have a
    // widget for now.
    GtkWidget* ParentContainer(TControl& c) {
        TWinControl* p = c.Parent();
        if (!p) return nullptr;
        if (auto* form = dynamic_cast<TForm*>(p)) {
            auto* nw = static_cast<NativeWindow*>(form->Native);
            return nw ? nw->fixed : nullptr;
        }
        // Without a form that has a window at the top there is nowhere to attach, so no widgets
        // are made for the branch.
        if (!TopForm(*p) || !TopForm(*p)->Native) return nullptr;
        // ControlChanged calls back into this function for the parent's own parent, so missing
        // ancestors are built from the form downwards.
        if (!p->Native) ControlChanged(*p);
        auto* w = static_cast<NativeWidget*>(p->Native);
        return w ? w->container : nullptr;
    }

    // Picks the GTK widget by the control's class and stores the record in Native. Placing, sizing
    // and showing it is left to ControlChanged, which calls this.
    NativeWidget* MakeWidget(TControl& c, GtkWidget*) {
        auto* w = new NativeWidget;
        if (dynamic_cast<TSpeedButton*>(&c)) {
            w->outer = gtk_button_new_with_label(c.Caption().c_str());
            if (static_cast<TSpeedButton&>(c).Flat) gtk_button_set_relief(GTK_BUTTON(w->outer), GTK_RELIEF_NONE);
            // Pointing label at the button itself is how ControlChanged knows that there is a
            // caption to update.
            w->label = w->outer;
            g_signal_connect(w->outer, "clicked", G_CALLBACK(OnButtonClicked), &c);
        } else if (dynamic_cast<TGauge*>(&c)) {
            w->outer = gtk_progress_bar_new();
        } else if (dynamic_cast<TLabel*>(&c)) {
            // A GtkLabel has no window of its own and receives no presses, so an invisible event
            // box around it catches them.
            w->outer = gtk_event_box_new();
            gtk_event_box_set_visible_window(GTK_EVENT_BOX(w->outer), FALSE);
            w->label = gtk_label_new(nullptr);
            gtk_label_set_xalign(GTK_LABEL(w->label), 0);
            gtk_container_add(GTK_CONTAINER(w->outer), w->label);
            gtk_widget_show(w->label);
            g_signal_connect(w->outer, "button-press-event", G_CALLBACK(OnLabelPress), &c);
        } else {
            // Panels and hosts: a container that paints its colour under its children.
            w->outer = gtk_fixed_new();
            w->container = w->outer;
            gtk_widget_set_has_window(w->outer, TRUE);
            gtk_widget_set_app_paintable(w->outer, TRUE);
            g_signal_connect(w->outer, "draw", G_CALLBACK(DrawBackground), &c);
            g_signal_connect_after(w->container, "add", G_CALLBACK(OnContainerAdd), &c);
        }
        // FillWithForeign and OnKey only test whether this mark is present. Without it the widget
        // would be stretched over its parent as if it were foreign.
        g_object_set_data(G_OBJECT(w->outer), kOwnWidget, &c);
        c.Native = w;
        return w;
    }

    // Works from parent to child, because a child's widget needs its parent's container. Clearing
    // Native first makes ControlChanged create a new widget.
    void Rebuild(TControl& c) {
        c.Native = nullptr;
        ControlChanged(c);
        if (auto* wc = dynamic_cast<TWinControl*>(&c))
            for (TControl* child : wc->Controls()) Rebuild(*child);
    }

    // Frees only the records and clears the pointers, at every depth. The GTK widgets themselves
    // go when HandleDestroyed destroys the window right after.
    void ForgetWidgets(TWinControl& c) {
        for (TControl* child : c.Controls()) {
            delete static_cast<NativeWidget*>(child->Native);
            child->Native = nullptr;
            if (auto* wc = dynamic_cast<TWinControl*>(child)) ForgetWidgets(*wc);
        }
    }

    // Builds the GTK menu recursively from the visible items. The handlers keep plain pointers to
    // the items, so these must outlive the menu.
    GtkWidget* BuildMenu(const TMenuItem& items) {
        GtkWidget* m = gtk_menu_new();
        for (const auto& it : items.Items()) {
            if (!it->Visible) continue;
            GtkWidget* mi = it->IsLine() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_mnemonic(MnemonicOf(it->Caption).c_str());
            gtk_widget_set_sensitive(mi, it->Enabled);
            // An item with a submenu only opens it and gets no click handler, nor does a separator
            // line.
            if (it->Count() > 0) gtk_menu_item_set_submenu(GTK_MENU_ITEM(mi), BuildMenu(*it));
            else if (!it->IsLine())
                g_signal_connect(mi, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) { static_cast<TMenuItem*>(d)->Click(); }), it.get());
            gtk_menu_shell_append(GTK_MENU_SHELL(m), mi);
        }
        return m;
    }

    // Changes the mnemonic mark from '&' to GTK's '_': "&Open" becomes "_Open".
    static std::string MnemonicOf(const std::string& caption) {
        std::string out;
        for (char ch : caption) out += ch == '&' ? '_' : ch;
        return out;
    }
};

}  // namespace

GtkWindow* gtkui::GtkWindowOfHandle(HWND hwnd) {
    TForm* f = TForm::FromHandle(hwnd);
    auto* nw = f ? static_cast<NativeWindow*>(f->Native) : nullptr;
    return nw ? GTK_WINDOW(nw->window) : nullptr;
}

TPresenter* CreateGtkPresenter() {
    // Unlike gtk_init, this reports a missing display instead of ending the program. The caller
    // then gets nullptr, and message boxes are not redirected.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    platform::SetMessageBoxSink(MessageBoxViaDialog);
    return new GtkPresenter();
}

}  // namespace ui
