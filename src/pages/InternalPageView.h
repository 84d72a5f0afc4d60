// The host the content area puts in a pane for a tab whose internal page is
// set: it shows that page's view, built fresh with its starting state. Only
// the new-tab and thread pages receive the tab; the others act on the
// stores alone.
#pragma once

#include "browser/InternalPage.h"

#include <gtkmm/box.h>

#include <memory>

namespace vantrel {

class BrowserTab;
struct PageEnvironment;

class InternalPageView : public Gtk::Box {
public:
    InternalPageView(PageEnvironment& environment, InternalPage page, const std::shared_ptr<BrowserTab>& tab);

    InternalPage page() const { return m_page; }
    Gtk::Widget& content() { return *m_content; }

private:
    InternalPage m_page;
    Gtk::Widget* m_content = nullptr;
};

// The page view for `tab`'s internal page over the shared stores, or none
// when the tab shows a web page. The caller takes the widget (managed).
Gtk::Widget* makeInternalPageView(const std::shared_ptr<BrowserTab>& tab);
Gtk::Widget* makeInternalPageView(PageEnvironment& environment, const std::shared_ptr<BrowserTab>& tab);

}
