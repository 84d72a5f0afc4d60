/*
 * Runs a button whose popover asks which kinds of browsing data to erase. A click goes to open(),
 * which throws away any earlier popover, builds a new one with its boxes ticked and shows it.
 * Toggling a box re-evaluates the confirm button, and confirming reads the boxes, hands the answer
 * to BrowsingDataClearing::clear and closes the popover. The widget pointers belong to the latest
 * popover, so they are of use only after open() has run.
 */
#include "pages/ClearAllButton.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "pages/PageEnvironment.h"
#include "pages/PageLabels.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>

namespace vantrel {

namespace {

struct Kind {
    const char* label;
    const char* caption;
};

// The order is a contract: index 0 to 3 here is also the index in m_checks and the field order of
// BrowsingDataChoices. m_checks has four slots, so a fifth kind needs a larger array and a new
// field.
constexpr Kind kinds[] = {
    { "Historique", "Toutes les pages visitées" },
    { "Cookies et données des sites", "Vous serez déconnecté des sites" },
    { "Cache", "Images et fichiers gardés pour aller plus vite" },
    { "Logbook", "Les onglets fermés" },
};

}

ClearAllButton::ClearAllButton(PageEnvironment& environment)
    : m_environment(environment)
{
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    content->append(*Gtk::make_managed<SymbolImage>("trash", 12));
    content->append(*Gtk::make_managed<Gtk::Label>(L("Tout effacer…")));
    set_child(*content);
    setAccessibleName(*this, L("Tout effacer…"));
    VnQuietButtonStyle::apply(*this);
    signal_clicked().connect(sigc::mem_fun(*this, &ClearAllButton::open));
    // The popover must leave before the toolkit finalizes the button.
    signal_destroy().connect([this] {
        // set_parent() ties the popover to the button outside set_child(), so it has to be
        // detached by hand. Nulling the pointer keeps the destructor from unparenting it a second
        // time.
        if (m_popover) {
            m_popover->unparent();
            m_popover = nullptr;
        }
    });
}

ClearAllButton::~ClearAllButton()
{
    if (m_popover)
        m_popover->unparent();
}

void ClearAllButton::open()
{
    // A fresh popover each time, so the choices start ticked.
    if (m_popover) {
        m_popover->popdown();
        m_popover->unparent();
        m_popover = nullptr;
    }
    buildPopover();
    m_popover->popup();
}

void ClearAllButton::close()
{
    if (m_popover)
        m_popover->popdown();
}

BrowsingDataChoices ClearAllButton::choices() const
{
    // Without a popover there are no boxes to read, so nothing counts as ticked. After close() the
    // popover is only hidden, and the last ticks can still be read.
    if (!m_popover)
        return { false, false, false, false };
    return { m_checks[0]->get_active(), m_checks[1]->get_active(), m_checks[2]->get_active(), m_checks[3]->get_active() };
}

void ClearAllButton::buildPopover()
{
    m_popover = Gtk::make_managed<Gtk::Popover>();
    m_popover->set_parent(*this);
    m_popover->set_position(Gtk::PositionType::BOTTOM);
    m_popover->add_css_class("vn-clear-popover");

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    stack->set_margin(18);
    // 320 wide in all: 18 of margin on both sides leaves 284 for the content.
    stack->set_size_request(320 - 36, -1);

    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    heading->append(*pageLabel(L("Tout effacer ?"), FontWeight::semibold, 16));
    heading->append(*pageLabel(L("Sur cet ordinateur, pour ce profil. Impossible à annuler."), FontWeight::regular, 11.5, TextTone::secondary, 0));
    stack->append(*heading);

    auto* boxes = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 9);
    for (size_t index = 0; index < std::size(kinds); ++index) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>();
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        text->append(*pageLabel(L(kinds[index].label), FontWeight::medium, 12.5));
        text->append(*pageLabel(L(kinds[index].caption), FontWeight::regular, 10.5, TextTone::secondary));
        check->set_child(*text);
        check->set_active(true);
        setAccessibleName(*check, L(kinds[index].label));
        // Connected after set_active(true), so building does not run updateConfirm() before this
        // popover's m_confirm exists.
        check->signal_toggled().connect(sigc::mem_fun(*this, &ClearAllButton::updateConfirm));
        m_checks[index] = check;
        boxes->append(*check);
    }
    stack->append(*boxes);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->append(*spacer());
    m_cancel = Gtk::make_managed<Gtk::Button>(L("Annuler"));
    setAccessibleName(*m_cancel, L("Annuler"));
    VnQuietButtonStyle::apply(*m_cancel);
    m_cancel->signal_clicked().connect(sigc::mem_fun(*this, &ClearAllButton::close));
    buttons->append(*m_cancel);
    m_confirm = Gtk::make_managed<Gtk::Button>(L("Effacer"));
    setAccessibleName(*m_confirm, L("Effacer"));
    VnPrimaryButtonStyle::apply(*m_confirm, true);
    m_confirm->signal_clicked().connect(sigc::mem_fun(*this, &ClearAllButton::confirm));
    buttons->append(*m_confirm);
    stack->append(*buttons);

    // Escape cancels: the popover closes itself on it.
    m_popover->set_child(*stack);
}

void ClearAllButton::updateConfirm()
{
    if (m_confirm)
        m_confirm->set_sensitive(choices().any());
}

void ClearAllButton::confirm()
{
    BrowsingDataChoices chosen = choices();
    // updateConfirm() already greys the button out when nothing is ticked; this keeps the same
    // rule for a direct call.
    if (!chosen.any())
        return;
    BrowsingDataClearing::clear(m_environment, chosen);
    close();
}

}
