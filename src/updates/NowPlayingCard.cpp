/*
 * Builds the card's widgets once, then keeps them in step with one tab by listening to its media
 * fields. Text, playing state and picture each have an update method that reads the tab afresh, so
 * a change handler carries no data and may run in any order. Artwork arrives later through a
 * callback, which checks that the card still lives and still wants that address. Hovering is
 * tracked by crossing events, with a timed look at the pointer for a card that appeared beneath
 * it. Buttons act on the store, the page or the tab, and the card changes only when the tab's
 * fields do.
 */
#include "updates/NowPlayingCard.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"
#include "sidebar/SidebarActivity.h"
#include "tv/TVArtworkTextures.h"
#include "updates/EqualizerBars.h"
#include "updates/NowPlayingArtwork.h"

#include <gdkmm/device.h>
#include <gdkmm/display.h>
#include <gdkmm/seat.h>
#include <gdkmm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/native.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

namespace vantrel {

namespace {

// The order must match the enumerators of Transport, and the count the size of m_transport:
// transportButton uses the enumerator's value as the index of the button created from this list.
constexpr NowPlaying::Transport transports[] = {
    NowPlaying::Transport::previous,
    NowPlaying::Transport::playPause,
    NowPlaying::Transport::next,
};

// The middle button is named after what a press will do, not after the present state: while media
// plays it reads "Pause".
std::string transportLabel(NowPlaying::Transport transport, bool isPlaying)
{
    switch (transport) {
    case NowPlaying::Transport::previous:
        return L("Précédent");
    case NowPlaying::Transport::playPause:
        return isPlaying ? L("Pause") : L("Lecture");
    case NowPlaying::Transport::next:
        return L("Suivant");
    }
    return {};
}

}

// The child widgets are managed, so their parents own them and the raw pointers kept here are
// valid only while the card holds its tree. Everything the update methods touch has to exist
// before the first updates at the end.
NowPlayingCard::NowPlayingCard(BrowserStore& store, std::shared_ptr<BrowserTab> tab, const NowPlayingArtwork& artwork)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 9)
    , m_store(store)
    , m_tab(std::move(tab))
    , m_artwork(artwork)
{
    add_css_class("vn-now-playing");
    set_size_request(width, height);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    setAccessibleName(*this, L("Lecture en cours"));

    // The artwork and the texts: one button that goes to the tab.
    m_go = Gtk::make_managed<Gtk::Button>();
    m_go->add_css_class("vn-now-playing-go");
    m_go->set_hexpand(true);
    setTooltip(*m_go, L("Aller à l'onglet"));
    setAccessibleName(*m_go, L("Aller à l'onglet"));
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    label->set_valign(Gtk::Align::CENTER);

    m_art = Gtk::make_managed<Gtk::Overlay>();
    m_art->add_css_class("vn-now-playing-art");
    m_art->set_size_request(36, 36);
    m_art->set_overflow(Gtk::Overflow::HIDDEN);
    m_art->set_valign(Gtk::Align::CENTER);
    auto* base = Gtk::make_managed<Gtk::Box>();
    base->add_css_class("vn-now-playing-art-base");
    base->set_size_request(36, 36);
    m_art->set_child(*base);
    m_picture = Gtk::make_managed<Gtk::Picture>();
    m_picture->set_content_fit(Gtk::ContentFit::COVER);
    m_picture->set_size_request(36, 36);
    // Without this the picture would ask for its image's own size, which can be far more than the
    // 36 points of the frame.
    m_picture->set_can_shrink(true);
    m_art->add_overlay(*m_picture);
    m_favicon = Gtk::make_managed<Gtk::Picture>();
    m_favicon->set_content_fit(Gtk::ContentFit::CONTAIN);
    m_favicon->set_can_shrink(true);
    m_favicon->set_size_request(18, 18);
    m_favicon->set_halign(Gtk::Align::CENTER);
    m_favicon->set_valign(Gtk::Align::CENTER);
    m_art->add_overlay(*m_favicon);
    // The symbol given here is only a placeholder: updatePicture, reached through loadArtwork
    // below, picks the one that fits the tab.
    m_symbol = Gtk::make_managed<SymbolImage>(NowPlaying::fallbackSymbol(false), 15);
    m_symbol->add_css_class("vn-now-playing-symbol");
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    m_art->add_overlay(*m_symbol);
    m_equalizer = Gtk::make_managed<EqualizerBars>();
    m_equalizer->set_halign(Gtk::Align::END);
    m_equalizer->set_valign(Gtk::Align::END);
    m_equalizer->set_margin(3);
    m_art->add_overlay(*m_equalizer);
    label->append(*m_art);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::Align::CENTER);
    m_title = Gtk::make_managed<Gtk::Label>();
    m_title->add_css_class("vn-now-playing-title");
    m_artist = Gtk::make_managed<Gtk::Label>();
    m_artist->add_css_class("vn-now-playing-artist");
    for (auto* text : { m_title, m_artist }) {
        text->set_xalign(0);
        text->set_ellipsize(Pango::EllipsizeMode::END);
        text->set_single_line_mode(true);
        // Keeps the natural width at about one character, so a long title cannot widen the card;
        // the label grows into the free space through its expand flag and is cut with an ellipsis
        // there.
        text->set_max_width_chars(1);
        text->set_hexpand(true);
        texts->append(*text);
    }
    label->append(*texts);
    m_go->set_child(*label);
    m_go->signal_clicked().connect([this] { m_store.select(m_tab); });
    append(*m_go);

    // The transport.
    auto* transport = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    transport->set_valign(Gtk::Align::CENTER);
    for (size_t index = 0; index < std::size(transports); ++index) {
        auto kind = transports[index];
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("vn-now-playing-transport");
        auto* symbol = Gtk::make_managed<SymbolImage>(NowPlaying::transportSymbol(kind, false), NowPlaying::transportSymbolSize(kind), FontWeight::semibold);
        symbol->set_size_request(24, 26);
        button->set_child(*symbol);
        PressableStyle::apply(*button);
        button->signal_clicked().connect([this, kind] { NowPlaying::sendTransport(*m_tab, kind); });
        // Only this symbol changes with the playing state, so it is the only one kept for
        // updatePlaying.
        if (kind == NowPlaying::Transport::playPause)
            m_playSymbol = symbol;
        m_transport[index] = button;
        transport->append(*button);
    }
    append(*transport);

    // The hide button, only while the pointer is over the card.
    m_hide = Gtk::make_managed<Gtk::Button>();
    m_hide->add_css_class("vn-now-playing-hide");
    auto* cross = Gtk::make_managed<SymbolImage>("xmark", 8.5, FontWeight::bold);
    m_hide->set_child(*cross);
    setTooltip(*m_hide, L("Masquer"));
    setAccessibleName(*m_hide, L("Masquer"));
    m_hide->set_valign(Gtk::Align::CENTER);
    // It keeps its place while hidden: a button that came in on hover
    // pushed the transport aside, under a pointer aiming at play/pause.
    m_hide->set_opacity(0);
    // Opacity alone would leave an invisible button that still takes clicks and keyboard focus, so
    // both are switched off as well. setHover turns them back on together.
    m_hide->set_can_target(false);
    m_hide->set_focusable(false);
    // A transparent widget is still announced by assistive technologies unless its hidden state is
    // set. The -1 ends the variable argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_hide->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // The card does not remove itself here; it only sets the flag on its tab.
    m_hide->signal_clicked().connect([this] { m_tab->mediaDismissed.set(true); });
    append(*m_hide);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        m_pointerEntered = true;
        setHover(true);
    });
    motion->signal_leave().connect([this] {
        m_pointerEntered = false;
        setHover(false);
    });
    add_controller(motion);
    // A card made under the pointer (the previous one was replaced while
    // the pointer rested on it) gets no crossing event: it asks where the
    // pointer is once it is on screen.
    signal_map().connect([this] { m_connections += Glib::signal_idle().connect([this] {
        // The pointer may have come in between mapping and this idle call; the controller is then
        // already following it, and no lookup or timer is needed.
        if (m_pointerEntered)
            return false;
        setHover(pointerIsOver());
        if (m_hover)
            watchPointerUntilItLeaves();
        // Returning false removes the idle source, so the check runs once for each mapping.
        return false;
    }); });

    auto& tabRef = *m_tab;
    m_connections += tabRef.mediaTitle.changed().connect([this] { updateTexts(); });
    m_connections += tabRef.mediaArtist.changed().connect([this] { updateTexts(); });
    // The address matters to the texts because the second line falls back to the site's host when
    // the artist is missing.
    m_connections += tabRef.url.changed().connect([this] { updateTexts(); });
    m_connections += tabRef.isPlayingMedia.changed().connect([this] { updatePlaying(); });
    m_connections += tabRef.mediaIsVideo.changed().connect([this] { updatePicture(); });
    m_connections += tabRef.favicon.changed().connect([this] { updatePicture(); });
    m_connections += tabRef.mediaArtwork.changed().connect([this] { loadArtwork(); });
    // Signals report only later changes, so the present values are read once by hand.
    // updatePicture has no call of its own here because loadArtwork starts with it.
    updateTexts();
    updatePlaying();
    loadArtwork();
}

