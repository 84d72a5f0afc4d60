#include "pages/InternalPageView.h"

#include "browser/BrowserTab.h"
#include "pages/BookmarksPage.h"
#include "pages/EmptyHint.h"
#include "pages/HistoryPage.h"
#include "pages/LogbookPage.h"
#include "pages/NewTabPage.h"
#include "pages/NotebookView.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFrame.h"
#include "pages/PageHeader.h"
#include "pages/PagesStylesheet.h"

namespace vantrel {

namespace {

// FIXME: the thread page comes with the agents; until then its tab says so.
Gtk::Widget* threadPlaceholder(const std::shared_ptr<BrowserTab>& tab)
{
    auto* frame = Gtk::make_managed<PageFrame>();
    std::string title = tab ? tab->displayTitle() : std::string("Fil");
    auto* header = Gtk::make_managed<PageHeader>("point.3.connected.trianglepath.dotted", "Fil", "");
    header->titleLabel().set_text(title);
    frame->column().append(*header);
    frame->column().append(*Gtk::make_managed<EmptyHint>("sparkles", "La synthèse des fils n'est pas encore disponible."));
    return frame;
}

}

InternalPageView::InternalPageView(PageEnvironment& environment, InternalPage page, const std::shared_ptr<BrowserTab>& tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_page(page)
{
    installPagesStylesheet();
    add_css_class("vn-internal-page");
    set_hexpand(true);
    set_vexpand(true);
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
        m_content = threadPlaceholder(tab);
        break;
    case InternalPage::bookmarks:
        m_content = Gtk::make_managed<BookmarksPage>(environment);
        break;
    }
    m_content->set_vexpand(true);
    append(*m_content);
}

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
