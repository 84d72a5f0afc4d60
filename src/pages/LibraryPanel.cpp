#include "pages/LibraryPanel.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "design/ChromeIconButton.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "design/VnSearchField.h"
#include "design/VnSegmented.h"
#include "pages/LibraryListSections.h"
#include "pages/LibraryNotebook.h"
#include "pages/PageEnvironment.h"
#include "pages/PageLabels.h"
#include "pages/PagesStylesheet.h"
#include "storage/SettingsStore.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <utility>

namespace vantrel {

namespace {

constexpr Animation closingSpring = Animation::spring(0.45, 0.84);
constexpr unsigned sectionTransitionMilliseconds = 220;

std::vector<VnSegmentedItem> sectionItems()
{
    std::vector<VnSegmentedItem> items;
    for (auto section : allLibrarySections) {
        items.push_back({ std::string(rawValue(section)), std::string(librarySectionTitle(section)),
            std::string(librarySectionIllustration(section)) });
    }
    return items;
}

}

std::shared_ptr<BrowserTab> openLibraryPage(BrowserStore& browser, LibrarySection section)
{
    InternalPage page = internalPage(section);
    for (const auto& tab : BrowserStore::flattenTabs(browser.currentTabs())) {
        if (tab->internalPage.get() == page) {
            browser.select(tab);
            return tab;
        }
    }
    auto tab = BrowserTab::create({ .url = std::nullopt, .title = std::nullopt, .internalPage = page, .isGhost = false,
        .isPrivate = browser.privateMode.get(), .createdAt = browser.currentTime() });
    tab->store = browser.weakHandle();
    browser.perform(BrowserStore::insertionSpring, [&] { browser.insertTab(nullptr, tab); });
    browser.select(tab);
    browser.scheduleSessionSave();
    return tab;
}

std::string LibraryPanel::searchPrompt(LibrarySection section)
{
    return section == LibrarySection::notebook ? "Chercher dans vos notes" : "Rechercher";
}

LibraryPanel::LibraryPanel(PageEnvironment& environment)
    : m_environment(environment)
{
    installPagesStylesheet();
    add_css_class("vn-library-panel");
    // Coming on screen: the section asked for, the Notebook without one.
    m_shown = environment.browser.library.get().value_or(LibrarySection::notebook);
    m_section.setSilently(std::string(rawValue(m_shown)));
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header->set_margin_start(16);
    header->set_margin_end(16);
    header->set_margin_top(16);
    auto* title = Gtk::make_managed<Gtk::Label>(L("Bibliothèque"));
    title->set_xalign(0);
    title->add_css_class("vn-library-panel-title");
    applyFont(*title, displayFontName(FontWeight::semibold), 17);
    header->append(*title);
    header->append(*spacer());
    m_fullPage = Gtk::make_managed<ChromeIconButton>("arrow.up.left.and.arrow.down.right", "Ouvrir en grand", false, 13,
        [this] { openInFullPage(); });
    header->append(*m_fullPage);
    m_close = Gtk::make_managed<ChromeIconButton>("xmark", "Fermer", false, 13, [this] { close(); });
    header->append(*m_close);
    column->append(*header);

    m_switch = Gtk::make_managed<VnSegmented>(sectionItems(), Binding<std::string>(m_section));
    // The sections share the panel's width, each in a slot of its own that a
    // choice does not change: the panel is too narrow for every name beside
    // every picture, so the chosen section shows what fits of the two, its
    // name never cut.
    m_switch->set_halign(Gtk::Align::FILL);
    m_switch->set_margin_start(12);
    m_switch->set_margin_end(12);
    m_switch->set_margin_top(12);
    column->append(*m_switch);

    m_search = Gtk::make_managed<VnSearchField>(searchPrompt(m_shown), Binding<std::string>(m_query));
    m_search->set_margin_start(12);
    m_search->set_margin_end(12);
    m_search->set_margin_top(12);
    m_search->set_margin_bottom(12);
    column->append(*m_search);

    // Each section scrolls on its own: the Notebook is a list that makes
    // only the cards it shows, which it can do only as the scroller's own
    // child; the other sections come in a scroller of their own.
    m_stack = Gtk::make_managed<Gtk::Stack>();
    m_stack->set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    m_stack->set_transition_duration(sectionTransitionMilliseconds);
    m_stack->set_hhomogeneous(true);
    m_stack->set_vhomogeneous(false);
    m_stack->set_interpolate_size(false);
    m_stack->set_vexpand(true);
    m_stack->property_transition_running().signal_changed().connect([this] {
        if (!m_stack->get_transition_running() && m_leaving) {
            m_stack->remove(*m_leaving);
            m_leaving = nullptr;
        }
    });
    column->append(*m_stack);
    setChild(column);

    m_connections += m_section.changed().connect(sigc::mem_fun(*this, &LibraryPanel::sectionChanged));
    m_connections += m_query.changed().connect(sigc::mem_fun(*this, &LibraryPanel::queryChanged));
    m_connections += environment.browser.library.changed().connect(sigc::mem_fun(*this, &LibraryPanel::libraryChanged));

    m_stack->set_transition_type(Gtk::StackTransitionType::NONE);
    sectionChanged();
    m_stack->set_transition_type(Gtk::StackTransitionType::CROSSFADE);

    // Opened from the keyboard (Ctrl+J, a menu), the panel takes it: the
    // search is ready for typing, and a screen reader says where it is.
    // Escape closes the panel, and the window gives the keyboard back.
    signal_map().connect([this, opened = false]() mutable {
        // Only as it opens: a window shown again keeps its own focus.
        if (!std::exchange(opened, true))
            m_search->entry().grab_focus();
    });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType state) {
        if (keyval != GDK_KEY_Escape || (state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK)) != Gdk::ModifierType(0))
            return false;
        close();
        return true;
    }, false);
    add_controller(keys);
}