NowPlayingCard::~NowPlayingCard()
{
    *m_alive = false;
    // The tab is shared and can outlive the card, so its signals, along with the idle and timer
    // sources, must stop calling into this object before it goes.
    m_connections.clear();
}

Gtk::Button& NowPlayingCard::transportButton(NowPlaying::Transport transport)
{
    return *m_transport[static_cast<size_t>(transport)];
}

void NowPlayingCard::updateTexts()
{
    m_title->set_text(m_tab->mediaTitle.get().value_or(""));
    m_artist->set_text(NowPlaying::artistLine(m_tab->mediaArtist.get(), m_tab->url.get()));
}

void NowPlayingCard::updatePlaying()
{
    bool playing = m_tab->isPlayingMedia.get();
    m_equalizer->set_visible(playing);
    m_playSymbol->setSymbolName(NowPlaying::transportSymbol(NowPlaying::Transport::playPause, playing));
    for (size_t index = 0; index < std::size(transports); ++index) {
        std::string name = transportLabel(transports[index], playing);
        setTooltip(*m_transport[index], name);
        setAccessibleName(*m_transport[index], name);
    }
}

// Shows exactly one of three layers: the artwork if it has loaded, else the favicon, else the
// symbol. Since the choice is made from current state, it can be called again after any change.
void NowPlayingCard::updatePicture()
{
    if (m_showsArtwork) {
        m_picture->set_visible(true);
        m_favicon->set_visible(false);
        m_symbol->set_visible(false);
        return;
    }
    m_picture->set_visible(false);
    auto favicon = FaviconView::textureOf(m_tab->favicon.get());
    m_favicon->set_paintable(favicon);
    m_favicon->set_visible(static_cast<bool>(favicon));
    m_symbol->setSymbolName(NowPlaying::fallbackSymbol(m_tab->mediaIsVideo.get()));
    m_symbol->set_visible(!favicon);
}

