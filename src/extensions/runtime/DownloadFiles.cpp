#include "extensions/runtime/DownloadFiles.h"

#include "platform/PathContainment.h"
#include "web/WebDownloads.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>

namespace vantrel {

// The plain icon of a file or site that has none of its own (a grey sheet
// with a folded corner), as PNG; defined with the favicon pages.
std::string defaultIconPNG(int size, bool sheet);

namespace {

// A PNG of `size` × `size` drawn from an image file, or none.
std::optional<std::string> pngOfFile(const std::string& path, int size)
{
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, FALSE, &error);
    if (!pixbuf) {
        g_clear_error(&error);
        return std::nullopt;
    }
    gchar* buffer = nullptr;
    gsize length = 0;
    bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string png(buffer, length);
    g_free(buffer);
    return png;
}

}

namespace downloadFiles {

bool regularFileThere(const std::string& path)
{
    return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

// A name an extension gives its file: relative, inside the downloads
// folder, of ordinary components.
bool isSafeRelativeName(const std::string& name)
{
    if (name.empty() || name.size() > 4096 || name.front() == '/' || name.back() == '/')
        return false;
    if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr))
        return false;
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ':'; }))
        return false;
    auto parts = containedComponents(name, PathContainment { PathContainment::Spelling::strict, PathContainment::ParentSteps::refused, {} });
    if (!parts)
        return false;
    return std::none_of(parts->begin(), parts->end(), [](const std::string& part) {
        return part.size() > WebDownloads::maximumNameBytes || part.front() == ' ' || part.back() == ' ';
    });
}

// The desktop's icon of the file's type at `size`, else the plain one.
std::string fileIconPNG(const std::string& path, int size)
{
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    GIcon* icon = type ? g_content_type_get_icon(type) : nullptr;
    g_free(type);
    std::optional<std::string> png;
    GdkDisplay* display = gdk_display_get_default();
    if (icon && display) {
        GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
        GtkIconPaintable* paintable = gtk_icon_theme_lookup_by_gicon(theme, icon, size, 1, GTK_TEXT_DIR_LTR, GtkIconLookupFlags(0));
        if (paintable) {
            if (GFile* file = gtk_icon_paintable_get_file(paintable)) {
                if (char* iconPath = g_file_get_path(file)) {
                    png = pngOfFile(iconPath, size);
                    g_free(iconPath);
                }
                g_object_unref(file);
            }
            g_object_unref(paintable);
        }
    }
    if (icon)
        g_object_unref(icon);
    return png ? *png : defaultIconPNG(size, true);
}

std::string base64(const std::string& bytes)
{
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string encoded = text;
    g_free(text);
    return encoded;
}

}

}
