/*
 * Builds the card that presents an installed release over a darkened window, and drives its
 * entrance and its closing. The constructor makes the whole widget tree once, while mapping and
 * unmapping the view start and stop what depends on a window: the default button, the Return key
 * and the delayed entrance. One animated value, 0 when hidden and 1 when settled, sets the opacity
 * of veil and card and the card's scale. The button, the key and a click on the veil all end in
 * close(), which tells the updater once.
 */
#include "updates/WhatsNewView.h"

#include "design/Fonts.h"
#include "design/Typography.h"
#include "design/VnPanel.h"
#include "design/VnPrimaryButtonStyle.h"
#include "platform/Localize.h"
#include "updates/FixedWidth.h"
#include "updates/UpdateHero.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdatePresentation.h"
#include "updates/Updater.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace vantrel {

WhatsNewView::WhatsNewView(Updater& updater, UpdateInfo info)
    : m_updater(updater)
    , m_info(std::move(info))
{
    add_css_class("vn-whats-new");
    set_hexpand(true);
    set_vexpand(true);

    auto* veil = Gtk::make_managed<Gtk::Box>();
    veil->add_css_class("vn-whats-new-veil");
    veil->set_hexpand(true);
    veil->set_vexpand(true);
    auto click = Gtk::GestureClick::create();
    // The second release of a double click reports 2 presses and is ignored. The card is a sibling
    // of the veil, not its child, so clicks on the card do not arrive here.
    click->signal_released().connect([this](int presses, double, double) {
        if (presses == 1)
            close();
    });
    veil->add_controller(click);
    m_veil = veil;
    set_child(*veil);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content->add_css_class("vn-whats-new-card");
    content->set_overflow(Gtk::Overflow::HIDDEN);
    m_hero = Gtk::make_managed<UpdateHero>(m_info.version, m_info.displayKind(), heroHeight);
    content->append(*m_hero);

    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    rows->set_margin(24);
    m_title = Gtk::make_managed<Gtk::Label>(m_info.title ? *m_info.title : L("Bienvenue dans cette nouvelle version"));
    applyFont(*m_title, displayFontName(FontWeight::semibold), 22);
    m_title->set_xalign(0);
    m_title->set_wrap(true);
    rows->append(*m_title);
    // Highlights win over notes, and an empty highlight list counts as none. With neither, the
    // card goes from title to footer, and highlights() and notesLabel() return null.
    if (m_info.highlights && !m_info.highlights->empty()) {
        m_highlights = Gtk::make_managed<UpdateHighlights>(*m_info.highlights, true);
        rows->append(*m_highlights);
    } else if (m_info.notes) {
        m_notes = Gtk::make_managed<Gtk::Label>(*m_info.notes);
        applyFont(*m_notes, uiFontName(FontWeight::regular), 14);
        m_notes->set_xalign(0);
        m_notes->set_wrap(true);
        // Breaks inside a word when it is wider than the line, so a long unbroken word cannot push
        // the card past its fixed width.
        m_notes->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        rows->append(*m_notes);
    }
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* reassurance = Gtk::make_managed<Gtk::Label>(L("Vos onglets, espaces et réglages sont là, comme vous les aviez laissés."));
    applyFont(*reassurance, uiFontName(FontWeight::regular), 11.5);
    reassurance->add_css_class("vn-secondary");
    reassurance->set_xalign(0);
    reassurance->set_wrap(true);
    reassurance->set_hexpand(true);
    reassurance->set_valign(Gtk::Align::CENTER);
    footer->append(*reassurance);
    m_start = Gtk::make_managed<Gtk::Button>(L("C'est parti"));
    m_start->set_valign(Gtk::Align::CENTER);
    VnPrimaryButtonStyle::apply(*m_start, false);
    m_start->signal_clicked().connect([this] { close(); });
    footer->append(*m_start);
    rows->append(*footer);
    content->append(*rows);

    m_card = Gtk::make_managed<VnPanel>();
    m_card->setChild(Gtk::make_managed<FixedWidth>(cardWidth, *content));
    m_card->set_halign(Gtk::Align::CENTER);
    m_card->set_valign(Gtk::Align::CENTER);
    add_overlay(*m_card);

    // Return closes the card wherever the focus is in the window, before a
    // focused field of the page under the veil could take it: the key is
    // caught on its way down from the window while the card shows.
    m_keys = Gtk::EventControllerKey::create();
    m_keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            // Returning true stops the key here, so the focused start button is not activated by
            // the same press. Other keys travel on to the page.
            if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
                return false;
            close();
            return true;
        },
        false);

    m_appear.changed().connect([this] { updateAppearance(); });
    updateAppearance();
    // The window is known only once the view sits in one, so the key controller is added here and
    // not in the constructor. m_keysWindow remembers where it went and keeps a second map from
    // adding it twice.
    signal_map().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
            window->set_default_widget(*m_start);
            m_start->grab_focus();
            if (!m_keysWindow) {
                window->add_controller(m_keys);
                m_keysWindow = window;
            }
        }
        // Each showing starts hidden again. Dropping the old timer first leaves one pending
        // entrance at most; it fires after 400 ms, and false makes it run once.
        m_appear.setValue(0);
        m_delay.disconnect();
        m_delay = Glib::signal_timeout().connect(
            [this] {
                m_appear.animateTo(1, entranceSpring);
                return false;
            },
            static_cast<unsigned>(entranceDelay * 1000));
    });
    signal_unmap().connect([this] {
        m_delay.disconnect();
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        // Another widget may have become the window's default meanwhile; that one is left in
        // place.
        if (window && window->get_default_widget() == m_start)
            window->unset_default_widget();
        releaseKeys();
    });
}

// The timer and the key controller both call into this object and are held outside it, by the main
// loop and the window, so they have to go first.
WhatsNewView::~WhatsNewView()
{
    m_delay.disconnect();
    releaseKeys();
}

void WhatsNewView::releaseKeys()
{
    if (m_keysWindow)
        m_keysWindow->remove_controller(m_keys);
    m_keysWindow = nullptr;
}

// The value may run past 1 while the spring settles. At 1.1 the veil is at 0.44 and the scale at
// 1.006, while the card's opacity stops at 1; at 0 the card is at scale 0.94 and invisible.
void WhatsNewView::updateAppearance()
{
    double appear = std::clamp(m_appear.value(), 0.0, 1.2);
    m_veil->set_opacity(std::clamp(veilOpacity * appear, 0.0, 1.0));
    m_card->setContentScale(0.94 + 0.06 * appear);
    m_card->setContentOpacity(std::clamp(appear, 0.0, 1.0));
}

void WhatsNewView::close()
{
    if (m_closed)
        return;
    // Set before the call, so that a close() arriving during it returns at once.
    m_closed = true;
    m_updater.closeWhatsNew();
}

}
