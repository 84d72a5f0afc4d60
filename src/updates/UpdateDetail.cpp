/*
 * Fills the update popover: a hero on top, then rows for the text, failure, progress, versions and
 * actions. The rows are thrown away and rebuilt as a whole when info or state changes, with
 * changes gathered into one idle turn; a progress change only moves the existing bar. The main
 * button closes the detail and starts a download that goes on to the installation without it.
 */
#include "updates/UpdateDetail.h"

#include "design/Color.h"
#include "design/Fonts.h"
#include "design/WrappingLabel.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "platform/Localize.h"
#include "updates/UpdateHero.h"
#include "updates/UpdateHighlights.h"
#include "updates/UpdatePresentation.h"
#include "updates/Updater.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

namespace vantrel {

namespace {

Gtk::Label* textLabel(const std::string& text, const std::string& face, double size, const char* cssClass = nullptr)
{
    auto* label = wrappingLabel(text, face, size, Gtk::Align::START);
    if (cssClass)
        label->add_css_class(cssClass);
    return label;
}

// A symbol beside a wrapping text, as one row.
Gtk::Box* symbolRow(const std::string& symbol, Gtk::Label& label, double size, const char* cssClass)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->add_css_class(cssClass);
    auto* image = Gtk::make_managed<SymbolImage>(symbol, size, FontWeight::regular);
    // Keeps the symbol beside the first line when the text wraps onto several.
    image->set_valign(Gtk::Align::START);
    row->append(*image);
    label.set_hexpand(true);
    row->append(label);
    return row;
}

}

