/*
 * Turns one DownloadItem into a row of widgets and keeps a copy of it that the buttons, the
 * double-click and the drag all read. The constructor builds the children once and ends in update,
 * which later callers use to bring the same widgets to a new state. update stores the copy first,
 * then sets the texts and calls updateIcon and updateTrailing, which work from that copy. The
 * pointer takes a shorter path: setHover changes m_hover and calls updateTrailing alone. The
 * static text helpers touch no row, so they can be called without one.
 */
#include "pagetools/DownloadRow.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "library/DownloadStore.h"
#include "platform/LocaleText.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"
#include "web/FileActions.h"

#include <giomm/file.h>
#include <giomm/fileinfo.h>
#include <giomm/themedicon.h>
#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>

namespace vantrel {

namespace {

// Where a missing file's icon comes from: the file manager's.
constexpr const char* fileManagerIcon = "system-file-manager";

// Writes the value with ICU in pageLocale, so the decimal mark follows that locale and not the
// process's. If ICU can't make a format, snprintf gives the same single decimal with the C
// locale's mark.
std::string oneDecimal(double value)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale(pageLocale), status));
    if (U_FAILURE(status) || !format) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return buffer;
    }
    // Minimum and maximum are both 1, so 2 becomes a 2 with one zero decimal instead of a bare 2.
    format->setMinimumFractionDigits(1);
    format->setMaximumFractionDigits(1);
    format->setGroupingUsed(false);
    icu::UnicodeString text;
    format->format(value, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

Gtk::Button* plainSymbolButton(const char* symbol, const std::string& help, std::function<void()> action)
{
    auto* image = Gtk::make_managed<SymbolImage>(symbol, 15, FontWeight::regular);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*image);
    button->add_css_class("vn-button");
    button->add_css_class("vn-secondary");
    setTooltip(*button, help);
    setAccessibleName(*button, help);
    button->set_valign(Gtk::Align::CENTER);
    button->signal_clicked().connect(std::move(action));
    return button;
}

}

std::string DownloadRow::sizeText(int64_t bytes)
{
    // Counted as g_format_size counts them (decimal units, one decimal
    // from a kilo-octet on), written in French whatever the locale.
    if (bytes < 1000) {
        // A negative count is shown as 0. French uses the singular for 0 and 1, so the plural
        // starts at 2.
        int64_t shown = std::max<int64_t>(bytes, 0);
        return std::to_string(shown) + (shown <= 1 ? "\u00a0octet" : "\u00a0octets");
    }
    static constexpr std::array<const char*, 6> units { "ko", "Mo", "Go", "To", "Po", "Eo" };
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    value /= 1000;
    // The first division has already been made, so unit 0 is the kilo-octet. 1 234 567 bytes
    // become 1234.567, then 1.234567 with unit 1, giving "1,2 Mo". The second condition keeps unit
    // inside the table.
    while (value >= 1000 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    return oneDecimal(value) + "\u00a0" + units[unit];
}

std::string DownloadRow::statusText(const DownloadItem& item, Date reference)
{
    // A failed entry returns here, so its size, source and date never reach the line.
    if (item.state == DownloadItem::State::Failed)
        return L("Échec ou annulé");
    return sizeText(item.bytes) + " · " + item.source + " · " + relativeDate(item.date, reference);
}

DownloadRow::DownloadRow(DownloadStore& store, const DownloadItem& item)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
    , m_store(store)
    , m_item(item)
{
    add_css_class("vn-download-row");
    set_margin_start(0);

    m_icon = Gtk::make_managed<Gtk::Image>();
    m_icon->set_pixel_size(30);
    m_icon->set_size_request(30, 30);
    m_icon->set_valign(Gtk::Align::CENTER);
    append(*m_icon);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    column->set_valign(Gtk::Align::CENTER);
    column->set_hexpand(true);
    m_name = makeLabel(item.name, uiFontName(FontWeight::medium), 12);
    // Cutting in the middle keeps both the start of a long name and its extension in view.
    m_name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    column->append(*m_name);
    m_progress = Gtk::make_managed<Gtk::ProgressBar>();
    m_progress->add_css_class("vn-download-progress");
    column->append(*m_progress);
    m_status = makeLabel("", uiFontName(FontWeight::regular), 10.5);
    column->append(*m_status);
    append(*column);

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(4, -1);
    append(*spacer);

    // The slot reads m_item when the button is clicked, so it acts on the entry last given to
    // update, not on the one the row was built with.
    m_cancel = plainSymbolButton("xmark.circle.fill", L("Annuler"), [this] { m_store.cancel(m_item.id); });
    append(*m_cancel);
    m_reveal = plainSymbolButton("magnifyingglass.circle.fill", L("Afficher dans le gestionnaire de fichiers"), [this] { FileActions::reveal(m_item.path); });
    append(*m_reveal);

    auto pointer = Gtk::EventControllerMotion::create();
    pointer->signal_enter().connect([this](double, double) { setHover(true); });
    pointer->signal_leave().connect([this] { setHover(false); });
    add_controller(pointer);

    auto clicks = Gtk::GestureClick::create();
    clicks->signal_pressed().connect([this](int count, double, double) {
        if (count == 2)
            activate();
    });
    add_controller(clicks);

    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY);
    // The false argument connects the slot ahead of GTK's default handler. The content is made
    // afresh when a drag begins, from the path the row holds then.
    drag->signal_prepare().connect([this](double, double) { return dragContent(); }, false);
    add_controller(drag);

    // Must come last: update writes to every child made above, and those pointers are null until
    // then.
    update(item);
}

