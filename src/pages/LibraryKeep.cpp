/*
 * Turns one stored passage into a card that can be pointed at another passage without being
 * rebuilt. The constructor lays out empty labels and boxes, and bind() copies the record into
 * m_item and fills them from it. Both bind() and setHover() choose the line limit from the hover
 * state and cut the passage through passageExcerpt(), so the label's text and its limit change
 * together. Opening, copying and deleting read m_item when they run, so they act on the keep bound
 * last.
 */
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

LibraryKeep::LibraryKeep(PageEnvironment& environment)
    : VnCard(false)
    , m_environment(environment)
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
    m_text = pageLabel({}, FontWeight::regular, 12.5, TextTone::primary, restingLines);
    m_text->set_hexpand(true);
    passage->append(*m_text);
    stack->append(*passage);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_favicon = Gtk::make_managed<Gtk::Box>();
    footer->append(*m_favicon);
    m_site = pageLabel({}, FontWeight::regular, 10.5, TextTone::secondary);
    footer->append(*m_site);
    footer->append(*spacer());
    m_hoverButtons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    footer->append(*m_hoverButtons);
    m_date = pageLabel({}, FontWeight::regular, 10, TextTone::tertiary);
    footer->append(*m_date);
    stack->append(*footer);
    setChild(stack);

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
    // Comes after the labels and the button box exist, since setHover() reads and changes them;
    // here it leaves the empty button box hidden.
    setHover(false);
}

LibraryKeep::LibraryKeep(PageEnvironment& environment, const KeepItem& item)
    : LibraryKeep(environment)
{
    bind(item);
}

void LibraryKeep::bind(const KeepItem& item)
{
    // Stored first because passageExcerpt() below cuts its text from m_item.
    m_item = item;
    std::optional<std::string> host = item.url ? item.url->host() : std::nullopt;
    // The icon is remade only when the host or page title differs from the last one. The check for
    // a child covers the first bind: a keep with neither address nor title equals the initial
    // empty values, yet still needs its icon.
    if (!m_favicon->get_first_child() || host != m_faviconHost || item.pageTitle != m_faviconTitle) {
        while (auto* child = m_favicon->get_first_child())
            m_favicon->remove(*child);
        m_favicon->append(*Gtk::make_managed<PageFavicon>(host, item.pageTitle, 13));
        m_faviconHost = host;
        m_faviconTitle = item.pageTitle;
    }
    std::string site = libraryKeepSite(item);
    m_site->set_text(site);
    m_date->set_text(relativeDate(item.date, m_environment.clock()));
    setAccessibleName(*this, site.empty() ? item.text : site);
    int lines = hover() ? hoverLines : restingLines;
    m_text->set_text(passageExcerpt(lines));
    m_text->set_lines(lines);
}

std::string LibraryKeep::passageExcerpt(int lines) const
{
    // Four resting lines give a limit of 4 × 80 = 320 characters and 4 lines; twelve hovered lines
    // give 960 characters and 12 lines.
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
    // The test of m_copy covers both buttons, as the two are made together; later hovers only show
    // and hide them.
    if (hover && !m_copy) {
        m_copy = symbolButton("doc.on.doc", "Copier", 11, [this] { copyText(); });
        m_hoverButtons->append(*m_copy);
        m_delete = symbolButton("trash", "Supprimer", 11, [this] { deleteKeep(); });
        m_delete->add_css_class("vn-secondary");
        m_hoverButtons->append(*m_delete);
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
    // The whole passage, not the excerpt in the label.
    writeToClipboard(m_item.text);
}

void LibraryKeep::deleteKeep()
{
    m_environment.notebook.deleteKeep(m_item.id);
}

}
