#include "tv/TVPlainHome.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Color.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "tv/TVStore.h"

#include <gdkmm/display.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <set>

namespace vantrel {

namespace {

constexpr int tileWidth = 210;
constexpr int bigTileWidth = 280;

// A class name for a colour read from data: always "#RRGGBB" once read, so
// nothing of the stored text reaches the stylesheet.
std::string accentClass(const std::string& hex)
{
    return std::string("tv-accent-").append(Color::fromHex(hex).hexString().substr(1));
}

}

TVPlainHome::TVPlainHome(TVModel& model, BrowserStore& browser, TVStore& tv, std::function<void(const TVItem&)> activate)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_model(model)
    , m_browser(browser)
    , m_tv(tv)
    , m_activate(std::move(activate))
    , m_bar(Gtk::Orientation::HORIZONTAL, 10)
    , m_accents(Gtk::CssProvider::create())
    , m_display(Gdk::Display::get_default())
{
    add_css_class("tv-home");
    // Takes the focus when the model focuses a row without tiles.
    set_focusable(true);
    Gtk::StyleContext::add_provider_for_display(m_display, m_accents, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

    m_bar.add_css_class("tv-bar");
    auto* wordmark = Gtk::make_managed<Gtk::Label>(L("Vantrel Cinéma"));
    wordmark->add_css_class("tv-wordmark");
    wordmark->set_margin_end(18);
    m_bar.append(*wordmark);
    const auto& sections = tvHomeSections();
    for (size_t index = 0; index < sections.size(); ++index) {
        auto* pill = Gtk::make_managed<Gtk::Button>();
        pill->add_css_class("tv-pill");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        content->append(*Gtk::make_managed<SymbolImage>(sections[index].symbol, 15, FontWeight::semibold));
        content->append(*Gtk::make_managed<Gtk::Label>(L(sections[index].name)));
        pill->set_child(*content);
        setAccessibleName(*pill, L(sections[index].name));
        pill->signal_clicked().connect([this, index] { m_model.selectSection(static_cast<int>(index)); });
        // Focus moved by other keys (Tab) moves the model's focus too, so
        // Return opens what is drawn focused.
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this, index] {
            if (m_rebuilding)
                return;
            m_model.row.set(TVModel::sectionBarRow);
            m_model.section.set(static_cast<int>(index));
        });
        pill->add_controller(focus);
        m_bar.append(*pill);
        m_pills.push_back(pill);
    }
    append(m_bar);

    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    m_scroller.set_vexpand(true);
    m_scroller.add_css_class("tv-shelves");
    append(m_scroller);

    m_connections += m_model.section.changed().connect([this] {
        rebuild();
        applyFocus();
    });
    m_connections += m_model.row.changed().connect(sigc::mem_fun(*this, &TVPlainHome::applyFocus));
    m_connections += m_model.col.changed().connect(sigc::mem_fun(*this, &TVPlainHome::applyFocus));
    auto refresh = [this] {
        rebuild();
        applyFocus();
    };
    m_connections += m_tv.channels.changed().connect(refresh);
    m_connections += m_tv.recents.changed().connect(refresh);
    m_connections += m_browser.favorites.changed().connect(refresh);
    rebuild();
}

TVPlainHome::~TVPlainHome()
{
    m_connections.clear();
    Gtk::StyleContext::remove_provider_for_display(m_display, m_accents);
}

void TVPlainHome::rebuild()
{
    // The pills outlive the rebuild: one of them may carry the focus mark.
    if (m_marked)
        m_marked->remove_css_class("tv-focused");
    // Focus that GTK moves while the old tiles go is not the user's.
    m_rebuilding = true;
    m_shown = m_model.shelves();
    m_tiles.clear();
    m_rowColumns.clear();
    m_marked = nullptr;
    m_shelves = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    m_shelves->add_css_class("tv-shelf-list");

    std::set<std::string> accents;
    const auto& channels = m_tv.channels.get();
    for (size_t row = 0; row < m_shown.size(); ++row) {
        const auto& shelf = m_shown[row];
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
        column->add_css_class("tv-row");
        m_rowColumns.push_back(column);
        if (!shelf.title.empty()) {
            auto* title = Gtk::make_managed<Gtk::Label>(L(shelf.title));
            title->add_css_class("tv-shelf-title");
            title->set_halign(Gtk::Align::START);
            column->append(*title);
        }
        auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 24);
        tiles->add_css_class("tv-shelf");
        tiles->set_halign(Gtk::Align::START);
        if (!shelf.title.empty())
            setAccessibleName(*tiles, L(shelf.title));
        std::vector<Gtk::Button*> buttons;
        for (size_t col = 0; col < shelf.items.size(); ++col) {
            const auto& item = shelf.items[col];
            auto* tile = makeTile(item, shelf.big, static_cast<int>(row), static_cast<int>(col));
            accents.insert(item.accent(channels));
            tiles->append(*tile);
            buttons.push_back(tile);
        }
        auto* rowScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        rowScroller->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
        rowScroller->set_child(*tiles);
        column->append(*rowScroller);
        m_shelves->append(*column);
        m_tiles.push_back(std::move(buttons));
    }
    m_scroller.set_child(*m_shelves);

    std::string css;
    for (const auto& accent : accents) {
        auto color = Color::fromHex(accent);
        css.append(".").append(accentClass(accent)).append(" { background-image: linear-gradient(160deg, ");
        css.append(color.css()).append(", ").append(color.blended(Color { 0, 0, 0, 1 }, 0.55).css()).append("); }\n");
    }
    m_accents->load_from_data(css);
    updatePills();
    m_rebuilding = false;
}