DownloadRow::~DownloadRow() = default;

void DownloadRow::update(const DownloadItem& item)
{
    // Stored before the rest because updateIcon and updateTrailing take no argument and read
    // m_item.
    m_item = item;
    m_name->set_text(item.name);
    bool active = item.state == DownloadItem::State::Active;
    bool failed = item.state == DownloadItem::State::Failed;
    m_progress->set_visible(active);
    m_progress->set_fraction(std::clamp(item.progress, 0.0, 1.0));
    m_status->set_visible(!active);
    // The text is left alone while the download runs, since the line is hidden then. The date is
    // worded relative to the moment of this call.
    if (!active)
        m_status->set_text(statusText(item, now()));
    // The class is removed as well as added because the same label serves the entry through all
    // its states.
    if (failed)
        m_status->add_css_class("vn-download-failed");
    else
        m_status->remove_css_class("vn-download-failed");
    m_status->add_css_class("vn-download-status");
    setTooltip(*this, item.state == DownloadItem::State::Done ? L("Double-clic pour ouvrir · glisser pour déposer ailleurs") : item.name);
    updateIcon();
    m_icon->set_opacity(failed ? 0.4 : 1);
    updateTrailing();
}

void DownloadRow::updateIcon()
{
    // The file's own icon while a file is there; asked again only when the
    // entry's state or path moves on (progress ticks keep the icon).
    std::string key = m_item.path + "\n" + rawValue(m_item.state);
    if (key == m_iconPath)
        return;
    // Kept before the lookup, so a lookup that finds nothing is not repeated until the key
    // changes.
    m_iconPath = key;
    Glib::RefPtr<Gio::Icon> icon;
    if (fileExists(m_item.path)) {
        try {
            // query_info throws if the file can't be read, for instance when it vanishes after the
            // check above. The empty catch leaves icon null, which leads to the fallback below.
            auto info = Gio::File::create_for_path(m_item.path)->query_info("standard::icon");
            icon = info->get_icon();
        } catch (const Glib::Error&) {
        }
    }
    if (icon) {
        m_icon->set(icon);
        auto themed = std::dynamic_pointer_cast<Gio::ThemedIcon>(icon);
        // A themed icon can carry several names; the first is the one kept. An icon of another
        // kind has no theme name, so m_iconName becomes empty.
        m_iconName = themed && !themed->get_names().empty() ? std::string(themed->get_names().front()) : std::string();
    } else {
        m_icon->set_from_icon_name(fileManagerIcon);
        m_iconName = fileManagerIcon;
    }
}

void DownloadRow::updateTrailing()
{
    // Active shows only the cancel button, Done shows only the reveal button and only under the
    // pointer, and Failed shows neither.
    m_cancel->set_visible(m_item.state == DownloadItem::State::Active);
    m_reveal->set_visible(m_item.state == DownloadItem::State::Done && m_hover);
}

void DownloadRow::setHover(bool hover)
{
    // Repeated calls with the same value stop here, so the class and the buttons change only on a
    // real transition.
    if (m_hover == hover)
        return;
    m_hover = hover;
    if (hover)
        add_css_class("vn-hovered");
    else
        remove_css_class("vn-hovered");
    updateTrailing();
}

void DownloadRow::activate()
{
    if (m_item.state == DownloadItem::State::Done)
        FileActions::open(m_item.path);
}

Glib::RefPtr<Gdk::ContentProvider> DownloadRow::dragContent() const
{
    GFile* file = g_file_new_for_path(m_item.path.c_str());
    GdkContentProvider* provider = gdk_content_provider_new_typed(G_TYPE_FILE, file);
    // The provider's value holds its own reference to the file, so the one from
    // g_file_new_for_path is given back. Glib::wrap then takes over the only reference to the
    // provider, which needs no unref here.
    g_object_unref(file);
    return Glib::wrap(provider);
}

}
