/*
 * Builds the section pills once and the shelves anew whenever the section, channels, recents or
 * favorites change, then lays the model's focus over them. The model's row, column and section are
 * what everything is drawn from: clicks and focus on pills and tiles write them, and their change
 * signals come back through rebuild and applyFocus. Within a refresh, rebuild runs first because
 * it discards the tiles that the focus mark may point at. Width changes take a separate path,
 * which resizes the existing tiles from an idle callback instead of building them again.
 */
#include "tv/TVPlainHome.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "storage/DataFolders.h"
#include "tv/TVRow.h"
#include "tv/TVStore.h"
#include "tv/TVTileButton.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantrel {

namespace {

// The width the tiles have before the home is laid out.
constexpr double firstHomeWidth = 1460;

}

// The model, stores and settings are held by reference and must outlive the home. Tiles start at
// (1460 - 260) / 5 = 240 points, as there is no width to measure yet. The shelves are built here,
// but the keyboard focus moves only with a later applyFocus, once the home is mapped.
TVPlainHome::TVPlainHome(TVModel& model, BrowserStore& browser, TVStore& tv, SettingsStore& settings, std::function<void(const TVItem&)> activate)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_model(model)
    , m_browser(browser)
    , m_tv(tv)
    , m_tileContext { tv, settings, tv.mediaFolderPath() }
    , m_activate(std::move(activate))
    , m_bar(Gtk::Orientation::HORIZONTAL, 10)
    , m_tileWidth(tileWidth(firstHomeWidth))
{
    add_css_class("tv-home");
    // Takes the focus when the model focuses a row without tiles.
    set_focusable(true);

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
            // The row goes first: changing the section rebuilds the shelves, and that rebuild must
            // already find the focus on the bar, not on a shelf of the section being left.
            m_model.row.set(TVModel::sectionBarRow);
            m_model.section.set(static_cast<int>(index));
        });
        pill->add_controller(focus);
        m_bar.append(*pill);
        m_pills.push_back(pill);
    }
    append(m_bar);

    // NEVER keeps the page exactly as wide as the scroller, so its horizontal adjustment follows
    // the home's width. EXTERNAL lets the shelves scroll vertically without showing a scrollbar.
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    // The shelves' page is as wide as the home: its changes resize the tiles.
    m_connections += m_scroller.get_hadjustment()->signal_changed().connect(sigc::mem_fun(*this, &TVPlainHome::widthChanged));
    m_scroller.set_vexpand(true);
    m_scroller.add_css_class("tv-shelves");
    append(m_scroller);

    m_connections += m_model.section.changed().connect([this] {
        rebuild();
        applyFocus();
    });
    m_connections += m_model.row.changed().connect(sigc::mem_fun(*this, &TVPlainHome::applyFocus));
    m_connections += m_model.col.changed().connect(sigc::mem_fun(*this, &TVPlainHome::applyFocus));
    // New data can shorten or remove the shelf the model focuses. The model is left as it is;
    // applyFocus then finds no tile and gives the focus to the home itself.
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
    // The lambdas connected above capture this, so they are dropped before any member they use is
    // destroyed.
    m_connections.clear();
}

double TVPlainHome::tileWidth(double width)
{
    // Five tiles share the width left by 260 points of margins: 1460 gives 240, 1860 gives 320,
    // and anything wider stays at 320.
    return std::min((width - 260) / 5, 320.0);
}

void TVPlainHome::widthChanged()
{
    int width = get_width();
    double wanted = tileWidth(width);
    // Exact comparison works because equal widths give the very same double, and all widths from
    // 1860 up give 320. While one resize is pending, further changes need no second one, since
    // applyTileWidth reads the width afresh.
    if (width <= 0 || wanted == m_tileWidth || m_widthPending)
        return;
    // Tiles are resized after this layout, not during it.
    m_widthPending = true;
    // Above the redraws: an animation drawn on every frame (the assistant's
    // mascot) must not hold the new size back.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TVPlainHome::applyTileWidth), Glib::PRIORITY_HIGH_IDLE);
}

void TVPlainHome::size_allocate_vfunc(int width, int height, int baseline)
{
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
    // The home may be narrowed without its page's adjustment changing (a
    // layer laid over it settling its own size in the same frame).
    widthChanged();
}

