/*
 * Builds the simple mode banner as one row: a gradient badge, two texts and a switch made from the
 * simpleMode setting. The background and the hairline border are painted by the card's own
 * drawBehind and drawInFront, around the child row. Badge and background share badgeGradient,
 * opaque for the first and at 0.12 for the second, so their colours stay matched. The larger
 * switch comes from a style rule that the constructor installs before it builds the row.
 */
#include "settings/SimpleModeCard.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "settings/SettingsSwitch.h"
#include "storage/SettingsStore.h"

#include <gdkmm/display.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

namespace vantrel {

namespace {

// The switch at the large control size: a wider track and a bigger knob.
void installLargeSwitchStyle()
{
    // Set only once a display exists, so a call made without one leaves it false and a later card
    // tries again. After that, further cards add no second provider.
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display)
        return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    // A 26px slider with a 2px margin on both sides takes 30px, which sets the height of the
    // track. The rule is tied to the vn-large-switch class, so other switches keep their size.
    provider->load_from_data("switch.vn-large-switch { border-radius: 9999px; }\n"
                             "switch.vn-large-switch > slider { min-width: 26px; min-height: 26px; margin: 2px; }\n");
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The direction is left to the caller: the badge runs corner to corner, the card from its leading
// to its trailing edge.
LinearGradient badgeGradient(double opacity, UnitPoint start, UnitPoint end)
{
    return LinearGradient::evenlySpaced({ Color::fromHex(SimpleModeCard::startColor).withOpacity(opacity),
                                            Color::fromHex(SimpleModeCard::endColor).withOpacity(opacity) },
        start, end);
}

// The white symbol of the mode on the gradient's rounded square.
class SimpleModeBadge : public DecoratedBin {
public:
    SimpleModeBadge()
    {
        add_css_class("vn-simple-mode-badge");
        // A size request is a minimum, not a fixed size, so the badge can still be given more room
        // than 54.
        set_size_request(static_cast<int>(SimpleModeCard::badgeSize), static_cast<int>(SimpleModeCard::badgeSize));
        set_valign(Gtk::Align::CENTER);
        auto* symbol = Gtk::make_managed<SymbolImage>("hand.point.up.left.and.text.fill", 26, FontWeight::semibold);
        symbol->add_css_class("vn-simple-mode-badge-symbol");
        symbol->set_halign(Gtk::Align::CENTER);
        symbol->set_valign(Gtk::Align::CENTER);
        setChild(symbol);
    }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override
    {
        // Centres the square in whatever space was allotted, so the badge never stretches: in a
        // width of 54 and a height of 80 it is drawn at x 0, y 13.
        double size = SimpleModeCard::badgeSize;
        graphene_rect_t bounds = drawing::rect((width - size) / 2, (height - size) / 2, size, size);
        drawing::fillRoundedGradient(snapshot, bounds, SimpleModeCard::cornerRadius,
            badgeGradient(1, UnitPoint::topLeading(), UnitPoint::bottomTrailing()));
    }
};

}

// The label and switch pointers are borrowed: the widgets are managed and belong to the row, which
// setChild hands to the card.
SimpleModeCard::SimpleModeCard(SettingsStore& settings)
{
    installLargeSwitchStyle();
    add_css_class("vn-simple-mode-card");
    set_hexpand(true);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    row->set_margin(16);
    row->append(*Gtk::make_managed<SimpleModeBadge>());

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts->set_valign(Gtk::Align::CENTER);
    // The texts take the spare width, which pushes the switch to the far end.
    texts->set_hexpand(true);
    m_title = Gtk::make_managed<Gtk::Label>(L("Mode simple"));
    m_title->set_xalign(0);
    applyFont(*m_title, uiFontName(FontWeight::semibold), 15);
    texts->append(*m_title);
    m_explanation = Gtk::make_managed<Gtk::Label>(
        L("Pour un parent, un grand-parent ou quelqu'un qui découvre internet : de gros boutons écrits en toutes lettres, une seule barre de recherche, de grandes tuiles vers ses sites, et rien qui puisse les perdre."));
    m_explanation->add_css_class("vn-secondary");
    m_explanation->set_xalign(0);
    m_explanation->set_wrap(true);
    // Breaks between words where possible, and inside a word when it alone is wider than the line.
    m_explanation->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Wraps in the pane's width instead of widening it.
    m_explanation->set_max_width_chars(40);
    applyFont(*m_explanation, uiFontName(FontWeight::regular), 11.5);
    texts->append(*m_explanation);
    row->append(*texts);

    m_switch = settingsSwitch(settings.simpleMode);
    m_switch->add_css_class("vn-large-switch");
    m_switch->set_valign(Gtk::Align::CENTER);
    // The visible title is a separate label, so the switch needs its own name for screen readers.
    setAccessibleName(*m_switch, L("Mode simple"));
    row->append(*m_switch);
    setChild(row);
}

void SimpleModeCard::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    drawing::fillRoundedGradient(snapshot, drawing::rect(0, 0, width, height), cornerRadius,
        badgeGradient(tintOpacity, UnitPoint::leading(), UnitPoint::trailing()));
}

void SimpleModeCard::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    // Read at each draw, so the border follows the current text colour, light or dark.
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    drawing::strokeInside(snapshot, drawing::rect(0, 0, width, height), cornerRadius, 0.6, primary.withOpacity(0.08));
}

}
