// What the browser window's display tests share: GTK and the web layer set up
// once, a fresh world of stores, tabs put into the current space, a window to
// show views in, and a small page server on 127.0.0.1 run by libsoup on the
// test's main loop.
#pragma once

#include "ShellTestSupport.h"

#include "shell/DragWatcher.h"

#include <gtkmm/window.h>
#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <string>

namespace vantrel::test {

// GTK, the stylesheets and the web layer's tab controllers, once.
void ensureWindowToolkit();

class PageServer {
public:
    PageServer();
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    void page(const std::string& path, std::string html) { m_pages[path] = std::move(html); }
    std::string url(const std::string& path) const;

private:
    static void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

    SoupServer* m_server { nullptr };
    int m_port { 0 };
    std::map<std::string, std::string> m_pages;
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // A tab of the current space (a web page with a URL, else the new-tab
    // page), not selected.
    std::shared_ptr<BrowserTab> addTab(const std::string& title, std::optional<std::string> url = std::nullopt);
    // Shows `widget` alone in the test window and lets it draw.
    void show(Gtk::Widget& widget);

    ShellWorld world;
    DragWatcher dragWatcher;
    Gtk::Window* window { nullptr };
};

}
