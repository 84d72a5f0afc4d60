#include "pages/LibraryKeep.h"

#include "browser/BrowserHooks.h"
#include "design/Accessibility.h"
#include "library/NotebookStore.h"
#include "pages/LibraryLists.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFavicon.h"
#include "pages/PageLabels.h"
#include "platform/LocaleText.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

namespace vantrel {

LibraryKeep::LibraryKeep(PageEnvironment& environment, const KeepItem& item)
    : VnCard(false)
    , m_environment(environment)
    , m_item(item)
{
    add_css_class("vn-library-keep");
    set_hexpand(true);
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
    stack->set_margin(12);

    auto* passage = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    auto* bar = Gtk::make_managed<Gtk::Box>();
    bar->add_css_class("vn-keep-accent");
    bar->set_size_request(3, -1);
    passage->append(*bar);
    m_text = pageLabel(passageExcerpt(restingLines), FontWeight::regular, 12.5, TextTone::primary, restingLines);
    m_text->set_hexpand(true);
    passage->append(*m_text);
    stack->append(*passage);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    std::optional<std::string> host = item.url ? item.url->host() : std::nullopt;
    footer->append(*Gtk::make_managed<PageFavicon>(host, item.pageTitle, 13));
    m_site = pageLabel(libraryKeepSite(item), FontWeight::regular, 10.5, TextTone::secondary);
    footer->append(*m_site);
    footer->append(*spacer());
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    buttons->append(*symbolButton("doc.on.doc", "Copier", 11, [this] { copyText(); }));
    auto* trash = symbolButton("trash", "Supprimer", 11, [this] { deleteKeep(); });
    trash->add_css_class("vn-secondary");
    buttons->append(*trash);
    m_hoverButtons = buttons;
    footer->append(*buttons);
    footer->append(*pageLabel(relativeDate(item.date, environment.clock()), FontWeight::regular, 10, TextTone::tertiary));
    stack->append(*footer);
    setChild(stack);
    setAccessibleName(*this, libraryKeepSite(item).empty() ? item.text : libraryKeepSite(item));

    // The card's whole rectangle opens the page; its own buttons keep their
    // clicks (they claim the press first).
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int, double, double) { openPage(); });
    add_controller(click);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);
    setHover(false);
}

std::string LibraryKeep::passageExcerpt(int lines) const
{
    return labelExcerpt(m_item.text, static_cast<size_t>(lines) * charactersPerLine, static_cast<size_t>(lines), true).text;
}

void LibraryKeep::setHover(bool hover)
{
    VnCard::setHover(hover);
    // The label lays out only what its lines can show: a Notebook of
    // thousands of keeps shapes a few lines of each, not pages of text.
    int lines = hover ? hoverLines : restingLines;
    if (m_text->get_lines() != lines) {
        m_text->set_text(passageExcerpt(lines));
        m_text->set_lines(lines);
    }
    m_hoverButtons->set_visible(hover);
}

void LibraryKeep::openPage()
{
    if (m_item.url)
        openRecordInNewTab(m_environment.browser, m_item.url);
}

void LibraryKeep::copyText()
{
    writeToClipboard(m_item.text);
}

void LibraryKeep::deleteKeep()
{
    m_environment.notebook.deleteKeep(m_item.id);
}

}
