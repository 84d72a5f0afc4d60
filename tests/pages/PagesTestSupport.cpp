/*
 * Gives each page test its own stores over one temporary folder, with recorders standing in for
 * the tab controller and the clipboard, and adds helpers to show, search and press widgets. The
 * stores given a clock share one that reads clockTime at every call, so assigning that field moves
 * time for them at once. The browser store is built first because others take a pointer to it, and
 * the page environment comes last; teardown goes the other way, then drains the disk queue. The
 * toolkit and stylesheets are set up once for the whole test program.
 */
#include "PagesTestSupport.h"
#include "RealInput.h"

#include "browser/BrowserHooks.h"
#include "browser/TabController.h"
#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "pages/PagesStylesheet.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/button.h>

namespace vantrel::test {

namespace {

class PagesEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerAppFonts();
        // Static, so the application outlives SetUp. It is not run here, hence the explicit
        // gtk_init that follows.
        static auto application = Gtk::Application::create("studio.quilm.Vantrel.PagesTests");
        gtk_init();
        installStylesheets();
        installPagesStylesheet();
    }
};

// GoogleTest takes ownership of the environment and deletes it; the variable exists so that
// registration happens during static initialisation.
[[maybe_unused]] auto* const globalEnvironment = ::testing::AddGlobalTestEnvironment(new PagesEnvironment);

class RecordingController final : public TabController {
public:
    explicit RecordingController(std::vector<std::string>& loads)
        : m_loads(loads)
    {
    }
    void loadRequest(const Url& url) override { m_loads.push_back(url.absoluteString()); }
    void loadFileURL(const Url& url, const Url&) override { m_loads.push_back(url.absoluteString()); }
    void goBack() override { }
    void goForward() override { }
    void reload() override { }
    void stop() override { }
    void setPageZoom(double) override { }
    void evaluateScript(const std::string&) override { }
    void applyContentRules() override { }
    void tearDown() override { }

private:
    // Refers to the fixture's list, so the controllers of all tabs append to it in call order and
    // must not outlive the fixture.
    std::vector<std::string>& m_loads;
};

}

// The preferences path needs the folder, which works because folder is declared before defaults in
// the class.
PagesTest::PagesTest()
    : defaults(folder.file("preferences.json"))
    , clockTime(*parseIso8601("2026-03-02T10:00:00Z"))
{
    setTabControllerFactory([this](const std::shared_ptr<BrowserTab>&, const std::shared_ptr<WebViewConfiguration>&) {
        return std::make_unique<RecordingController>(loads);
    });
    setClipboardWriter([this](const std::string& text) { clipboard.push_back(text); });
    Clock clock = [this] { return clockTime; };
    browser = std::make_unique<BrowserStore>(BrowserStore::Dependencies { folder.path(), settings, clock, &defaults });
    history = std::make_unique<HistoryStore>(HistoryStore::Dependencies { folder.path(), clock });
    notebook = std::make_unique<NotebookStore>(NotebookStore::Dependencies { folder.path(), clock });
    bookmarks = std::make_unique<BookmarkStore>(BookmarkStore::Dependencies { folder.path(), browser.get() });
    logbook = std::make_unique<LogbookStore>(LogbookStore::Dependencies { folder.path(), clock, browser.get() });
    environment = std::make_unique<PageEnvironment>(PageEnvironment {
        .browser = *browser,
        .settings = settings,
        .history = *history,
        .notebook = *notebook,
        .bookmarks = *bookmarks,
        .logbook = *logbook,
        .privacy = nullptr,
        .networkSession = {},
        .clock = clock,
        .timeZone = "Europe/Paris",
    });
}

PagesTest::~PagesTest()
{
    environment.reset();
    logbook.reset();
    bookmarks.reset();
    notebook.reset();
    history.reset();
    browser.reset();
    // Runs after the stores are gone, so writes they queued finish while the temporary folder
    // still exists: members are destroyed after this body.
    SerialQueue::disk().drain();
    // Both hooks captured this fixture, so they are cleared before it dies.
    setClipboardWriter(nullptr);
    setTabControllerFactory(nullptr);
}

// The date must parse, as the result is dereferenced unchecked.
HistoryEntry PagesTest::historyEntry(const std::string& url, const std::string& title, const std::string& isoDate)
{
    return HistoryEntry { Uuid::random(), makeURL(url), title, *parseIso8601(isoDate) };
}

ShownPageWindow::ShownPageWindow(Gtk::Widget& content, int width, int height)
    : m_window(std::make_unique<Gtk::Window>())
{
    m_window->add_css_class("vn-light");
    m_window->set_default_size(width, height);
    m_window->set_child(content);
    m_window->present();
    // Expectations rather than assertions, since GoogleTest's fatal assertions cannot be used in a
    // constructor; a failure is recorded and the test goes on.
    EXPECT_TRUE(runUntil([this] { return m_window->get_mapped(); })) << "the window was never mapped";
    EXPECT_TRUE(waitForFrames(*m_window, 1)) << "the window never drew";
}

ShownPageWindow::~ShownPageWindow()
{
    m_window->unset_child();
    m_window->destroy();
}

namespace {

// Walks depth first, parent before children. A hidden widget hides its whole subtree from the
// result, but ancestors above the root are not looked at.
void collectLabels(Gtk::Widget& root, std::vector<std::string>& texts)
{
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_visible())
        texts.push_back(label->get_text());
    if (!root.get_visible())
        return;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectLabels(*child, texts);
}

}

std::vector<std::string> labelTexts(Gtk::Widget& root)
{
    std::vector<std::string> texts;
    collectLabels(root, texts);
    return texts;
}

// Matches a whole label, not a part: "1" does not match "1 page dans ce fil".
bool showsText(Gtk::Widget& root, const std::string& text)
{
    auto texts = labelTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

Gtk::Widget* buttonNamed(Gtk::Widget& root, const std::string& name)
{
    return findWidget(root, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        if (!button)
            return false;
        if (button->get_label().raw() == name)
            return true;
        // A button built around a child box has no label of its own, so its tooltip and then the
        // visible labels inside it are tried.
        Glib::ustring tooltip = button->get_tooltip_text();
        return tooltip.raw() == name || showsText(*button, name);
    });
}

// Emits the signal directly, so handlers have run on return and neither pointer position nor
// sensitivity matters.
void click(Gtk::Widget& button)
{
    g_signal_emit_by_name(button.gobj(), "clicked");
}

}

namespace vantrel::test {

std::optional<std::string> readAfterWrites(const std::string& path)
{
    SerialQueue::disk().drain();
    return readFile(path);
}

}
