/*
 * Lays out one browser's line and redraws its changing parts on demand. The constructor builds the
 * fixed parts, an icon and a name, then creates the status, spinner and button and hands them to
 * the same display method the pane uses later. That method derives everything from its arguments
 * and remembers nothing, so calls may come in any order. The wording and the choice of warning
 * style come from the import pane's rules, not from the row.
 */
#include "settings/ImportBrowserRow.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "settings/ImportPaneRules.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

namespace vantrel {

ImportBrowserRow::ImportBrowserRow(SourceBrowser source, std::function<void()> import)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12)
    , m_source(source)
{
    add_css_class("vn-import-browser-row");
    set_margin_top(3);
    set_margin_bottom(3);

    // Without an icon, a frame of the same 34 pixels takes its place, so the names stay aligned
    // from row to row.
    if (auto icon = appIcon(source)) {
        auto* image = Gtk::make_managed<Gtk::Image>(icon);
        image->set_pixel_size(iconSize);
        image->set_size_request(iconSize, iconSize);
        image->set_valign(Gtk::Align::CENTER);
        append(*image);
    } else {
        auto* frame = Gtk::make_managed<Gtk::Box>();
        frame->set_size_request(iconSize, iconSize);
        // Set explicitly because GTK passes a child's wish to expand up to its parents: the
        // globe's own, needed to centre it, would otherwise widen the frame and push the name
        // away.
        frame->set_hexpand(false);
        frame->set_valign(Gtk::Align::CENTER);
        // With the icon size of 34 this gives a globe of 18 pixels, leaving 8 on each side of the
        // frame.
        auto* globe = Gtk::make_managed<SymbolImage>("globe", iconSize - 12 - 4);
        globe->add_css_class("vn-secondary");
        globe->set_hexpand(true);
        globe->set_halign(Gtk::Align::CENTER);
        globe->set_valign(Gtk::Align::CENTER);
        frame->append(*globe);
        append(*frame);
    }

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_valign(Gtk::Align::CENTER);
    // Takes up the spare width, which pushes the spinner and the button to the trailing end.
    texts->set_hexpand(true);
    m_name = Gtk::make_managed<Gtk::Label>(L(std::string(displayName(source))));
    m_name->set_xalign(0);
    applyFont(*m_name, uiFontName(FontWeight::semibold), 13);
    texts->append(*m_name);
    m_status = Gtk::make_managed<Gtk::Label>();
    m_status->add_css_class("vn-import-status");
    m_status->set_xalign(0);
    m_status->set_wrap(true);
    // Breaks inside a word when it is too long for the line, so a long status cannot force the row
    // wider.
    m_status->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    applyFont(*m_status, uiFontName(FontWeight::regular), 11);
    texts->append(*m_status);
    append(*texts);

    m_spinner = Gtk::make_managed<Gtk::Spinner>();
    m_spinner->set_valign(Gtk::Align::CENTER);
    m_spinner->set_size_request(16, 16);
    setAccessibleName(*m_spinner, formatL("Import de %@ en cours", { std::string(displayName(source)) }));
    append(*m_spinner);

    m_button = Gtk::make_managed<Gtk::Button>(L("Importer"));
    m_button->add_css_class("suggested-action");
    m_button->add_css_class("vn-import-button");
    m_button->set_valign(Gtk::Align::CENTER);
    // The callback moves into the signal connection; the row keeps no copy and does not start an
    // import itself.
    m_button->signal_clicked().connect(std::move(import));
    append(*m_button);

    // Has to come last, since it uses the status label, the spinner and the button. It gives the
    // row a complete state before the pane's first call: no report, nothing running, button
    // enabled.
    show(false, std::nullopt, false, true);
}

// Sets every changing part on each call, so no trace of the previous state remains.
void ImportBrowserRow::show(bool locked, const std::optional<BrowserImporter::Report>& report, bool running, bool enabled)
{
    m_status->set_text(ImportPaneRules::statusText(locked, report));
    bool warning = ImportPaneRules::statusIsWarning(locked, report);
    // Each branch removes the other style before adding its own. Rows are reused from one report
    // to the next, and both classes together would leave the colour to the style sheet's order.
    if (warning) {
        m_status->remove_css_class("vn-secondary");
        m_status->add_css_class("vn-import-warning");
    } else {
        m_status->remove_css_class("vn-import-warning");
        m_status->add_css_class("vn-secondary");
    }
    // Spinner and button are never visible together. The animation is stopped as well as hidden,
    // so an idle row does not keep it going.
    m_spinner->set_visible(running);
    m_spinner->set_spinning(running);
    m_button->set_visible(!running);
    // The presence of a report alone changes the label, whatever the report says: after an import
    // that went badly the button also reads "Réimporter".
    std::string title = report ? L("Réimporter") : L("Importer");
    m_button->set_label(title);
    // Read with the browser's name: a list of buttons all called
    // "Importer" tells a screen reader's user nothing.
    setAccessibleName(*m_button, title + " " + std::string(displayName(m_source)));
    m_button->set_sensitive(enabled);
}

}