UpdateDetail::UpdateDetail(Updater& updater, std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_updater(updater)
    , m_close(std::move(close))
{
    add_css_class("vn-update-detail");
    rebuildHero();
    m_rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    m_rows->set_margin(16);
    append(*m_rows);
    rebuildRows();
    // Rebuilt once the change is over: the change may come from a press of
    // one of the rows' own buttons.
    m_connections += updater.info.changed().connect([this] {
        // The hero shows only what comes from info, so a state change alone leaves it in place.
        m_heroChanged = true;
        scheduleRebuild();
    });
    m_connections += updater.state.changed().connect([this] { scheduleRebuild(); });
    m_connections += updater.progress.changed().connect([this] { updateProgress(); });
}

UpdateDetail::~UpdateDetail()
{
    m_connections.clear();
    // A rebuild still pending would otherwise run on a destroyed object.
    m_rebuild.disconnect();
}

// Several changes before the idle turn lead to one rebuild. An info change still counts when a
// state change scheduled the rebuild first, because m_heroChanged is read only when the idle
// callback runs.
void UpdateDetail::scheduleRebuild()
{
    if (m_rebuild.connected())
        return;
    m_rebuild = Glib::signal_idle().connect([this] {
        if (m_heroChanged)
            rebuildHero();
        m_heroChanged = false;
        rebuildRows();
        return false;
    });
}

void UpdateDetail::rebuildHero()
{
    const auto& info = m_updater.info.get();
    if (m_hero)
        remove(*m_hero);
    m_hero = Gtk::make_managed<UpdateHero>(info ? info->version : std::string(), displayKind(info), heroHeight);
    // The rows are already in the box on later rebuilds, so the new hero has to go in front of
    // them.
    prepend(*m_hero);
}

void UpdateDetail::rebuildRows()
{
    while (auto* child = m_rows->get_first_child())
        m_rows->remove(*child);
    // These pointers led to the rows just removed. Each stays null unless its row is made again
    // below, and updateProgress() relies on that for m_progress.
    m_title = m_notes = m_failure = m_securityNote = m_verified = nullptr;
    m_highlights = nullptr;
    m_progress = nullptr;
    m_later = nullptr;

    const auto& info = m_updater.info.get();
    const auto& state = m_updater.state.get();
    auto kind = displayKind(info);

    if (info && info->title) {
        m_title = textLabel(*info->title, displayFontName(FontWeight::semibold), 17);
        m_rows->append(*m_title);
    }
    if (info) {
        // Highlights take precedence over notes; an empty list counts as none and falls back to
        // the notes.
        if (info->highlights && !info->highlights->empty()) {
            m_highlights = Gtk::make_managed<UpdateHighlights>(*info->highlights, false);
            m_rows->append(*m_highlights);
        } else if (info->notes) {
            m_notes = textLabel(*info->notes, uiFontName(FontWeight::regular), 12.5);
            m_rows->append(*m_notes);
        }
    }
    if (state.is(UpdateState::Case::failed)) {
        m_failure = textLabel(state.message, uiFontName(FontWeight::regular), 11.5);
        m_rows->append(*symbolRow("exclamationmark.triangle.fill", *m_failure, 11.5, "vn-update-failure"));
    }
    if (info && info->isSecurity()) {
        m_securityNote = textLabel(L("Correctif de sécurité : installé automatiquement, sans rien vous demander."), uiFontName(FontWeight::regular), 11);
        m_rows->append(*symbolRow("checkmark.shield", *m_securityNote, 11, "vn-secondary"));
    }
    if (UpdateBadgeTexts::isWorking(state)) {
        m_progress = Gtk::make_managed<Gtk::ProgressBar>();
        m_progress->add_css_class("vn-update-progress");
        m_progress->add_css_class(std::string("vn-update-kind-") + std::string(rawValue(kind)));
        m_rows->append(*m_progress);
        // A new bar starts empty, so the current value is applied now instead of at the next
        // progress change.
        updateProgress();
    }

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    footer->set_valign(Gtk::Align::CENTER);
    auto* versions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    versions->set_valign(Gtk::Align::CENTER);
    versions->set_hexpand(true);
    m_version = textLabel(formatL("Vous avez la %@", { m_updater.appShortVersion() }), uiFontName(FontWeight::regular), 10.5, "vn-secondary");
    m_version->set_wrap(false);
    versions->append(*m_version);
    // Said only where it is so: the digest and the signature are checked
    // before anything installs.
    if (m_updater.verifiesDigestAndSignature()) {
        m_verified = textLabel(L("Vérifiée par empreinte SHA-256"), uiFontName(FontWeight::regular), 10, "vn-tertiary");
        m_verified->set_wrap(false);
        versions->append(*m_verified);
    }
    footer->append(*versions);
    if (UpdateBadgeTexts::canPutAside(info)) {
        m_later = Gtk::make_managed<Gtk::Button>(L("Plus tard"));
        m_later->set_valign(Gtk::Align::CENTER);
        VnQuietButtonStyle::apply(*m_later);
        m_later->signal_clicked().connect([this] {
            // The local copy can still be called after dismiss(), whatever the dismissal has done
            // to this detail.
            auto close = m_close;
            m_updater.dismiss();
            if (close)
                close();
        });
        footer->append(*m_later);
    }
    m_primary = Gtk::make_managed<Gtk::Button>(UpdateBadgeTexts::primaryAction(state));
    m_primary->set_valign(Gtk::Align::CENTER);
    VnPrimaryButtonStyle::apply(*m_primary, true);
    // While the updater is working the button stays visible but cannot start a second download.
    m_primary->set_sensitive(!UpdateBadgeTexts::isWorking(state));
    m_primary->signal_clicked().connect([this] { install(); });
    footer->append(*m_primary);
    m_rows->append(*footer);
}

void UpdateDetail::updateProgress()
{
    // There is a bar only while the updater is working. Values outside the range are cut, so 1.2
    // shows as a full bar.
    if (m_progress)
        m_progress->set_fraction(std::clamp(m_updater.progress.get(), 0.0, 1.0));
}

void UpdateDetail::install()
{
    // The popover closes first; the updater outlives it and carries on.
    Updater& updater = m_updater;
    auto close = m_close;
    if (close)
        close();
    // Captures the updater and not `this`, since the closed popover drops the detail on an idle
    // turn that may come before the download ends. When the result is false, nothing is installed
    // from here.
    updater.download([&updater](bool staged) {
        if (staged)
            updater.installAndRelaunch(true);
    });
}

}
