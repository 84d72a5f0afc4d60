/*
 * Draws a widget off screen into pixels a test can read one by one, and shows a view in a real
 * window until it has been laid out and drawn. picture() takes the widget's current size, so the
 * widget must be laid out first, which ShownOnboardingWindow waits for. The lookups read live
 * widgets and windows as they are at the moment of the call.
 */
#include "OnboardingTestSupport.h"
#include "RealInput.h"
#include "WindowTestSupport.h"

#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "onboarding/WelcomeFrameParts.h"

#include <gtk/gtk.h>
#include <gtkmm/widgetpaintable.h>

#include <cstdlib>

namespace vantrel::test {

Color Picture::color(int x, int y) const
{
    // Four bytes per pixel, rows without padding: in a picture 10 wide, x 3 and y 2 give (2 * 10 +
    // 3) * 4 = 92. The caller keeps x and y inside the picture.
    size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return { rgba[at] / 255.0, rgba[at + 1] / 255.0, rgba[at + 2] / 255.0, rgba[at + 3] / 255.0 };
}

int Picture::opaqueCount(int threshold) const
{
    int count = 0;
    for (size_t at = 3; at < rgba.size(); at += 4)
        count += rgba[at] > threshold ? 1 : 0;
    return count;
}

Picture picture(Gtk::Widget& widget, const std::string& pngPath)
{
    Picture result;
    result.width = widget.get_width();
    result.height = widget.get_height();
    // Starts fully transparent, so a widget that draws nothing, or a renderer that cannot be
    // realized, gives a picture of the right size with alpha 0 everywhere.
    result.rgba.assign(static_cast<size_t>(result.width) * result.height * 4, 0);
    if (result.width <= 0 || result.height <= 0)
        return result;
    auto paintable = Gtk::WidgetPaintable::create(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), result.width, result.height);
    // Frees the snapshot as well; the node is null when the widget drew nothing.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return result;
    GskRenderer* renderer = gsk_cairo_renderer_new();
    if (gsk_renderer_realize(renderer, nullptr, nullptr)) {
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(result.width), static_cast<float>(result.height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        // Downloaded as premultiplied BGRA (cairo's order on this machine).
        std::vector<uint8_t> bgra(result.rgba.size());
        gdk_texture_download(texture, bgra.data(), static_cast<gsize>(result.width) * 4);
        for (size_t at = 0; at < bgra.size(); at += 4) {
            int a = bgra[at + 3];
            // Undoes the premultiplication: a value of 64 at alpha 128 becomes 64 * 255 / 128 =
            // 127. Alpha 0 carries no colour and would divide by zero, hence 0.
            auto straight = [a](int value) { return a == 0 ? 0 : std::min(255, value * 255 / a); };
            result.rgba[at] = static_cast<uint8_t>(straight(bgra[at + 2]));
            result.rgba[at + 1] = static_cast<uint8_t>(straight(bgra[at + 1]));
            result.rgba[at + 2] = static_cast<uint8_t>(straight(bgra[at]));
            result.rgba[at + 3] = static_cast<uint8_t>(a);
        }
        if (!pngPath.empty())
            gdk_texture_save_to_png(texture, pngPath.c_str());
        g_object_unref(texture);
        // GSK wants a renderer unrealized before its last reference goes.
        gsk_renderer_unrealize(renderer);
    }
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return result;
}

std::string pictureFolder()
{
    const char* folder = std::getenv("VANTREL_FILM_PNG_DIR");
    // getenv() gives null for an unset variable, and a std::string cannot be built from null.
    return folder ? folder : "";
}

int countWidgets(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match)
{
    // The root counts too, and the search goes on below a widget that matched.
    int count = match(root) ? 1 : 0;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        count += countWidgets(*child, match);
    return count;
}

bool isShown(Gtk::Widget& widget)
{
    return widget.is_drawable();
}

bool stepContentEntered(Gtk::Widget* content)
{
    // The content's entrance is its own or that of the step's group that
    // holds it.
    Gtk::Widget* entering = content;
    auto* bin = content ? dynamic_cast<EntranceBin*>(content->get_parent()) : nullptr;
    if (!bin && content && content->get_parent()) {
        entering = content->get_parent();
        bin = dynamic_cast<EntranceBin*>(entering->get_parent());
    }
    // Null or unparented content ends here with no bin and gives false. The child comparison
    // leaves out content that the bin does not hold as its current child.
    return bin && bin->child() == entering && !bin->progress().isAnimating() && bin->progress().value() >= 1 - 1e-3;
}

int visibleDimmers()
{
    int count = 0;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window->has_css_class("vn-intro-dimmer") && window->get_visible())
            ++count;
    }
    return count;
}

void ensureToolkit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ensureWindowToolkit();
    registerAppFonts();
}

ShownOnboardingWindow::ShownOnboardingWindow(Gtk::Widget& content, int width, int height)
    : m_window(std::make_unique<Gtk::Window>())
{
    ensureToolkit();
    m_window->set_default_size(width, height);
    m_window->set_child(content);
    m_window->present();
    EXPECT_TRUE(runUntil([this, &content] { return m_window->get_mapped() && content.get_width() > 0 && content.get_height() > 0; })) << "the window was never laid out";
    EXPECT_TRUE(waitForFrames(content, 1)) << "the window never drew";
}

ShownOnboardingWindow::~ShownOnboardingWindow()
{
    // Taken out first, so that content the caller owns is not torn down with the window.
    m_window->unset_child();
    m_window->destroy();
}

}
