/*
 * Wraps the page that belongs to an InternalPage value in a box that expands to the space it is
 * given. makeInternalPageView() decides whether a tab shows such a page at all, then builds the
 * view, which creates its one child in the constructor.
 */
#include "pages/InternalPageView.h"

#include "browser/BrowserTab.h"
#include "pages/BookmarksPage.h"
#include "pages/HistoryPage.h"
#include "pages/LogbookPage.h"
#include "pages/NewTabPage.h"
#include "pages/NotebookView.h"
#include "pages/PageEnvironment.h"
#include "pages/PagesStylesheet.h"
#include "pages/ThreadPage.h"

namespace vantrel {

InternalPageView::InternalPageView(PageEnvironment& environment, InternalPage page, const std::shared_ptr<BrowserTab>& tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_page(page)
{
    installPagesStylesheet();
    add_css_class("vn-internal-page");
    set_hexpand(true);
    set_vexpand(true);
    // Each case has to set m_content, since it is dereferenced right after the switch; a new
    // InternalPage value needs its case here.
    switch (page) {
    case InternalPage::newTab:
        m_content = Gtk::make_managed<NewTabPage>(environment, tab);
        break;
    case InternalPage::notebook:
        m_content = Gtk::make_managed<NotebookView>(environment);
        break;
    case InternalPage::history:
        m_content = Gtk::make_managed<HistoryPage>(environment);
        break;
    case InternalPage::logbook:
        m_content = Gtk::make_managed<LogbookPage>(environment);
        break;
    case InternalPage::thread:
        m_content = Gtk::make_managed<ThreadPage>(environment, tab);
        break;
    case InternalPage::bookmarks:
        m_content = Gtk::make_managed<BookmarksPage>(environment);
        break;
    }
    m_content->set_vexpand(true);
    append(*m_content);
}

// Returns null for no tab or a tab without an internal page, so callers must check. The widget is
// managed: the container it is added to owns it.
Gtk::Widget* makeInternalPageView(PageEnvironment& environment, const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab || !tab->internalPage.get())
        return nullptr;
    return Gtk::make_managed<InternalPageView>(environment, *tab->internalPage.get(), tab);
}

Gtk::Widget* makeInternalPageView(const std::shared_ptr<BrowserTab>& tab)
{
    return makeInternalPageView(PageEnvironment::shared(), tab);
}

}