void NowPlayingCard::loadArtwork()
{
    // The old picture is dropped before the new load starts, so the favicon or symbol stands in
    // meanwhile and artwork of the previous track does not linger.
    m_showsArtwork = false;
    m_picture->set_paintable({});
    updatePicture();
    auto address = m_tab->mediaArtwork.get();
    if (!address)
        return;
    // The callback holds the flag weakly: the lock fails once the card is destroyed, and the value
    // is already false while its destructor runs.
    std::weak_ptr<bool> alive = m_alive;
    m_artwork.load(*address, [this, alive, address](TVImage image) {
        // The life check has to come before anything reached through this, m_tab included. If the
        // address goes from A to B while A loads, A's answer finds B in the tab and is dropped,
        // and B's answer is taken.
        auto living = alive.lock();
        // A card that went, or an address replaced meanwhile, takes nothing.
        if (!living || !*living || m_tab->mediaArtwork.get() != address)
            return;
        auto texture = tvTexture(image);
        // Without a texture nothing needs undoing, because the fallback was put up before the load
        // began.
        if (!texture)
            return;
        m_picture->set_paintable(texture);
        m_showsArtwork = true;
        updatePicture();
    });
}

// The one place where the hover state changes, so the button's opacity, targeting, focus and
// accessible state stay in agreement with m_hover. Repeated calls with the same value do nothing.
void NowPlayingCard::setHover(bool hover)
{
    if (m_hover == hover)
        return;
    m_hover = hover;
    m_hide->set_opacity(hover ? 1 : 0);
    m_hide->set_can_target(hover);
    m_hide->set_focusable(hover);
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_hide->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !hover, -1);
    if (hover)
        m_hide->add_css_class("vn-appearing");
    else
        m_hide->remove_css_class("vn-appearing");
}

