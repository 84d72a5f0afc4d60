/*
 * Lays out the header, a bar with the policy picker and the clear button, and a box of rows, then
 * keeps them in step with the stores. The fixed parts are made once in the constructor, while
 * reload rebuilds the rows whenever logbook.entries changes. The buttons never edit the rows
 * themselves: they call the LogbookStore, and the page follows its entries. The picker and
 * settings.logbookPolicy follow each other.
 */
#include "pages/LogbookPage.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/GlassCard.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "library/LogbookStore.h"
#include "pages/EmptyHint.h"
#include "platform/CountedText.h"
#include "platform/LocaleText.h"
#include "pages/LogbookPolicyOptions.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFavicon.h"
#include "pages/PageFrame.h"
#include "pages/PageHeader.h"
#include "pages/PageLabels.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/stringlist.h>

namespace vantrel {

std::string LogbookPage::subTabText(size_t count)
{
    if (count == 0)
        return {};
    return "· " + countedL(static_cast<int64_t>(count), "%d sous-onglet", "%d sous-onglets");
}

LogbookPage::LogbookPage(PageEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_environment(environment)
{
    add_css_class("vn-logbook-page");
    auto* frame = Gtk::make_managed<PageFrame>();
    append(*frame);
    auto& column = frame->column();
    column.append(*Gtk::make_managed<PageHeader>("archivebox.fill", "Logbook",
        "Les onglets fermés, retrouvables à tout moment — avec leurs sous-onglets."));

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bar->append(*pageLabel(L("À la fermeture d'un onglet"), FontWeight::regular, 12.5));
    // The picker's positions are those of logbookPolicyOptions(), and both handlers below
    // translate between index and policy through that same list.
    auto labels = Gtk::StringList::create({});
    for (const auto& option : logbookPolicyOptions())
        labels->append(option.label);
    m_picker = Gtk::make_managed<Gtk::DropDown>(labels);
    setAccessibleName(*m_picker, L("À la fermeture d'un onglet"));
    // Selects the option that matches the setting; `ask`, for example, is index 1. The test
    // against get_selected stops the round trip: a choice in the picker writes the setting, which
    // calls this again and finds the index already right.
    auto showPolicy = [this] {
        auto options = logbookPolicyOptions();
        for (size_t index = 0; index < options.size(); ++index) {
            if (options[index].policy == m_environment.settings.logbookPolicy.get() && m_picker->get_selected() != index)
                m_picker->set_selected(static_cast<guint>(index));
        }
    };
    // Runs before the selection signal is connected, so that showing the stored policy does not
    // count as a choice by the user.
    showPolicy();
    m_picker->property_selected().signal_changed().connect([this] {
        auto options = logbookPolicyOptions();
        guint index = m_picker->get_selected();
        // With nothing selected, GTK reports an invalid position far above the list's size, which
        // this test drops.
        if (index < options.size())
            m_environment.settings.logbookPolicy.set(options[index].policy);
    });
    environment.settings.logbookPolicy.changed().connect(showPolicy);
    bar->append(*m_picker);
    bar->append(*spacer());
    m_clear = Gtk::make_managed<Gtk::Button>(L("Tout effacer"));
    setAccessibleName(*m_clear, L("Tout effacer"));
    m_clear->add_css_class("destructive-action");
    m_clear->signal_clicked().connect([this] { m_environment.logbook.clear(); });
    bar->append(*m_clear);
    column.append(*bar);

    m_rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    column.append(*m_rows);
    environment.logbook.entries.changed().connect(sigc::mem_fun(*this, &LogbookPage::reload));
    // The first fill, for entries already in the store; reload uses m_clear and m_rows, so both
    // must exist by now.
    reload();
}

// Starts from an empty box each time, so no row can outlast its entry. Rows come in the order of
// the store's list, with no sorting here.
void LogbookPage::reload()
{
    while (auto* child = m_rows->get_first_child())
        m_rows->remove(*child);
    const auto& entries = m_environment.logbook.entries.get();
    m_clear->set_sensitive(!entries.empty());
    if (entries.empty()) {
        m_rows->append(*Gtk::make_managed<EmptyHint>("archivebox", "Aucun onglet fermé pour le moment."));
        return;
    }
    for (const auto& entry : entries)
        m_rows->append(*makeRow(entry));
}

// Returns a managed card, which the caller has to put into a container that then owns it.
Gtk::Widget* LogbookPage::makeRow(const LogbookEntry& entry)
{
    auto* card = Gtk::make_managed<GlassCard>(12, 0.1);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin(12);
    // An entry without a URL has no host: the icon is given none, and the host label below stays
    // empty.
    std::optional<std::string> host = entry.url ? entry.url->host() : std::nullopt;
    row->append(*Gtk::make_managed<PageFavicon>(host, entry.title, 20));

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_hexpand(true);
    texts->append(*pageLabel(entry.title, FontWeight::medium, 13.5));
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->append(*pageLabel(host.value_or(""), FontWeight::regular, 11, TextTone::secondary));
    if (!entry.children.empty())
        line->append(*pageLabel(subTabText(entry.children.size()), FontWeight::regular, 11, TextTone::secondary));
    line->append(*pageLabel(L("· fermé ") + relativeDate(entry.closedAt, m_environment.clock()), FontWeight::regular, 11, TextTone::tertiary));
    texts->append(*line);
    row->append(*texts);

    // The click comes long after this call, when `entry`, a reference into the store's list, may
    // no longer be valid. Reopening needs the whole entry, sub-tabs included, hence the copy;
    // removing needs only the id.
    LogbookEntry kept = entry;
    auto* reopen = Gtk::make_managed<Gtk::Button>(L("Rouvrir"));
    setAccessibleName(*reopen, L("Rouvrir") + std::string(" ") + entry.title);
    VnPrimaryButtonStyle::apply(*reopen, true);
    reopen->set_valign(Gtk::Align::CENTER);
    reopen->set_opacity(0.6);
    reopen->signal_clicked().connect([this, kept] { m_environment.logbook.reopen(kept, m_environment.browser); });
    row->append(*reopen);
    auto* trash = symbolButton("trash", "Retirer du Logbook", 13, [this, id = entry.id] { m_environment.logbook.remove(id); });
    trash->add_css_class("vn-secondary");
    // Invisible through opacity, the button still takes up its width, so nothing in the row moves
    // when it appears.
    trash->set_opacity(0);
    row->append(*trash);
    card->setChild(row);

    auto motion = Gtk::EventControllerMotion::create();
    // The bare pointers hold because the controller belongs to the card and both buttons sit
    // inside it.
    motion->signal_enter().connect([card, reopen, trash](double, double) {
        card->setOpacity(0.18);
        reopen->set_opacity(1);
        trash->set_opacity(1);
    });
    // Puts back the values set at construction (0.1, 0.6 and 0); the two places must change
    // together, or a row would look different after its first hover.
    motion->signal_leave().connect([card, reopen, trash] {
        card->setOpacity(0.1);
        reopen->set_opacity(0.6);
        trash->set_opacity(0);
    });
    card->add_controller(motion);
    return card;
}

}
