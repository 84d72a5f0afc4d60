/*
 * Sets up and takes down what the window tests run on. Each WindowTest makes sure that the toolkit
 * is ready, then gets a window and an empty tab list, and its destructor tears the tabs down
 * before the window goes. PageServer answers from a map of paths held in memory.
 */
#include "WindowTestSupport.h"

#include "design/Stylesheets.h"
#include "shell/WindowStylesheet.h"
#include "web/WebTabController.h"

#include <gtkmm/init.h>

namespace vantrel::test {

void ensureWindowToolkit()
{
    // A static local runs its initialiser once per process, however many fixtures ask. GTK comes
    // first because the stylesheets need it.
    static bool ready = [] {
        gtk_init();
        Gtk::init_gtkmm_internals();
        installStylesheets();
        installWindowStylesheet();
        WebTabController::install();
        return true;
    }();
    (void)ready;
}

PageServer::PageServer()
{
    m_server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(m_server, nullptr, &PageServer::serve, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free one, which is then read back from the server's first
    // address.
    if (soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        GSList* uris = soup_server_get_uris(m_server);
        if (uris)
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
        g_clear_error(&error);
    }
}

PageServer::~PageServer()
{
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string PageServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void PageServer::serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self)
{
    auto& pages = static_cast<PageServer*>(self)->m_pages;
    auto found = pages.find(path);
    if (found == pages.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    // The body is copied, so page() may replace the stored text while a reply is still going out.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, found->second.data(), found->second.size());
}

WindowTest::WindowTest()
{
    ensureWindowToolkit();
    world.browser.setCurrentTabs({});
    window = new Gtk::Window();
    window->set_default_size(1100, 760);
}

WindowTest::~WindowTest()
{
    // The stores are members and outlive this body, so the views leave the window while their
    // stores still exist.
    for (const auto& tab : world.browser.allTabs())
        tab->tearDown();
    if (auto peek = world.browser.peek.get())
        peek->tearDown();
    window->unset_child();
    window->close();
    delete window;
    runFor(0.05);
}

std::shared_ptr<BrowserTab> WindowTest::addTab(const std::string& title, std::optional<std::string> url)
{
    auto tab = BrowserTab::create({ .url = url ? Url::parse(*url) : std::nullopt, .title = title,
        .internalPage = url ? std::nullopt : std::optional<InternalPage>(InternalPage::newTab) });
    // Set before the tab joins the list, so whoever reacts to the new list finds its store.
    tab->store = world.browser.weakHandle();
    auto tabs = world.browser.currentTabs();
    tabs.push_back(tab);
    world.browser.setCurrentTabs(tabs);
    return tab;
}

void WindowTest::show(Gtk::Widget& widget)
{
    window->set_child(widget);
    window->present();
    EXPECT_TRUE(runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 5)) << "the widget was never laid out";
    runFor(0.05);
}

}
