/*
 * Builds a card with an icon, two lines of text and a button, then rewrites only what depends on
 * the import's result. The constructor lays out the widgets once and keeps pointers to the detail
 * label and the button; show() fills both from ImportPaneRules. A click runs the given callback
 * and changes nothing here, so whoever runs the import passes its result to show(). The background
 * and outline are painted separately and share one corner radius.
 */
#include "settings/ArcImportBanner.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "settings/ImportPaneRules.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace vantrel {

ArcImportBanner::ArcImportBanner(std::function<void()> import)
{
    add_css_class("vn-arc-banner");
    set_hexpand(true);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    row->set_margin(16);
    if (auto icon = appIcon(SourceBrowser::arc)) {
        auto* image = Gtk::make_managed<Gtk::Image>(icon);
        image->set_pixel_size(44);
        row->append(*image);
    } else {
        // The 30-pixel globe gets the same 44 by 44 space as the icon, so the texts start at the
        // same place either way.
        auto* globe = Gtk::make_managed<SymbolImage>("globe", 30);
        globe->set_size_request(44, 44);
        globe->set_valign(Gtk::Align::CENTER);
        row->append(*globe);
    }

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(L("Vos espaces Arc"));
    title->set_xalign(0);
    applyFont(*title, uiFontName(FontWeight::semibold), 14);
    texts->append(*title);
    m_detail = Gtk::make_managed<Gtk::Label>();
    m_detail->add_css_class("vn-secondary");
    m_detail->set_xalign(0);
    m_detail->set_wrap(true);
    // A word too long for the line is broken inside rather than widening the banner.
    m_detail->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    applyFont(*m_detail, uiFontName(FontWeight::regular), 11.5);
    texts->append(*m_detail);
    row->append(*texts);

    m_button = Gtk::make_managed<Gtk::Button>();
    m_button->add_css_class("suggested-action");
    m_button->set_valign(Gtk::Align::CENTER);
    m_button->signal_clicked().connect(std::move(import));
    row->append(*m_button);
    setChild(row);
    // Comes last: show() writes through m_detail and m_button, which are null until created above.
    show(std::nullopt);
}

// Without a result, gives the texts for before an import. This overload hides Gtk::Widget::show(),
// so a call without arguments does not compile on this type.
void ArcImportBanner::show(const std::optional<BrowserImporter::ArcImportCounts>& result)
{
    m_detail->set_text(ImportPaneRules::arcDetailText(result));
    m_button->set_label(ImportPaneRules::arcButtonTitle(result));
    // Set along with the label, so that screen readers announce the same action as the one
    // displayed.
    setAccessibleName(*m_button, ImportPaneRules::arcButtonTitle(result));
}

void ArcImportBanner::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    drawing::fillRoundedGradient(snapshot, drawing::rect(0, 0, width, height), cornerRadius,
        LinearGradient::evenlySpaced({ Color::fromHex("#FF6B6B").withOpacity(0.12), Color::fromHex("#5B6CF0").withOpacity(0.12) },
            UnitPoint::leading(), UnitPoint::trailing()));
}

void ArcImportBanner::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    // Read at each drawing instead of being stored, so the outline uses the widget's current
    // foreground colour.
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    drawing::strokeInside(snapshot, drawing::rect(0, 0, width, height), cornerRadius, 0.6, primary.withOpacity(0.08));
}

}
