/* The reference of the start-up benchmark: a bare GTK window holding one
 * WebKit view that loads the page given as its only argument.
 *
 * Given GSK_RENDERER=cairo, it paints its pages in memory as Vantrel does in
 * a window drawn with cairo, so that the benchmarks compare the same pair of
 * renderers; otherwise it keeps WebKit's own compositing. */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdlib.h>
#include <string.h>

static char* page;

static void activate(GtkApplication* application, gpointer data)
{
    (void)data;
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
    GtkWidget* view = webkit_web_view_new();
    const char* renderer = getenv("GSK_RENDERER");
    if (renderer && strcmp(renderer, "cairo") == 0) {
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    page = argv[1];
    GtkApplication* application = gtk_application_new("studio.quilm.VantrelBareWebView", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), NULL);
    char* arguments[] = { argv[0], NULL };
    int status = g_application_run(G_APPLICATION(application), 1, arguments);
    g_object_unref(application);
    return status;
}
