/*
 * Clicks links to other applications in a real tab and watches the dialog that stands between the
 * page and the launch. A desktop entry written to the user's data folder runs touch on the
 * address, so a launch shows up as a file in a temporary folder. The dialog is found among GTK's
 * toplevel windows, which is why each step waits for it before answering by pointer or key. The
 * second test takes the opposite side: an ssh link and a script's mailto navigation must raise no
 * dialog and leave the page's address alone.
 */
#include "RealInput.h"
#include "TestWaits.h"
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "platform/FileSystem.h"

#include <giomm/appinfo.h>
#include <gtkmm/messagedialog.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

class ExternalApplicationLinksTest : public WebTest {
protected:
    // Gives null when no visible message dialog exists, so the same call serves to wait for a
    // dialog to appear and for it to go away.
    static Gtk::MessageDialog* shownDialog()
    {
        Gtk::MessageDialog* found = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item && !found; item = item->next) {
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                found = Glib::wrap(GTK_MESSAGE_DIALOG(item->data));
        }
        // The list belongs to the caller but the windows in it do not, so only the list is freed.
        g_list_free(windows);
        return found;
    }

    // Presses the dialog's button for `response` with the pointer.
    static bool press(Gtk::MessageDialog& dialog, Gtk::ResponseType response)
    {
        auto* button = dialog.get_widget_for_response(response);
        RealInput input(dialog);
        // The button is null when the dialog has no widget for the response; testing it first
        // keeps the dereference at the end from being reached.
        return button && input.focus() && input.clickCentre(*button);
    }

    // Registers a desktop application for the "vantreltest" scheme that
    // leaves a file named after the address it was given in `folder`.
    bool registerTestApplication(const std::string& folder)
    {
        std::string applications = ensureDirectory(joinPath(g_get_user_data_dir(), "applications"));
        // The launcher puts the address in place of %u and starts in the folder given by Path, so
        // clicking vantreltest:bonjour runs "touch vantreltest:bonjour" there and leaves a file of
        // that name.
        std::string entry = "[Desktop Entry]\nType=Application\nName=Testeur Vantrel\nExec=touch %u\nPath=" + folder
            + "\nMimeType=x-scheme-handler/vantreltest;\nNoDisplay=true\n";
        writeAtomically(entry, joinPath(applications, "vantrel-testeur.desktop"));
        std::string config = ensureDirectory(g_get_user_config_dir());
        writeAtomically("[Default Applications]\nx-scheme-handler/vantreltest=vantrel-testeur.desktop\n", joinPath(config, "mimeapps.list"));
        // The desktop's index of applications notices new files on the main
        // loop.
        return runUntil([] { return bool(Gio::AppInfo::get_default_for_uri_scheme("vantreltest")); }, 10);
    }

    TestServer server;
};

TEST_F(ExternalApplicationLinksTest, aLinkToAnotherApplicationAsksAndOpensItWhenAllowed)
{
    TemporaryFolder opened;
    if (!registerTestApplication(opened.path()))
        GTEST_SKIP() << "the desktop's application index did not pick up the test application";
    server.page("/", "<title>Appli</title><a id=app href='vantreltest:bonjour'>ouvrir</a>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));

    ASSERT_TRUE(clickElement(tab, "#app"));
    ASSERT_TRUE(runUntil([] { return shownDialog() != nullptr; }, pageTimeout));
    auto* dialog = shownDialog();
    EXPECT_EQ(dialog->property_text().get_value(), "Ouvrir « Testeur Vantrel » ?");
    EXPECT_EQ(dialog->property_secondary_text().get_value(), "127.0.0.1 veut ouvrir une autre application.");
    ASSERT_TRUE(press(*dialog, Gtk::ResponseType::ACCEPT));
    EXPECT_TRUE(runUntil([&] { return fileExists(opened.file("vantreltest:bonjour")); }, pageTimeout));
    EXPECT_EQ(addressOf(tab), server.url("/")) << "the page stays where it was";

    // Every click asks again; "Annuler" opens nothing.
    ASSERT_TRUE(clickElement(tab, "#app"));
    ASSERT_TRUE(runUntil([] { return shownDialog() != nullptr; }, pageTimeout));
    // The file from the accepted launch has to go first, or the check after "Annuler" would find
    // it and fail.
    removeRecursively(opened.file("vantreltest:bonjour"));
    ASSERT_TRUE(press(*shownDialog(), Gtk::ResponseType::CANCEL));
    ASSERT_TRUE(runUntil([] { return shownDialog() == nullptr; }, pageTimeout));
    // A file that must not appear cannot be waited for, so the main loop runs on long enough for a
    // launch to show itself.
    ASSERT_TRUE(runPast(0.5));
    EXPECT_FALSE(fileExists(opened.file("vantreltest:bonjour")));

    // "Ouvrir" is the default: Return chooses it.
    ASSERT_TRUE(clickElement(tab, "#app"));
    ASSERT_TRUE(runUntil([] { return shownDialog() != nullptr; }, pageTimeout));
    RealInput input(*shownDialog());
    ASSERT_TRUE(input.focus() && input.key("Return"));
    // The file was removed before the cancelled round and did not come back, so finding it now
    // proves that Return started the application.
    EXPECT_TRUE(runUntil([&] { return fileExists(opened.file("vantreltest:bonjour")); }, pageTimeout));
    EXPECT_TRUE(runUntil([] { return shownDialog() == nullptr; }, pageTimeout));
}

TEST_F(ExternalApplicationLinksTest, ignoredSchemesAndScriptNavigationsAskNothing)
{
    server.page("/", "<title>Appli</title><a id=ssh href='ssh://serveur.example'>ssh</a>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(clickElement(tab, "#ssh"));
    evaluate(tab, "location.href = 'mailto:quelquun@example.org'; 'parti'");
    ASSERT_TRUE(runPast(0.5));
    EXPECT_FALSE(shownDialog());
    EXPECT_EQ(addressOf(tab), server.url("/"));
}

}
