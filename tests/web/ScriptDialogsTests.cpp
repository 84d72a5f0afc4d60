/*
 * Checks the dialogs a page opens with confirm(), prompt() and alert(), from the script's call to
 * the value it gets back. Such a call blocks its script until the dialog is answered, so a test
 * starts the script without waiting, finds the dialog among the program's windows, responds to it
 * and only then asks for the result. Results are compared as JSON, which is why strings carry
 * quotes.
 */
#include "WebTestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserTab.h"

#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Holds one pending evaluation at a time: m_done and m_result belong to the latest
// evaluateLater(), so result() must be called before the next one starts. The callback keeps a
// bare pointer to the fixture, another reason to wait for the script before a test ends.
class ScriptDialogsTest : public WebTest {
protected:
    // Starts a page-world evaluation without waiting for it.
    void evaluateLater(const std::shared_ptr<BrowserTab>& tab, const std::string& script)
    {
        m_done = false;
        m_result.reset();
        webkit_web_view_evaluate_javascript(viewOf(tab), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                auto* self = static_cast<ScriptDialogsTest*>(data);
                // A script that fails gives no value: m_result then stays empty, yet m_done is
                // still set so that result() does not wait for the whole time-out.
                if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr)) {
                    char* json = jsc_value_to_json(value, 0);
                    self->m_result = json ? json : "undefined";
                    g_free(json);
                    g_object_unref(value);
                }
                self->m_done = true;
            },
            this);
    }

    std::optional<std::string> result()
    {
        EXPECT_TRUE(runUntil([&] { return m_done; }, pageTimeout)) << "the script never ended";
        return m_result;
    }

    // Looks through the toplevel windows of the whole program, as the dialog is not handed to the
    // test. Hidden dialogs are skipped, so one already answered is not taken for the next.
    static Gtk::MessageDialog* shownDialog()
    {
        Gtk::MessageDialog* found = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item && !found; item = item->next) {
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                found = Glib::wrap(GTK_MESSAGE_DIALOG(item->data));
        }
        // Only the list is freed: the windows in it are not owned by the caller.
        g_list_free(windows);
        return found;
    }

    static Gtk::MessageDialog* waitForDialog()
    {
        if (!runUntil([] { return shownDialog() != nullptr; }, pageTimeout))
            return nullptr;
        return shownDialog();
    }

    // The prompt's field is looked for among the direct children of the message area. Null means
    // that the dialog has none.
    static Gtk::Entry* fieldOf(Gtk::MessageDialog* dialog)
    {
        for (auto* child = dialog->get_message_area()->get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* entry = dynamic_cast<Gtk::Entry*>(child))
                return entry;
        }
        return nullptr;
    }

    TestServer server;
    bool m_done { false };
    std::optional<std::string> m_result;
};

// The host is the dialog's title and the page's message its secondary text, so the user sees who
// is asking.
TEST_F(ScriptDialogsTest, aConfirmNamesThePageAndAnswersFalseWhenCancelled)
{
    server.page("/", "<title>Dialogues</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));

    evaluateLater(tab, "confirm('Supprimer ?')");
    auto* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property_text().get_value(), "127.0.0.1");
    EXPECT_EQ(dialog->property_secondary_text().get_value(), "Supprimer ?");
    dialog->response(Gtk::ResponseType::CANCEL);
    EXPECT_EQ(result(), "false");

    evaluateLater(tab, "confirm('Continuer ?')");
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    dialog->response(Gtk::ResponseType::OK);
    EXPECT_EQ(result(), "true");
}

TEST_F(ScriptDialogsTest, aPromptAnswersItsFieldOrNothingWhenCancelled)
{
    server.page("/", "<title>Dialogues</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));

    evaluateLater(tab, "prompt('Votre nom ?', 'Ada')");
    auto* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property_text().get_value(), "Votre nom ?");
    auto* field = fieldOf(dialog);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->get_text(), "Ada");
    field->set_text("Grace");
    dialog->response(Gtk::ResponseType::OK);
    EXPECT_EQ(result(), "\"Grace\"");

    evaluateLater(tab, "prompt('Encore ?')");
    dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    // Text is typed before cancelling to show that it is dropped: the script gets null, not
    // "ignoré" nor an empty string.
    fieldOf(dialog)->set_text("ignoré");
    dialog->response(Gtk::ResponseType::CANCEL);
    EXPECT_EQ(result(), "null");
}

TEST_F(ScriptDialogsTest, anAlertWaitsForItsOk)
{
    server.page("/", "<title>Dialogues</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // The script's value is the string after the alert, so "lu" can only come back once the alert
    // has returned.
    evaluateLater(tab, "alert('Attention'); 'lu'");
    auto* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    // Runs the main loop for a while, so that a script that did not wait would have had time to
    // finish.
    ASSERT_TRUE(runPast(0.2));
    EXPECT_FALSE(m_done) << "the page waits for the answer";
    dialog->response(Gtk::ResponseType::OK);
    EXPECT_EQ(result(), "\"lu\"");
}

}
