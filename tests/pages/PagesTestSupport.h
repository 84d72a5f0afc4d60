// Helpers of the page tests: fresh stores in a temporary folder behind one
// page environment with a hand-set clock, a recording tab controller and
// clipboard, a shown window and widget searches.
#pragma once

#include "TestSupport.h"

#include "browser/BrowserStore.h"
#include "display/WidgetSearch.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "pages/PageEnvironment.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

inline Url makeURL(const std::string& text)
{
    return *Url::parse(text);
}

class PagesTest : public ::testing::Test {
protected:
    PagesTest();
    ~PagesTest() override;

    HistoryEntry historyEntry(const std::string& url, const std::string& title, const std::string& isoDate);

    TemporaryFolder folder;
    Defaults defaults;
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    Date clockTime;
    std::vector<std::string> loads;
    std::vector<std::string> clipboard;
    std::unique_ptr<BrowserStore> browser;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<NotebookStore> notebook;
    std::unique_ptr<BookmarkStore> bookmarks;
    std::unique_ptr<LogbookStore> logbook;
    std::unique_ptr<PageEnvironment> environment;
};

// A window showing `content` until the holder dies.
class ShownPageWindow {
public:
    ShownPageWindow(Gtk::Widget& content, int width = 1100, int height = 760);
    ~ShownPageWindow();
    Gtk::Window& window() { return *m_window; }

private:
    std::unique_ptr<Gtk::Window> m_window;
};

// Every label text under `root`, in tree order.
std::vector<std::string> labelTexts(Gtk::Widget& root);
// The file once every queued write has landed.
std::optional<std::string> readAfterWrites(const std::string& path);
bool showsText(Gtk::Widget& root, const std::string& text);
// The button whose accessible name or label is `name`.
Gtk::Widget* buttonNamed(Gtk::Widget& root, const std::string& name);
void click(Gtk::Widget& button);

}
