// The bare comparison of the start-up benchmark: one undecorated window of 640 x 480 with a
// WebKitGTK view loading the address given, "loaded" on standard output once the load finished;
// it runs until it is ended. Drawing without the GPU, as the product's views draw.
#include <unistd.h>

#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc < 2 || !gtk_init_check(&argc, &argv)) return 2;
    WebKitWebContext* context = webkit_web_context_get_default();
    if (geteuid() == 0) webkit_web_context_set_sandbox_enabled(context, FALSE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
        if (e != WEBKIT_LOAD_FINISHED) return;
        std::printf("loaded\n");
        std::fflush(stdout);
    }), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
