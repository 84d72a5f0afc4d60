#include "shell/DropItemCard.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "library/DropzoneStore.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"

#include <gdkmm/contentprovider.h>
#include <giomm/file.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

namespace vantrel {

namespace {

Gtk::Label* captionLabel(const std::string& text, FontWeight weight)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, uiFontName(weight), 12);
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label->set_halign(Gtk::Align::START);
    label->set_hexpand(true);
    label->set_xalign(0);
    return label;
}

Gtk::Box* row(Gtk::Widget& leading, Gtk::Widget& caption)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    box->set_margin(10);
    leading.set_valign(Gtk::Align::CENTER);
    box->append(leading);
    box->append(caption);
    return box;
}

}

DropItemCard::DropItemCard(DropzoneStore& dropzone, DropItem item)
    : m_dropzone(dropzone)
    , m_item(std::move(item))
{
    add_css_class("vn-drop-card");
    set_overflow(Gtk::Overflow::HIDDEN);
    std::string name;
    if (const auto* image = std::get_if<DropItem::Image>(&m_item.kind)) {
        name = fileCaption(image->url);
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        if (auto path = image->url.filePath())
            picture->set_filename(*path);
        picture->set_content_fit(Gtk::ContentFit::COVER);
        picture->set_can_shrink(true);
        picture->set_size_request(-1, 110);
        picture->set_alternative_text(name);
        set_child(*picture);
    } else if (const auto* text = std::get_if<DropItem::Text>(&m_item.kind)) {
        name = text->text;
        auto* label = Gtk::make_managed<Gtk::Label>(text->text);
        applyFont(*label, uiFontName(FontWeight::regular), 12);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_lines(6);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_max_width_chars(1);
        label->set_hexpand(true);
        label->set_xalign(0);
        label->set_margin(10);
        set_child(*label);
    } else if (const auto* link = std::get_if<DropItem::Link>(&m_item.kind)) {
        name = linkCaption(link->url);
        auto* favicon = Gtk::make_managed<FaviconView>(link->url.host(), std::string(), 16);
        set_child(*row(*favicon, *captionLabel(name, FontWeight::medium)));
    } else if (const auto* file = std::get_if<DropItem::File>(&m_item.kind)) {
        name = fileCaption(file->url);
        auto* symbol = Gtk::make_managed<SymbolImage>("doc.fill", 13);
        set_child(*row(*symbol, *captionLabel(name, FontWeight::regular)));
    }
    setAccessibleName(*this, name);

    m_remove = Gtk::make_managed<Gtk::Button>();
    m_remove->set_child(*Gtk::make_managed<SymbolImage>("xmark.circle.fill", 14));
    m_remove->add_css_class("vn-drop-card-remove");
    m_remove->set_halign(Gtk::Align::END);
    m_remove->set_valign(Gtk::Align::START);
    m_remove->set_margin(5);
    m_remove->set_visible(false);
    setAccessibleName(*m_remove, L("Retirer"));
    m_remove->set_tooltip_text(L("Retirer"));
    PressableStyle::apply(*m_remove);
    m_remove->signal_clicked().connect([this] {
        // The store's change rebuilds the list, and this card with it.
        DropzoneStore& dropzone = m_dropzone;
        Uuid id = m_item.id;
        Glib::signal_idle().connect_once([&dropzone, id] { dropzone.remove(id); });
    });
    add_overlay(*m_remove);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY);
    drag->signal_prepare().connect([this](double, double) { return dragContent(); }, false);
    add_controller(drag);
}

std::string DropItemCard::linkCaption(const Url& url)
{
    return url.host().value_or(url.absoluteString());
}

std::string DropItemCard::fileCaption(const Url& url)
{
    auto path = url.filePath();
    return path ? Glib::path_get_basename(*path) : url.absoluteString();
}

Glib::RefPtr<Gdk::ContentProvider> DropItemCard::dragContent() const
{
    if (auto path = m_item.filePath()) {
        // Other applications take the shelf's copy of the file.
        auto file = Gio::File::create_for_path(*path);
        GSList* files = g_slist_prepend(nullptr, file->gobj());
        GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
        g_slist_free(files);
        return Glib::wrap(provider);
    }
    std::string text;
    if (const auto* link = std::get_if<DropItem::Link>(&m_item.kind))
        text = link->url.absoluteString();
    else if (const auto* plain = std::get_if<DropItem::Text>(&m_item.kind))
        text = plain->text;
    Glib::Value<Glib::ustring> value;
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(text);
    return Gdk::ContentProvider::create(value);
}

void DropItemCard::setHover(bool hover)
{
    m_remove->set_visible(hover);
}

}
