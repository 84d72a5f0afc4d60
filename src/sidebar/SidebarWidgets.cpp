/*
 * Provides the small widget builders and the drag-and-drop plumbing of the sidebar. An id travels
 * as plain text: makeTextDragSource() asks its payload callback for the text when a drag is
 * prepared, makeTextDropTarget() hands the received text to its callback, and droppedID() turns
 * such text back into an id. Both ends allow only the copy action, which they must share for a
 * drop to be possible.
 */
#include "sidebar/SidebarWidgets.h"


#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"

#include <glibmm/value.h>
#include <gdkmm/contentprovider.h>
#include <gtkmm/widgetpaintable.h>

#include <cctype>

namespace vantrel {

Gtk::Label* makeLabel(const std::string& text, const std::string& faceName, double size, const char* cssClass)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, faceName, size);
    label->set_xalign(0);
    // Text that is too long ends in an ellipsis, so a long title doesn't force the sidebar wider.
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_single_line_mode(true);
    if (cssClass)
        label->add_css_class(cssClass);
    return label;
}

Gtk::Button* makePressableButton(Gtk::Widget* content, const std::string& help, std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*content);
    button->add_css_class("vn-sidebar-plain");
    setTooltip(*button, help);
    setAccessibleName(*button, help);
    PressableStyle::apply(*button);
    button->signal_clicked().connect(std::move(action));
    return button;
}

std::optional<std::string> faviconHost(const std::optional<Url>& url)
{
    // An empty host counts as none, so callers never get an empty lookup key.
    if (!url || !url->host() || url->host()->empty())
        return std::nullopt;
    return url->host();
}

std::optional<Uuid> droppedID(std::string_view text)
{
    // The cast matters: std::isspace is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed. Only the view shrinks; nothing is copied.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return Uuid::parse(text);
}

Glib::RefPtr<Gdk::Paintable> dragPicture(Gtk::Widget& widget)
{
    auto live = Gtk::WidgetPaintable::create(widget);
    // The widget paintable keeps following the widget, so its current image is taken as a fixed
    // picture. The C call returns a new reference, which the wrapper takes over.
    return Glib::wrap(gdk_paintable_get_current_image(GDK_PAINTABLE(live->gobj())));
}

Glib::RefPtr<Gtk::DragSource> makeTextDragSource(std::function<std::string()> payload, std::function<void()> began,
    std::function<void()> ended, Gtk::Widget* picture)
{
    auto source = Gtk::DragSource::create();
    // Shared because the prepare handler writes the point and the drag-begin handler reads it
    // later, after this function has returned.
    source->set_actions(Gdk::DragAction::COPY);
    // Where the pointer grabbed the widget, for the picture's hot spot.
    auto grabbed = std::make_shared<std::pair<double, double>>(0, 0);
    source->signal_prepare().connect(
        [payload = std::move(payload), grabbed](double x, double y) -> Glib::RefPtr<Gdk::ContentProvider> {
            *grabbed = { x, y };
            Glib::Value<Glib::ustring> value;
            value.init(Glib::Value<Glib::ustring>::value_type());
            value.set(payload());
            return Gdk::ContentProvider::create(value);
        },
        false);
    // Captures the raw pointer on purpose: a RefPtr held by the source's own handler would form a
    // cycle, and the source would never be freed. The picture is a bare pointer too, so that
    // widget must outlive the source.
    source->signal_drag_begin().connect([source = source.get(), began = std::move(began), picture, grabbed](const Glib::RefPtr<Gdk::Drag>&) {
        // A widget without a size yet has nothing to show, so the default icon stays.
        if (picture && picture->get_width() > 0 && picture->get_height() > 0) {
            if (auto image = dragPicture(*picture))
                source->set_icon(image, static_cast<int>(grabbed->first), static_cast<int>(grabbed->second));
        }
        began();
    });
    source->signal_drag_end().connect([ended = std::move(ended)](const Glib::RefPtr<Gdk::Drag>&, bool) { ended(); });
    return source;
}

Glib::RefPtr<Gtk::DropTarget> makeTextDropTarget(std::function<bool(const std::string&)> dropped,
    std::function<void(bool)> hovering)
{
    auto target = Gtk::DropTarget::create(Glib::Value<Glib::ustring>::value_type(), Gdk::DragAction::COPY);
    target->signal_enter().connect(
        [hovering](double, double) {
            hovering(true);
            return Gdk::DragAction::COPY;
        },
        false);
    target->signal_leave().connect([hovering] { hovering(false); });
    target->signal_drop().connect(
        [dropped = std::move(dropped), hovering](const Glib::ValueBase& value, double, double) {
            // Clears the highlight first, so it goes away even when the value is refused below.
            hovering(false);
            if (!G_VALUE_HOLDS_STRING(value.gobj()))
                return false;
            const char* text = g_value_get_string(value.gobj());
            // A string value may hold null, from which a std::string can't be built, so it becomes
            // empty text.
            return dropped(text ? text : "");
        },
        false);
    return target;
}

}
