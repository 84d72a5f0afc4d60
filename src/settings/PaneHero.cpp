/*
 * Lays out a row of badge and texts once, then fills it through setPane, which the constructor
 * also uses for the first pane. setPane changes the texts, the badge and m_pane together. The two
 * drawing hooks take their colours from m_pane each time they run, so the redraw queued at the end
 * of setPane is what brings the background and the border in line with the new pane.
 */
#include "settings/PaneHero.h"

#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "settings/PaneIcon.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vantrel {

PaneHero::PaneHero(SettingsPane pane)
    : m_pane(pane)
{
    add_css_class("vn-pane-hero");
    set_hexpand(true);
    m_row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    // Holds the content off the coloured edge, since drawBehind fills the whole width and height.
    m_row->set_margin(18);
    m_row->set_valign(Gtk::Align::CENTER);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    m_title = Gtk::make_managed<Gtk::Label>();
    m_title->add_css_class("vn-pane-hero-title");
    m_title->set_xalign(0);
    m_title->set_wrap(true);
    applyFont(*m_title, displayFontName(FontWeight::medium), 26);
    texts->append(*m_title);
    m_subtitle = Gtk::make_managed<Gtk::Label>();
    m_subtitle->add_css_class("vn-pane-hero-subtitle");
    m_subtitle->add_css_class("vn-secondary");
    m_subtitle->set_xalign(0);
    m_subtitle->set_wrap(true);
    // Affects only the natural size the label asks for, worked out with breaks between words;
    // set_wrap is what lets the text wrap in the width it gets.
    m_subtitle->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    applyFont(*m_subtitle, uiFontName(FontWeight::regular), 13);
    texts->append(*m_subtitle);
    m_row->append(*texts);
    setChild(m_row);
    // Comes last because it needs the row and both labels. m_pane already equals the argument
    // here, so it is the null m_icon that gets the call past the early return.
    setPane(pane);
}

void PaneHero::setPane(SettingsPane pane)
{
    if (m_icon && pane == m_pane)
        return;
    m_pane = pane;
    m_title->set_text(paneTitle(pane));
    m_subtitle->set_text(paneSubtitle(pane));
    // The badge is a drawing of one pane: a new one replaces the old.
    if (m_icon)
        m_row->remove(*m_icon);
    // The row's reference kept the old badge alive, so the pointer is replaced at once. A
    // reference taken from icon() must not be kept across a change of pane.
    m_icon = Gtk::make_managed<PaneIcon>(pane, 54);
    // Put in front because the texts are already in the row.
    m_row->prepend(*m_icon);
    queue_draw();
}

void PaneHero::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    PaneColors colors = paneColors(m_pane);
    drawing::fillRoundedGradient(snapshot, drawing::rect(0, 0, width, height), cornerRadius,
        LinearGradient::evenlySpaced({ colors.light.withOpacity(0.14), colors.dark.withOpacity(0.14) }, UnitPoint::topLeading(),
            UnitPoint::bottomTrailing()));
}

void PaneHero::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    // Uses the same bounds and radius as the fill, so border and background follow one outline.
    drawing::strokeInside(snapshot, drawing::rect(0, 0, width, height), cornerRadius, 0.7, paneColors(m_pane).light.withOpacity(0.25));
}

}