Gtk::Button* TVPlainHome::makeTile(const TVItem& item, bool big, int row, int col)
{
    auto* tile = Gtk::make_managed<Gtk::Button>();
    tile->add_css_class("tv-tile");
    tile->set_hexpand(false);
    tile->add_css_class(accentClass(item.accent(m_tv.channels.get())));
    if (big)
        tile->add_css_class("tv-tile-big");
    int width = big ? bigTileWidth : tileWidth;
    tile->set_size_request(width, width * 9 / 16);

    std::string title = L(item.title());
    std::string subtitle = item.subtitle(now());
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    content->set_valign(Gtk::Align::END);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->add_css_class("tv-tile-title");
    titleLabel->set_xalign(0);
    titleLabel->set_ellipsize(Pango::EllipsizeMode::END);
    titleLabel->set_max_width_chars(1);
    titleLabel->set_hexpand(true);
    auto* subtitleLabel = Gtk::make_managed<Gtk::Label>(subtitle);
    subtitleLabel->add_css_class("tv-tile-subtitle");
    subtitleLabel->set_xalign(0);
    subtitleLabel->set_ellipsize(Pango::EllipsizeMode::END);
    subtitleLabel->set_max_width_chars(1);
    content->append(*titleLabel);
    content->append(*subtitleLabel);
    tile->set_child(*content);
    setAccessibleName(*tile, title);
    Glib::Value<Glib::ustring> description;
    description.init(Glib::Value<Glib::ustring>::value_type());
    description.set(subtitle);
    tile->update_property(Gtk::Accessible::Property::DESCRIPTION, description);

    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this, row, col] {
        if (m_rebuilding)
            return;
        m_model.row.set(row);
        m_model.col.set(col);
    });
    tile->add_controller(focus);

    tile->signal_clicked().connect([this, item, row, col] {
        m_model.row.set(row);
        m_model.col.set(col);
        if (m_activate)
            m_activate(item);
    });
    return tile;
}

void TVPlainHome::updatePills()
{
    for (size_t index = 0; index < m_pills.size(); ++index) {
        if (static_cast<int>(index) == m_model.section.get())
            m_pills[index]->add_css_class("tv-current");
        else
            m_pills[index]->remove_css_class("tv-current");
    }
}

Gtk::Widget* TVPlainHome::focusedWidget() const
{
    int row = m_model.row.get();
    int col = m_model.col.get();
    if (row == TVModel::sectionBarRow) {
        int section = m_model.section.get();
        if (section < 0 || section >= static_cast<int>(m_pills.size()))
            return nullptr;
        return m_pills[static_cast<size_t>(section)];
    }
    if (row < 0 || row >= static_cast<int>(m_tiles.size()))
        return nullptr;
    const auto& tiles = m_tiles[static_cast<size_t>(row)];
    if (col < 0 || col >= static_cast<int>(tiles.size()))
        return nullptr;
    return tiles[static_cast<size_t>(col)];
}

void TVPlainHome::applyFocus()
{
    updatePills();
    for (size_t index = 0; index < m_rowColumns.size(); ++index) {
        if (static_cast<int>(index) == m_model.row.get())
            m_rowColumns[index]->add_css_class("tv-focused-row");
        else
            m_rowColumns[index]->remove_css_class("tv-focused-row");
    }
    auto* target = focusedWidget();
    if (m_marked != target) {
        if (m_marked)
            m_marked->remove_css_class("tv-focused");
        if (target)
            target->add_css_class("tv-focused");
        m_marked = target;
    }
    // The keyboard focus moves only while the home is what the window shows
    // and the assistant's panel is closed.
    if (!get_mapped() || m_model.assistant.get() || m_model.screen.get().kind != TVModel::Screen::Kind::home)
        return;
    if (target)
        target->grab_focus();
    else
        grab_focus();
}

}