void NowPlayingCard::watchPointerUntilItLeaves()
{
    // No crossing event told the controller the pointer came in, so none
    // will tell it the pointer left: the card looks until then.
    m_connections += Glib::signal_timeout().connect([this] {
        // Ends the polling once real crossing events have taken over or the hover was already
        // cleared; otherwise this timer could undo a state that the controller now governs.
        if (m_pointerEntered || !m_hover)
            return false;
        // Returning true keeps the timer going, so a departure is noticed at the next tick, about
        // 150 ms later at most when the main loop is free.
        if (pointerIsOver())
            return true;
        setHover(false);
        return false;
    }, 150);
}

// Asks the seat's pointer for its place on the window's surface and converts it to the card's
// coordinates. If any link is missing, such as a card not yet in a window, the answer is that the
// pointer is not over it.
bool NowPlayingCard::pointerIsOver()
{
    auto* native = get_native();
    auto display = get_display();
    if (!native || !display || !display->get_default_seat())
        return false;
    auto surface = native->get_surface();
    auto pointer = display->get_default_seat()->get_pointer();
    if (!surface || !pointer)
        return false;
    double x = 0;
    double y = 0;
    Gdk::ModifierType mask;
    if (!surface->get_device_position(pointer, x, y, mask))
        return false;
    double offsetX = 0;
    double offsetY = 0;
    native->get_surface_transform(offsetX, offsetY);
    // The surface can be larger than the widget drawn on it, for instance by a shadow, so the
    // offset is taken off first. With the pointer at (50, 40), an offset of (14, 12) and the card
    // at (20, 10) in the window, the result is (36, 28) and then (16, 18), inside the card.
    auto* root = dynamic_cast<Gtk::Widget*>(native);
    double cardX = 0;
    double cardY = 0;
    if (!root || !root->translate_coordinates(*this, x - offsetX, y - offsetY, cardX, cardY))
        return false;
    return contains(cardX, cardY);
}

std::optional<std::string> NowPlayingCard::shownSymbol() const
{
    if (!m_symbol->get_visible())
        return std::nullopt;
    return m_symbol->symbolName();
}

bool NowPlayingCard::showsFavicon() const
{
    return m_favicon->get_visible();
}

void NowPlayingCard::install()
{
    // The slot takes a plain factory; the managed card it returns belongs to whichever container
    // it is added to.
    SidebarActivity::Slots::nowPlayingCard = [](BrowserStore& store, const std::shared_ptr<BrowserTab>& tab) -> Gtk::Widget* {
        installAreaStylesheet("nowplaying.css");
        // Cards keep only a reference to the loader, so it must outlive them; as a function-local
        // static it is made on first use and shared by every card from this slot.
        static const NowPlayingArtwork artwork;
        return Gtk::make_managed<NowPlayingCard>(store, tab, artwork);
    };
}

}
