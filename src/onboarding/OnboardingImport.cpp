/*
 * Lists the browsers the model found and lets each be imported with a click. The rows hold no
 * import state of their own beyond what they need for drawing: a click goes to the model's tap(),
 * and the model's change signal makes every row read its status, mark and report again through
 * refresh(). OnboardingImport owns the model and hands each row a reference to it, so the model
 * has to exist before the rows are made.
 */
#include "onboarding/OnboardingImport.h"

#include "design/Accessibility.h"
#include "design/Color.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/spinner.h>

namespace vantrel {

namespace {

constexpr double rowRadius = 13;
constexpr double markPointSize = 15;

}

OnboardingImportRow::OnboardingImportRow(SourceBrowser source, OnboardingImportModel& model)
    : m_source(source)
    , m_model(model)
{
    add_css_class("vn-onboarding-import-row");
    set_has_frame(false);
    set_size_request(-1, height);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin_start(14);
    row->set_margin_end(14);
    row->set_valign(Gtk::Align::CENTER);

    // Icon and globe both occupy a 28 by 28 box, so the names line up whichever is used. The globe
    // is drawn smaller inside it, at 28 / 1.25 = 22.4 points.
    if (auto icon = appIcon(source)) {
        auto* image = Gtk::make_managed<Gtk::Image>(icon);
        image->set_pixel_size(iconSide);
        image->set_size_request(iconSide, iconSide);
        image->set_valign(Gtk::Align::CENTER);
        row->append(*image);
        m_hasAppIcon = true;
    } else {
        auto* globe = Gtk::make_managed<SymbolImage>("globe", iconSide / 1.25);
        globe->add_css_class("vn-onboarding-import-globe");
        globe->setColorOpacity(0.7);
        globe->set_size_request(iconSide, iconSide);
        globe->set_valign(Gtk::Align::CENTER);
        row->append(*globe);
    }

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_valign(Gtk::Align::CENTER);
    // The texts take the spare width, which pushes the spinner or mark to the right end of the
    // row.
    texts->set_hexpand(true);
    // Brand names are shown as they are.
    m_name = Gtk::make_managed<Gtk::Label>(std::string(displayName(source)));
    m_name->set_xalign(0);
    applyFont(*m_name, uiFontName(FontWeight::semibold), 13);
    texts->append(*m_name);
    m_status = Gtk::make_managed<Gtk::Label>();
    m_status->add_css_class("vn-onboarding-import-status");
    m_status->set_xalign(0);
    // One line with an ellipsis, so that a long status does not make the row taller.
    m_status->set_lines(1);
    m_status->set_ellipsize(Pango::EllipsizeMode::END);
    applyFont(*m_status, uiFontName(FontWeight::regular), 11);
    texts->append(*m_status);
    row->append(*texts);

    // Spinner and mark are both built once; refresh() shows one and hides the other.
    m_spinner = Gtk::make_managed<Gtk::Spinner>();
    m_spinner->set_valign(Gtk::Align::CENTER);
    m_spinner->set_size_request(16, 16);
    row->append(*m_spinner);
    m_mark = Gtk::make_managed<SymbolImage>("arrow.down.circle", markPointSize, FontWeight::medium);
    m_mark->set_valign(Gtk::Align::CENTER);
    row->append(*m_mark);
    set_child(*row);

    PressableStyle::apply(*this);
    // A refused tap asks for the tooltip right away, so the reason appears without the pointer
    // having to move. Its text is the one refresh() last set. Other outcomes need nothing here, as
    // the row is redrawn through the model's change signal.
    signal_clicked().connect([this] {
        if (m_model.tap(m_source) == OnboardingImportModel::TapOutcome::refused)
            trigger_tooltip_query();
    });
    // Needs the labels, the spinner and the mark, so it comes after all of them.
    refresh();
}

// Can be called any number of times and from any earlier state. For that reason each branch also
// undoes the other's work: classes are removed, the opacity is restored, and the tooltip and
// description are cleared when there is none.
void OnboardingImportRow::refresh()
{
    auto status = m_model.status(m_source);
    m_status->set_text(status.text);
    if (status.warning) {
        m_status->add_css_class("vn-onboarding-import-warning");
        m_status->set_opacity(1);
    } else {
        m_status->remove_css_class("vn-onboarding-import-warning");
        // Quieter than the name, and still read where the aurora lightens
        // the card.
        m_status->set_opacity(0.82);
    }
    if (status.tooltip.empty()) {
        set_has_tooltip(false);
    } else {
        setTooltip(*this, status.tooltip);
    }
    // The row is read out as one phrase, the browser's name, a comma and then its status, so
    // progress is heard without visiting the labels.
    setAccessibleName(*this, std::string(displayName(m_source)) + ", " + status.text);
    // The refused folder is told to screen readers as well.
    if (status.tooltip.empty())
        resetAccessibleDescription(*this);
    else
        setAccessibleDescription(*this, status.tooltip);

    auto mark = m_model.mark(m_source);
    // Three looks follow from the mark: the spinner while running, a green-styled check when done,
    // and the faint download arrow for the rest.
    bool running = mark == OnboardingImportModel::Mark::progress;
    m_spinner->set_visible(running);
    m_spinner->set_spinning(running);
    m_mark->set_visible(!running);
    // Removed first and added again only when done, so a row that leaves that state loses its
    // style.
    m_mark->remove_css_class("vn-onboarding-import-done");
    if (mark == OnboardingImportModel::Mark::done) {
        m_mark->setSymbolName("checkmark.circle.fill");
        m_mark->add_css_class("vn-onboarding-import-done");
        m_mark->setColorOpacity(1);
    } else {
        m_mark->setSymbolName("arrow.down.circle");
        m_mark->setColorOpacity(0.35);
    }
    // Follows the presence of a report rather than the mark, and only sets the background strength
    // in snapshot_vfunc(); the redraw asked for below makes it show.
    m_imported = m_model.report(m_source) != nullptr;
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_BUSY, running ? TRUE : FALSE, -1);
    queue_draw();
}

void OnboardingImportRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    // The background and border are painted before the base class draws, so the icon and texts lie
    // on top. A row with a report gets twice the fill, 0.1 instead of 0.05.
    drawing::fillRounded(s, bounds, rowRadius, Color { 1, 1, 1, m_imported ? 0.1 : 0.05 });
    drawing::strokeInside(s, bounds, rowRadius, 1, Color { 1, 1, 1, 0.08 });
    Gtk::Button::snapshot_vfunc(snapshot);
}

// The browsers are read once, here; later changes refresh the existing rows but add or remove
// none.
OnboardingImport::OnboardingImport(OnboardingImportModel::Services services, Gtk::Widget* header)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_model(std::make_unique<OnboardingImportModel>(std::move(services)))
{
    // After the wizard's own sheet, so that these rules come first where
    // both style the same label.
    installAreaStylesheet("onboarding.css");
    installAreaStylesheet("onboarding-import.css");
    add_css_class("vn-onboarding-import");
    // Centred in the height the wizard gives the step.
    set_valign(Gtk::Align::CENTER);
    set_vexpand(true);
    set_hexpand(true);
    if (header)
        append(*header);
    for (SourceBrowser source : m_model->browsers()) {
        auto* row = Gtk::make_managed<OnboardingImportRow>(source, *m_model);
        // The box keeps the model's order for display, while the map serves lookup and refreshing.
        // It holds one row per source, so a source listed twice would leave its first row without
        // updates.
        m_rows[source] = row;
        append(*row);
    }
    // Only browsers whose data is here are offered: with none, say so
    // rather than leave the pane empty.
    if (m_rows.empty()) {
        auto* none = Gtk::make_managed<Gtk::Label>(L("Aucun autre navigateur trouvé sur cet ordinateur."));
        none->add_css_class("vn-onboarding-import-none");
        none->set_opacity(0.82);
        none->set_wrap(true);
        none->set_justify(Gtk::Justification::CENTER);
        applyFont(*none, uiFontName(FontWeight::regular), 13);
        // Kept only in this case, so noBrowserLabel() also tells whether the list was empty.
        m_noBrowser = none;
        append(*none);
    }
    m_footnote = Gtk::make_managed<Gtk::Label>(L("Mots de passe : Réglages › Importer, à partir d'un fichier CSV."));
    m_footnote->add_css_class("vn-onboarding-import-footnote");
    // The quietest text of the step, as far as it still reads on the card
    // (at 0.35 it fell to 2.8:1).
    m_footnote->set_opacity(0.8);
    m_footnote->set_wrap(true);
    m_footnote->set_justify(Gtk::Justification::CENTER);
    m_footnote->set_margin_top(4);
    applyFont(*m_footnote, uiFontName(FontWeight::regular), 11);
    append(*m_footnote);

    // The signal does not say which browser changed, so all rows are refreshed. The connection is
    // held by the last member, which is destroyed before the rows' map and the model.
    m_connections += m_model->changed().connect([this] {
        for (auto& [source, row] : m_rows)
            row->refresh();
    });
}

OnboardingImport::~OnboardingImport() = default;

// Returns null for a browser that was not found on this computer, so callers have to check.
OnboardingImportRow* OnboardingImport::row(SourceBrowser source)
{
    auto found = m_rows.find(source);
    return found == m_rows.end() ? nullptr : found->second;
}

}