LibraryPanel::~LibraryPanel()
{
    m_connections.clear();
    // The switch and the search field are bound to this panel's section and
    // search text: they go first, while both still exist.
    setChild(nullptr);
}

void LibraryPanel::showSection(LibrarySection section)
{
    m_section.set(std::string(rawValue(section)));
}

void LibraryPanel::libraryChanged()
{
    // A change to none closes the panel from outside; nothing to follow.
    if (auto asked = m_environment.browser.library.get())
        showSection(*asked);
}

void LibraryPanel::sectionChanged()
{
    auto section = librarySectionFromRaw(m_section.get());
    if (!section) {
        // Not one of the four: back to the section shown.
        m_section.setSilently(std::string(rawValue(m_shown)));
        return;
    }
    m_shown = *section;
    m_environment.browser.lastLibrary = m_shown;
    m_search->entry().set_placeholder_text(L(searchPrompt(m_shown)));
    // The search never follows to another section: the new view starts
    // without it, then the field empties.
    m_queryText.clear();

    if (m_leaving) {
        m_stack->remove(*m_leaving);
        m_leaving = nullptr;
    }
    Gtk::Widget* previous = m_sectionPage;
    m_sectionView = makeSectionView(m_shown);
    if (auto* scrolling = dynamic_cast<Gtk::ScrolledWindow*>(m_sectionView)) {
        // The Notebook keeps its margins inside its list, clear of its
        // scroll bar.
        m_sectionPage = scrolling;
    } else {
        m_sectionView->set_margin_start(12);
        m_sectionView->set_margin_end(12);
        m_sectionView->set_margin_bottom(16);
        m_sectionView->set_valign(Gtk::Align::START);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_overlay_scrolling(false);
        scroller->set_vexpand(true);
        scroller->set_child(*m_sectionView);
        m_sectionPage = scroller;
    }
    m_stack->add(*m_sectionPage, "section" + std::to_string(++m_generation));
    m_stack->set_visible_child(*m_sectionPage);
    if (previous && !m_environment.settings.reduceMotion.get()) {
        // The new section comes up from 8 pt lower as it fades in.
        m_sectionView->add_css_class("vn-library-section-arriving");
        Glib::signal_timeout().connect(sigc::bind(sigc::mem_fun(*this, &LibraryPanel::arrive), m_sectionView), 30);
    }
    if (previous) {
        if (m_stack->get_transition_running())
            m_leaving = previous;
        else
            m_stack->remove(*previous);
    }
    m_query.set("");
}

bool LibraryPanel::arrive(Gtk::Widget* view)
{
    if (view == m_sectionView)
        view->remove_css_class("vn-library-section-arriving");
    return false;
}

void LibraryPanel::queryChanged()
{
    m_queryText = m_query.get();
    if (auto* notebook = dynamic_cast<LibraryNotebook*>(m_sectionView))
        notebook->setQuery(m_queryText);
    else if (auto* list = dynamic_cast<LibraryListSection*>(m_sectionView))
        list->setQuery(m_queryText);
}

bool LibraryPanel::sectionFilled() const
{
    if (auto* notebook = dynamic_cast<LibraryNotebook*>(m_sectionView))
        return notebook->filled();
    if (auto* list = dynamic_cast<LibraryListSection*>(m_sectionView))
        return list->filled();
    return true;
}

Gtk::Widget* LibraryPanel::makeSectionView(LibrarySection section)
{
    switch (section) {
    case LibrarySection::notebook:
        return Gtk::make_managed<LibraryNotebook>(m_environment, m_queryText);
    case LibrarySection::logbook:
        return Gtk::make_managed<LibraryLogbook>(m_environment, m_queryText);
    case LibrarySection::history:
        return Gtk::make_managed<LibraryHistory>(m_environment, m_queryText);
    case LibrarySection::bookmarks:
        return Gtk::make_managed<LibraryBookmarks>(m_environment, m_queryText);
    }
    return nullptr;
}

namespace {

// Closed on the next turn: the window removes the panel, and with it the
// button whose click is still running.
void closeSoon(BrowserStore& browser)
{
    Glib::signal_idle().connect_once(
        [handle = browser.weakHandle()] {
            if (auto store = handle.lock())
                store->perform(closingSpring, [&store] { store->toggleLibrary(); });
        },
        Glib::PRIORITY_HIGH_IDLE);
}

}

void LibraryPanel::openInFullPage()
{
    openLibraryPage(m_environment.browser, m_shown);
    closeSoon(m_environment.browser);
}

void LibraryPanel::close()
{
    closeSoon(m_environment.browser);
}

}
