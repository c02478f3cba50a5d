/*
 * Checks where the text of a tray icon's balloon ends up: in the tooltip while no program owns the
 * notification name, and at the notification service once one runs. The fixture starts a private
 * session bus, points the process at it through the environment and only then initialises the
 * presenter. The test starts dunst on that bus and finds the second balloon in the file that takes
 * its output.
 */
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "integration/ui/DesktopPrograms.h"
#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/TrayIcon.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using windows_test::PumpUntil;
namespace fs = std::filesystem;

namespace {

// A file that does not exist yet reads as an empty string, so polling may begin before the program
// has written.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether a program owns the notification service's name on the session bus.
bool ServiceOnBus() {
    // The question goes to the bus daemon itself, so asking does not start a service. No
    // connection, or no answer within 2000 ms, counts as no.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean has = FALSE;
    if (r) {
        g_variant_get(r, "(b)", &has);
        g_variant_unref(r);
    }
    // The session connection is shared within the process; this gives back only the reference
    // taken above.
    g_object_unref(bus);
    return has;
}

// A session bus of the test's own, so that the desktop's notification service (if any) is not it.
class Balloon : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
        // The process id keeps runs that happen at the same time in separate directories.
        dir = fs::temp_directory_path() / ("balloon-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string address = "unix:path=" + (dir / "bus").string();
        // No service directories: nothing is started on demand, a service runs only when the test
        // starts it.
        std::ofstream(dir / "bus.conf") << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>)" << address << R"(</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>)";
        // With --nofork the daemon stays the very child that was spawned, so Stop signals the
        // right process.
        ASSERT_TRUE(bus.Start({"dbus-daemon", "--nofork", "--config-file=" + (dir / "bus.conf").string()}));
        // Start returns once the process is spawned; the socket file shows that the daemon has got
        // as far as listening.
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(dir / "bus"); }, 5000)) << "no session bus";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // Comes after the address is set, so that a session connection opened from here on goes to
        // the private bus.
        ASSERT_TRUE(InitPresenter());
    }
    // Runs after a skipped or failed SetUp too: Stop does nothing without a program, and
    // remove_all reports through ec instead of throwing.
    void TearDown() override {
        ResetApplicationForTests();
        notifications.Stop();
        bus.Stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    desktop_test::TProgram bus, notifications;
};

}  // namespace

TEST_F(Balloon, ReachesTheNotificationServiceWhereOneRunsAndTheTooltipOtherwise) {
    TTrayIcon icon(&Application());
    icon.SetHint("报税");
    icon.SetVisible(true);

    // No service yet: the tooltip carries the balloon.
    icon.ShowBalloonHint("没有服务", "提示文字", 1, 3000);
    // GTK 3 marks GtkStatusIcon as deprecated; the pair of macros silences the warning for this
    // one call.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gchar* tip = gtk_status_icon_get_tooltip_text(static_cast<GtkStatusIcon*>(icon.Native));
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_STREQ(tip, "没有服务\n提示文字");
    // GTK hands out a copy of the tooltip, which the caller frees.
    g_free(tip);

    // dunst inherits this process's environment and with it the private bus address.
    ASSERT_TRUE(notifications.Start({"dunst", "-print"}, (dir / "shown.txt").string()));
    ASSERT_TRUE(PumpUntil(ServiceOnBus, 10000)) << "the notification service did not start";
    icon.ShowBalloonHint("已最小化到托盘", "继续为您服务", 1, 3000);
    // The file is read afresh each round, as dunst writes it in its own time.
    EXPECT_TRUE(PumpUntil([&] { return ReadAll(dir / "shown.txt").find("继续为您服务") != std::string::npos; }, 5000))
        << ReadAll(dir / "shown.txt");
    EXPECT_NE(ReadAll(dir / "shown.txt").find("已最小化到托盘"), std::string::npos);
    // The model has both.
    EXPECT_EQ(icon.BalloonCount(), 2);
    EXPECT_EQ(icon.LastBalloon().title, "已最小化到托盘");
}
