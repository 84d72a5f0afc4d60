/*
 * Shows the sum of the interface's and the web pages' memory on a menu button, with the details in
 * its popover. A change of either figure runs updateValue, which rewrites the chip and, while the
 * popover is open, rebuilds its content. Opening the popover also builds it, so a closed one is
 * not kept up to date. buildPopover keeps no widgets between runs: it empties the box and reads
 * the monitor and the tabs afresh.
 */
#include "shell/MemoryChip.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/MenuButtonName.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "shell/MemoryChipModel.h"
#include "shell/MemoryMonitor.h"

#include <gtkmm/button.h>
#include <gtkmm/separator.h>

namespace vantrel {

namespace {

// The name takes all the spare width, which pushes the figure to the right edge and lines up the
// figures of successive rows. The box is managed, so the container it is appended to owns it.
Gtk::Box* row(const std::string& label, const std::string& value, FontWeight weight)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* name = Gtk::make_managed<Gtk::Label>(label);
    auto* figure = Gtk::make_managed<Gtk::Label>(value);
    applyFont(*name, uiFontName(weight), 12);
    applyFont(*figure, uiFontName(weight), 12);
    figure->add_css_class("numeric");
    name->set_hexpand(true);
    name->set_halign(Gtk::Align::START);
    box->append(*name);
    box->append(*figure);
    return box;
}

}

MemoryChip::MemoryChip(BrowserStore& browser, MemoryMonitor& monitor)
    : m_browser(browser)
    , m_monitor(monitor)
{
    add_css_class("vn-memory-chip");
    set_has_frame(false);
    setTooltip(*this, L("Mémoire utilisée par Vantrel"));

    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    label->set_valign(Gtk::Align::CENTER);
    label->append(*Gtk::make_managed<SymbolImage>("memorychip", 10, FontWeight::semibold));
    applyFont(m_value, uiFontName(FontWeight::medium), 10.5);
    m_value.add_css_class("numeric");
    label->append(m_value);
    set_child(*label);
    nameMenuButton(*this, L("Mémoire utilisée par Vantrel"));

    m_content.set_margin(16);
    m_content.set_size_request(300, -1);
    m_popover.set_child(m_content);
    // Content is built at each showing, since updateValue skips the popover while it is hidden.
    m_popover.signal_show().connect(sigc::mem_fun(*this, &MemoryChip::buildPopover));
    set_popover(m_popover);

    m_monitor.appBytes.changed().connect(sigc::mem_fun(*this, &MemoryChip::updateValue));
    m_monitor.webBytes.changed().connect(sigc::mem_fun(*this, &MemoryChip::updateValue));
    // The signals report later changes only, so the first text is set here.
    updateValue();
}

void MemoryChip::updateValue()
{
    // The popover's total row adds the same two figures, so both places must change together if a
    // third is ever counted.
    m_value.set_text(formatMemory(m_monitor.appBytes.get() + m_monitor.webBytes.get()));
    // An open popover would otherwise keep the figures it had when it was shown.
    if (m_popover.get_visible())
        buildPopover();
}

void MemoryChip::buildPopover()
{
    // The first child is fetched anew on each turn, because removing a widget changes the list
    // being walked. Without this, every rebuild would add a second set of rows below the old one.
    while (auto* child = m_content.get_first_child())
        m_content.remove(*child);

    auto* title = Gtk::make_managed<Gtk::Label>(L("Mémoire de Vantrel"));
    applyFont(*title, uiFontName(FontWeight::semibold), 14);
    title->set_halign(Gtk::Align::START);
    m_content.append(*title);
    m_content.append(*row(L("Interface"), formatMemory(m_monitor.appBytes.get()), FontWeight::regular));
    m_content.append(*row(MemoryChipModel::webPagesLabel(m_monitor.webProcesses.get()), formatMemory(m_monitor.webBytes.get()), FontWeight::regular));
    m_content.append(*Gtk::make_managed<Gtk::Separator>());
    m_content.append(*row(L("Total"), formatMemory(m_monitor.appBytes.get() + m_monitor.webBytes.get()), FontWeight::semibold));

    auto* counts = Gtk::make_managed<Gtk::Label>(MemoryChipModel::tabCountsText(MemoryChipModel::tabCounts(m_browser)));
    applyFont(*counts, uiFontName(FontWeight::regular), 11.5);
    counts->add_css_class("dim-label");
    counts->set_halign(Gtk::Align::START);
    counts->set_wrap(true);
    m_content.append(*counts);

    auto* sleep = Gtk::make_managed<Gtk::Button>();
    auto* sleepLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    sleepLabel->append(*Gtk::make_managed<SymbolImage>("moon.zzz.fill", 12));
    sleepLabel->append(*Gtk::make_managed<Gtk::Label>(L("Mettre en veille les autres onglets")));
    sleep->set_child(*sleepLabel);
    sleep->add_css_class("suggested-action");
    // The tabs are put to sleep before the popover closes; the next opening counts them again, so
    // the new state appears there.
    sleep->signal_clicked().connect([this] {
        MemoryChipModel::sleepOtherTabs(m_browser);
        m_popover.popdown();
    });
    m_content.append(*sleep);
}

}
