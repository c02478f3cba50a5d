#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ui/Application.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"

using namespace ui;
namespace fs = std::filesystem;

namespace {

GtkWidget* ShownChooser() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data))) found = GTK_WIDGET(it->data);
    g_list_free(all);
    return found;
}

// Plays the user: once the chooser is up, `act` looks at it and answers with a response, or with
// 0 to be asked again a little later (the chooser loads its folder in the background).
struct User {
    std::function<int(GtkWidget* dialog)> act;
    bool answered = false;
    int ticks = 0;
    static gboolean Tick(gpointer data) {
        auto* u = static_cast<User*>(data);
        GtkWidget* d = ShownChooser();
        // A response while the chooser still sets itself up can get lost: give it a moment.
        if (!d || ++u->ticks < 4) return G_SOURCE_CONTINUE;
        int response = u->act(d);
        if (response == 0) return G_SOURCE_CONTINUE;
        u->answered = true;
        gtk_dialog_response(GTK_DIALOG(d), response);
        return G_SOURCE_REMOVE;
    }
};

std::vector<std::string> RunWithUser(const TFileDialogOptions& o, User& user) {
    guint id = g_timeout_add(50, &User::Tick, &user);
    auto chosen = RunFileDialog(o);
    if (!user.answered) g_source_remove(id);
    return chosen;
}

class FileChooser : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE(InitPresenter());
        dir = fs::temp_directory_path() / ("chooser-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* name : {"a.TXT", "b.txt", "c.pdf"}) std::ofstream(dir / name) << name;
    }
    void TearDown() override {
        ResetApplicationForTests();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

std::vector<std::string> Paths(std::initializer_list<fs::path> paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.string());
    return out;
}

}  // namespace

TEST_F(FileChooser, RealChooserTakesModeTitleFiltersNameAndOwner) {
    auto* owner = Application().CreateForm<TForm>();
    owner->SetBounds(100, 100, 300, 200);
    owner->Show();

    TFileDialogOptions o;
    o.Mode = TFileDialogMode::fdSave;
    o.Title = "保存报表";
    o.DefaultName = (dir / "报表.pdf").string();
    o.Filters = {"Text|*.txt|PDF|*.pdf", "application/pdf"};
    o.Owner = owner->Handle();
    GtkWindow* transientFor = nullptr;
    std::string title, name;
    int filters = 0;
    GtkFileChooserAction action{};
    User user{[&](GtkWidget* d) {
        auto* fc = GTK_FILE_CHOOSER(d);
        title = gtk_window_get_title(GTK_WINDOW(d));
        transientFor = gtk_window_get_transient_for(GTK_WINDOW(d));
        action = gtk_file_chooser_get_action(fc);
        GSList* fl = gtk_file_chooser_list_filters(fc);
        filters = static_cast<int>(g_slist_length(fl));
        g_slist_free(fl);
        gchar* n = gtk_file_chooser_get_current_name(fc);
        name = n ? n : "";
        g_free(n);
        return int(GTK_RESPONSE_ACCEPT);
    }};
    auto chosen = RunWithUser(o, user);
    EXPECT_EQ(title, "保存报表");
    EXPECT_EQ(action, GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_EQ(filters, 3);
    EXPECT_EQ(name, "报表.pdf");
    EXPECT_NE(transientFor, nullptr);
    EXPECT_EQ(chosen, Paths({dir / "报表.pdf"}));
}

TEST_F(FileChooser, ChosenFilesComeBackAndCancelGivesNothing) {
    struct Case {
        TFileDialogMode mode;
        std::vector<std::string> select;  // what the user picks
        int response;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {TFileDialogMode::fdOpen, Paths({dir / "b.txt"}), GTK_RESPONSE_ACCEPT, Paths({dir / "b.txt"})},
        // All that the filter shows: both text files whatever their letter case, not the PDF.
        {TFileDialogMode::fdOpenMultiple, {"*"}, GTK_RESPONSE_ACCEPT, Paths({dir / "a.TXT", dir / "b.txt"})},
        {TFileDialogMode::fdOpenFolder, Paths({dir.parent_path()}), GTK_RESPONSE_ACCEPT, Paths({dir.parent_path()})},
        {TFileDialogMode::fdOpen, Paths({dir / "b.txt"}), GTK_RESPONSE_CANCEL, {}},
        {TFileDialogMode::fdSave, {}, GTK_RESPONSE_DELETE_EVENT, {}},
    };
    for (const auto& c : cases) {
        TFileDialogOptions o;
        o.Mode = c.mode;
        // The filter lets the upper-case name through too, as Windows filters do.
        o.Filters = {"Text|*.txt"};
        o.DefaultName = dir.string() + "/";  // opens there
        // Picks one path per tick and answers on a later one, once the chooser shows the picks
        // (a pick made while the chooser still loads its folder replaces the one before).
        std::size_t picked = 0;
        int settle = 5;
        User user{[&](GtkWidget* d) {
            auto* fc = GTK_FILE_CHOOSER(d);
            if (picked < c.select.size()) {
                const std::string& path = c.select[picked++];
                if (c.mode == TFileDialogMode::fdOpenFolder) gtk_file_chooser_set_current_folder(fc, path.c_str());
                else if (path == "*") gtk_file_chooser_select_all(fc);
                else gtk_file_chooser_select_filename(fc, path.c_str());
                return 0;
            }
            if (--settle > 0) return 0;
            if (c.response != GTK_RESPONSE_ACCEPT) return c.response;
            GSList* now = gtk_file_chooser_get_filenames(fc);
            std::size_t n = g_slist_length(now);
            g_slist_free_full(now, g_free);
            return n == c.expected.size() ? c.response : 0;
        }};
        EXPECT_EQ(RunWithUser(o, user), c.expected) << int(c.mode) << " " << c.response;
    }
}