void TVPlainHome::applyTileWidth()
{
    m_widthPending = false;
    double wanted = tileWidth(get_width());
    // The width may have returned to its old value, or the home may have lost its size, between
    // the request and this callback.
    if (get_width() <= 0 || wanted == m_tileWidth)
        return;
    m_tileWidth = wanted;
    for (size_t row = 0; row < m_tiles.size() && row < m_shown.size(); ++row) {
        // With a tile width of 240, tiles of big rows get 283.2 points and the others 206.4.
        // makeTile uses the same factors, so resized and newly built tiles agree.
        double width = m_tileWidth * (m_shown[row].big ? bigTileScale : tileScale);
        for (auto* button : m_tiles[row]) {
            if (auto* tile = dynamic_cast<TVTileButton*>(button))
                tile->setWidth(width);
        }
    }
}

void TVPlainHome::rebuild()
{
    // The pills outlive the rebuild: one of them may carry the focus mark.
    if (m_marked)
        m_marked->remove_css_class("tv-focused");
    // Focus that GTK moves while the old tiles go is not the user's.
    m_rebuilding = true;
    // A row shown again keeps the place it was scrolled to.
    std::map<std::string, double> offsets;
    // Offsets are keyed by shelf id, not by position, because shelves may appear, vanish or change
    // order. They must be read before m_shown is replaced, while m_rows and m_shown still describe
    // the same shelves.
    for (size_t row = 0; row < m_rows.size() && row < m_shown.size(); ++row)
        offsets[m_shown[row].id] = m_rows[row]->scrollOffset();
    m_shown = m_model.shelves();
    // These lists hold bare pointers to widgets owned by the old shelf box, which goes when
    // set_child replaces it below. Clearing them and m_marked here keeps them from dangling.
    m_tiles.clear();
    m_rows.clear();
    m_marked = nullptr;
    m_shelves = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    m_shelves->add_css_class("tv-shelf-list");

    int focusedRow = m_model.row.get();
    int focusedCol = m_model.col.get();
    for (size_t row = 0; row < m_shown.size(); ++row) {
        const auto& shelf = m_shown[row];
        bool isFocusedRow = static_cast<int>(row) == focusedRow;
        std::vector<Gtk::Button*> buttons;
        // The tile builder captures locals by reference, so it may only be called while this turn
        // of the loop lasts. focusedWidget indexes the collected buttons by column, so they have
        // to arrive in column order from 0.
        auto* rowView = Gtk::make_managed<TVRow>(shelf.title, static_cast<int>(shelf.items.size()), isFocusedRow, focusedCol,
            [&](int col, bool focused) -> Gtk::Widget* {
                auto* tile = makeTile(shelf.items[static_cast<size_t>(col)], shelf.big, focused, static_cast<int>(row), col);
                buttons.push_back(tile);
                return tile;
            });
        if (auto offset = offsets.find(shelf.id); offset != offsets.end())
            rowView->restoreOffset(offset->second);
        m_shelves->append(*rowView);
        m_rows.push_back(rowView);
        m_tiles.push_back(std::move(buttons));
    }
    m_scroller.set_child(*m_shelves);
    updatePills();
    // Cleared only after the new box has replaced the old one, so focus events during the swap
    // leave the model untouched.
    m_rebuilding = false;
}

TVTileButton* TVPlainHome::makeTile(const TVItem& item, bool big, bool focused, int row, int col)
{
    double width = m_tileWidth * (big ? bigTileScale : tileScale);
    auto* tile = Gtk::make_managed<TVTileButton>(m_tileContext, item, focused, width);
    std::string title = L(item.title());
    std::string subtitle = item.subtitle(now());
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

    // The item is copied into the handler because m_shown is replaced on each rebuild. The model
    // is moved to this tile before the item opens.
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

// Row and column are set one after the other, so a column can briefly be too large for its row:
// column 5 in a shelf of three tiles gives null, as does a row that no longer exists.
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
    int focusedRow = m_model.row.get();
    for (size_t index = 0; index < m_rows.size(); ++index) {
        int row = static_cast<int>(index);
        m_rows[index]->setFocus(row == focusedRow, m_model.col.get());
        // Rows two or more steps from the focus are dimmed.
        bool near = focusedRow == TVModel::sectionBarRow || std::abs(focusedRow - row) < 2;
        m_rows[index]->set_opacity(near ? 1 : distantRowOpacity);
    }
    auto* target = focusedWidget();
    // The mark is a style class on one widget at a time, kept apart from the keyboard focus so
    // that it stays drawn even when the checks below leave the keyboard alone.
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
