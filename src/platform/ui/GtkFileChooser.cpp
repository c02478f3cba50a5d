/*
 * Shows a modal GTK file chooser and answers the chosen paths, or an empty list when the user
 * cancels. The options are applied before the dialog runs: mode, filters, then the proposed name.
 * The dialog is destroyed before the paths are returned.
 */
#include "platform/ui/GtkFileChooser.h"

#include <gtk/gtk.h>

#include "platform/ui/GtkNative.h"

namespace ui::gtkui {

namespace {

// Opening several files is a plain open here; RunFileChooser switches on multiple selection
// separately.
GtkFileChooserAction ActionOf(TFileDialogMode mode) {
    switch (mode) {
        case TFileDialogMode::fdOpenFolder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        case TFileDialogMode::fdSave: return GTK_FILE_CHOOSER_ACTION_SAVE;
        default: return GTK_FILE_CHOOSER_ACTION_OPEN;
    }
}

// Windows filters ignore letter case; a GTK pattern does not, so each letter matches both cases.
std::string CaselessPattern(const std::string& pattern) {
    std::string out;
    for (char ch : pattern) {
        // Only ASCII letters are expanded, so "*.Jpg" becomes "*.[jJ][pP][gG]" and other bytes,
        // such as those of UTF-8 text, pass unchanged.
        if (g_ascii_isalpha(ch)) {
            out += '[';
            out += g_ascii_tolower(ch);
            out += g_ascii_toupper(ch);
            out += ']';
        } else {
            out += ch;
        }
    }
    return out;
}

void AddFilters(GtkFileChooser* chooser, const std::vector<std::string>& filters) {
    for (const TFileFilter& f : ParseFileFilters(filters)) {
        GtkFileFilter* gf = gtk_file_filter_new();
        gtk_file_filter_set_name(gf, f.Name.c_str());
        for (const auto& p : f.Patterns) gtk_file_filter_add_pattern(gf, CaselessPattern(p).c_str());
        for (const auto& m : f.MimeTypes) gtk_file_filter_add_mime_type(gf, m.c_str());
        gtk_file_chooser_add_filter(chooser, gf);  // takes the floating reference
    }
}

// The proposed name: a folder part opens the chooser there, the rest is the name.
void ProposeName(GtkFileChooser* chooser, const TFileDialogOptions& o) {
    if (o.DefaultName.empty()) return;
    std::string folder, name = o.DefaultName;
    if (auto slash = name.rfind('/'); slash != std::string::npos) {
        // "/tmp/a.txt" splits into "/tmp" and "a.txt". For "/a.txt" the part before the slash is
        // empty, so the root is named explicitly.
        folder = slash == 0 ? "/" : name.substr(0, slash);
        name = name.substr(slash + 1);
    }
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // A proposal such as "/tmp/" only chooses the folder.
    if (name.empty()) return;
    // GTK accepts a typed name only when saving. When opening, an existing file is selected by its
    // full path, so a bare name without a folder is not used.
    if (o.Mode == TFileDialogMode::fdSave) {
        gtk_file_chooser_set_current_name(chooser, name.c_str());
    } else if (!folder.empty()) {
        gtk_file_chooser_select_filename(chooser, o.DefaultName.c_str());
    }
}

}  // namespace

std::vector<std::string> RunFileChooser(const TFileDialogOptions& o) {
    GtkFileChooserAction action = ActionOf(o.Mode);
    const char* accept = o.Mode == TFileDialogMode::fdSave ? "保存(_S)" : "打开(_O)";
    GtkWidget* d = gtk_file_chooser_dialog_new(o.Title.c_str(), GtkWindowOfHandle(o.Owner), action, "取消(_C)",
                                               GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(d);
    gtk_window_set_modal(GTK_WINDOW(d), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, o.Mode == TFileDialogMode::fdOpenMultiple);
    // Saving over a file asks first, as the classic save dialog does with its overwrite prompt.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, o.Mode == TFileDialogMode::fdSave && o.OverwritePrompt);
    // File filters have no use when picking a folder.
    if (o.Mode != TFileDialogMode::fdOpenFolder) AddFilters(chooser, o.Filters);
    ProposeName(chooser, o);

    std::vector<std::string> chosen;
    // Any other response, including closing the window, leaves the list empty.
    if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
        // The caller owns both the list and its strings: each string is copied and then freed, and
        // the list nodes go afterwards.
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* it = files; it; it = it->next) {
            chosen.emplace_back(static_cast<char*>(it->data));
            g_free(it->data);
        }
        g_slist_free(files);
    }
    // GTK itself holds a reference to a top-level window, so it stays until destroyed explicitly.
    gtk_widget_destroy(d);
    return chosen;
}

}  // namespace ui::gtkui
