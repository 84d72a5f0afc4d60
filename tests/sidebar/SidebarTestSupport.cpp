/*
 * Prepares GTK once for the whole test program and gives the sidebar tests their fixture and
 * helpers. The environment registers itself during static initialisation, so it is known before
 * the first test runs. For each test the fixture then empties the current space and creates a
 * window, addTab() fills the space, show() waits for a real layout, and tree() describes the
 * outcome as text.
 */
#include "SidebarTestSupport.h"

#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "sidebar/SidebarStylesheet.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>

namespace vantrel::test {

namespace {

class SidebarEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerAppFonts();
        // Static, so that the application object lasts beyond the end of SetUp().
        static auto application = Gtk::Application::create("studio.quilm.Vantrel.SidebarTests");
        gtk_init();
        installStylesheets();
        installSidebarStylesheet();
    }
};

// The variable exists only to make this call run before main(). GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new SidebarEnvironment);

// Walks depth first and appends to one string. The separator flag belongs to each call, so a
// nested level starts right after its bracket without a space. An empty selection equals no id and
// gives no star.
void describe(const BrowserStore::Tabs& tabs, const std::optional<Uuid>& selected, std::string& out)
{
    bool first = true;
    for (const auto& tab : tabs) {
        if (!first)
            out += ' ';
        first = false;
        out += tab->title.get();
        if (tab->id == selected)
            out += '*';
        if (!tab->children.get().empty() && tab->isExpanded.get()) {
            out += '[';
            describe(tab->children.get(), selected, out);
            out += ']';
        }
    }
}

}

void settle()
{
    auto context = Glib::MainContext::get_default();
    // The limit of 50 turns keeps a source that is always ready from holding the test forever.
    // Passing false means an iteration never blocks waiting for an event.
    for (int turn = 0; turn < 50 && context->pending(); ++turn)
        context->iteration(false);
}

void click(Gtk::Widget& button)
{
    // Emits the signal directly, with no pointer event, so it also works on a button that is not
    // on screen.
    g_signal_emit_by_name(button.gobj(), "clicked");
}

SidebarTest::SidebarTest()
{
    store.setCurrentTabs({});
    window = new Gtk::Window();
}

SidebarTest::~SidebarTest()
{
    window->unset_child();
    window->destroy();
    delete window;
    // Runs what closing the window queued while the world is still there: members are destroyed
    // only after this body ends.
    settle();
}

std::shared_ptr<BrowserTab> SidebarTest::addTab(const std::string& title, std::optional<std::string> url,
    const std::shared_ptr<BrowserTab>& parent)
{
    auto tab = BrowserTab::create({ .url = url ? Url::parse(*url) : std::nullopt, .title = title,
        .internalPage = url ? std::nullopt : std::optional<InternalPage>(InternalPage::newTab) });
    tab->store = store.weakHandle();
    if (parent) {
        // The link is made in both directions: the child points to its parent, and the store puts
        // it in the parent's list.
        tab->parent = parent;
        store.appendChild(parent, tab);
    } else {
        auto tabs = store.currentTabs();
        tabs.push_back(tab);
        store.setCurrentTabs(tabs);
    }
    return tab;
}

std::string SidebarTest::tree() const
{
    std::string out;
    describe(store.currentTabs(), store.selectedID.get(), out);
    return out;
}

void SidebarTest::show(Gtk::Widget& widget, int width, int height)
{
    window->set_default_size(width, height);
    window->set_child(widget);
    window->present();
    // A widget can be mapped before it has a size, so both are awaited. A timeout records a
    // failure but lets the test go on.
    EXPECT_TRUE(runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 5)) << "the widget was never laid out";
    runFor(0.05);
}

}
