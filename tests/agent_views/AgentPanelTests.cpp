// The agents' panel on a real display: the header by backend and activity,
// the question field and its send button driven by real keys and clicks,
// the chips, the live row, the approval card, the answer's text and trace,
// the mascots' frames, and the road from Ctrl+E to a streamed answer in the
// whole window, against a model server on 127.0.0.1.
#include "ai/OllamaInstaller.h"
#include "AgentTestSupport.h"
#include "LiveWindow.h"
#include "TestWaits.h"

#include "agents/views/AgentMascotView.h"
#include "agents/views/AgentMessageViews.h"
#include "agents/views/AgentPanelView.h"
#include "agents/views/AgentViewsInstallation.h"
#include "agents/views/AnswerText.h"
#include "agents/views/OllamaSetupCard.h"
#include "design/MicButton.h"
#include "design/ChromeIconButton.h"
#include "display/WidgetSearch.h"
#include "shell/AgentCursorOverlay.h"
#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "design/VnSectionTitle.h"
#include "sidebar/OrganizeButton.h"
#include "platform/FileSystem.h"
#include "shell/CommandActions.h"
#include "shell/WindowSlots.h"
#include "sidebar/FooterItem.h"
#include "sidebar/OrganizeButton.h"
#include "sidebar/SidebarFooter.h"
#include "sidebar/SidebarView.h"

#include <gtk/gtk.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/text.h>
#include "platform/SpeechInput.h"

#include <cstdlib>
#include <limits>
#include <mutex>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Gives null while the window holds no panel, so the tests poll it inside runUntil. They look it
// up afresh after a close and a reopening rather than reuse the earlier pointer.
AgentPanelView* findPanel(Gtk::Widget& root)
{
    return findWidget<AgentPanelView>(root);
}

// Shared by two kinds of test. Some call openPanel(), which puts a lone panel in the plain window
// and drives it with panelInput(). The others call openMainWindow() and use the base class's
// input(), and for those m_panel and m_input stay null, so panelInput() and fieldText() must not
// be called there.
class AgentPanelTest : public LiveWindowTest {
protected:
    // The endpoints and the backend settings are in place before the engine is built, so its first
    // look at them already finds the scripted server. installAgentViews then ties the views to
    // this engine, which is why the destructor has hooks to clear.
    AgentPanelTest()
    {
        AIEndpoints endpoints;
        endpoints.ollama = ollama.server.url();
        AIEndpoints::replaceForTesting(endpoints);
        world.settings.aiBackend.set(AIBackendKind::ollama);
        world.settings.ollamaModel.set("qwen3:8b");
        // The engine takes the settings by reference and the history by address, both owned by the
        // fixture's world. Its on-device check answers false here, so that road is closed and the
        // outcome does not depend on the machine running the tests.
        engine = std::make_unique<AgentEngine>(AgentEngine::Dependencies { .settings = world.settings, .history = &world.history, .onDeviceReady = [] { return false; } });
        installAgentViews(*engine);
        installAgentsStylesheet();
    }
    // The hooks and command handlers are global and would outlive this fixture, so they are
    // cleared before the engine goes. Otherwise the next test could call into a destroyed engine.
    // The endpoints are put back to their defaults last.
    ~AgentPanelTest() override
    {
        WindowSlots::agentPanel = nullptr;
        FooterHooks::summarize = nullptr;
        OrganizeButton::organizeTabs = nullptr;
        OrganizeButton::isOrganizing = nullptr;
        QuickActions::run = nullptr;
        CommandActions::removeHandler("summarize");
        CommandActions::removeHandler("organize");
        // The panel was built on a reference to the engine, so it leaves the window while the
        // engine still exists. Where openPanel() was not called there is no such child to take
        // out.
        if (m_panel)
            window->unset_child();
        engine.reset();
        AIEndpoints::replaceForTesting(AIEndpoints {});
    }

    // Returns a panel that the window owns, already mapped and with its input ready. Tabs a test
    // needs from the start are added and selected before this call, because the panel reads the
    // browser as it is built.
    AgentPanelView& openPanel()
    {
        m_panel = Gtk::make_managed<AgentPanelView>(*engine, world.browser, world.settings);
        // Tall enough that the welcome's suggestions stay in view under the
        // engine's setup card.
        window->set_default_size(static_cast<int>(AgentPanelView::width), 860);
        show(*m_panel);
        m_input = std::make_unique<RealInput>(*window);
        m_input->focus();
        // The engine's setup card may come once the engine has been looked
        // for, pushing the welcome down: clicks wait for it.
        EXPECT_TRUE(runUntil([] {
            // Both kinds excluded here mean that the search has not ended. Whatever other kind
            // comes out will do, an absent engine included, so the tests run with or without one
            // installed on the machine.
            auto kind = OllamaInstaller::shared().phase.get().kind;
            return kind != OllamaPhase::Kind::unknown && kind != OllamaPhase::Kind::checking;
        }, 10)) << "the engine was never looked for";
        // The phase is known before the views have finished reacting to it. This pause gives a
        // setup card time to take its place before a test aims at something below it.
        runFor(0.2);
        return *m_panel;
    }
    RealInput& panelInput() { return *m_input; }
    // Reads the panel made by openPanel(), so it needs that call first.
    std::string fieldText() { return m_panel->field().get_buffer()->get_text(); }

    // Does nothing unless VANTREL_PICTURES is set, so an ordinary run writes no file. A picture
    // that cannot be drawn within five seconds is recorded as a failure, but the calling test goes
    // on.
    void savePicture(Gtk::Widget& widget, const std::string& name)
    {
        const char* folder = std::getenv("VANTREL_PICTURES");
        if (!folder)
            return;
        Glib::RefPtr<Gdk::Texture> texture;
        // The texture is assigned inside the condition: renderWidget can come back empty while the
        // widget has nothing drawn, and the first non-empty result both ends the wait and is the
        // one saved.
        EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(widget)); }, 5)) << "the picture was never drawn";
        if (texture)
            texture->save_to_png(joinPath(folder, name));
    }

    // Declared before the engine because members are destroyed in reverse order: the server the
    // engine talks to is still there when the engine goes. Replies queued on it are handed out in
    // the order the tests add them.
    ScriptedOllama ollama;
    std::unique_ptr<AgentEngine> engine;

private:
    AgentPanelView* m_panel { nullptr };
    std::unique_ptr<RealInput> m_input;
};

}

// Writes the engine's state directly, with no model request, and reads back the header. At rest
// the badge depends on the backend alone: the second row's "done" leaves no mark on it. During a
// run it joins the agent's shown name to its activity, so brume with clicking gives "Kavel ·
// Clique…".
TEST_F(AgentPanelTest, theBadgeAndTheHeaderButtonsFollowTheEngine)
{
    struct Case {
        bool running;
        AIBackendKind backend;
        AgentKind agent;
        AgentActivity activity;
        const char* badge;
    } cases[] = {
        { false, AIBackendKind::cloud, AgentKind::zidore, AgentActivity::idle, "IA en ligne · votre clé API" },
        { false, AIBackendKind::ollama, AgentKind::zidore, AgentActivity::done, "100 % local · rien ne quitte cet ordinateur" },
        { false, AIBackendKind::openAICompatible, AgentKind::zidore, AgentActivity::idle, "100 % local · rien ne quitte cet ordinateur" },
        { false, AIBackendKind::apple, AgentKind::zidore, AgentActivity::idle, "100 % local · rien ne quitte cet ordinateur" },
        { true, AIBackendKind::cloud, AgentKind::brume, AgentActivity::clicking, "Kavel · Clique…" },
        { true, AIBackendKind::ollama, AgentKind::varuz, AgentActivity::searching, "Murel · Cherche en coulisses…" },
        { true, AIBackendKind::ollama, AgentKind::zidore, AgentActivity::error, "Ivra · Oups" },
    };
    auto& panel = openPanel();
    for (const auto& c : cases) {
        world.settings.aiBackend.set(c.backend);
        engine->isRunning.set(c.running);
        engine->setAgent(c.agent, c.activity);
        // Lets the main loop turn once or more, so that the header has caught up with the three
        // changes above before it is read.
        runFor(0.02);
        EXPECT_EQ(std::string(panel.badge().get_text()), c.badge);
        // Checked with ASSERT because front() on the next line needs a non-empty list. The extra
        // button of a run comes first: the front one reads "Arrêter" with three buttons and
        // "Nouvelle conversation" with two.
        ASSERT_EQ(panel.headerButtons().size(), c.running ? 3u : 2u);
        EXPECT_EQ(panel.headerButtons().front()->help(), c.running ? "Arrêter" : "Nouvelle conversation");
        for (auto* mascot : panel.headerMascots()) {
            // The engine's current agent stands out whether or not a run is going on. In the fifth
            // row brume is 34 pixels and clicking while the others are 26 and idle; in the second,
            // zidore is 34 and shows "done" with nothing running.
            bool active = mascot->kind() == c.agent;
            EXPECT_EQ(mascot->size(), active ? 34 : 26);
            EXPECT_EQ(mascot->activity(), active ? c.activity : AgentActivity::idle);
        }
    }
}

// Blank text is stopped at two places that judge it differently. Spaces leave the send button
// disabled, and Return sends nothing; line breaks enable the button, and it is the sending itself
// that turns them down. The last checks make sure that such a refusal neither clears the field nor
// replaces the welcome.
TEST_F(AgentPanelTest, aBlankQuestionIsNotSent)
{
    auto& panel = openPanel();
    ASSERT_TRUE(panelInput().available());
    EXPECT_TRUE(panel.field().has_focus()) << "the field takes the keyboard when the panel opens";
    EXPECT_FALSE(panel.sendButton().get_sensitive());
    ASSERT_TRUE(panelInput().type("   "));
    EXPECT_FALSE(panel.sendButton().get_sensitive()) << "spaces only";
    ASSERT_TRUE(panelInput().key("Return"));
    EXPECT_TRUE(engine->messages.get().empty());

    // Line breaks alone enable the button, but nothing is sent and the
    // text stays.
    panel.field().get_buffer()->set_text("\n\n");
    // The line breaks went straight into the buffer because Return, the key pressed above, is the
    // sending key and would not have left them in the field.
    ASSERT_TRUE(panel.sendButton().get_sensitive());
    ASSERT_TRUE(panelInput().clickCentre(panel.sendButton()));
    EXPECT_TRUE(engine->messages.get().empty());
    EXPECT_EQ(fieldText(), "\n\n");
    EXPECT_TRUE(panel.emptyState());
}

// Follows one question from a click on the welcome to a finished answer, then back to the welcome.
// The reply is streamed in two parts, with its bold markers and its literal tags both in the
// second.
TEST_F(AgentPanelTest, aSuggestionIsAskedAtOnceAndTheAnswerGrowsInIvrasBubble)
{
    auto& panel = openPanel();
    ASSERT_TRUE(panel.emptyState());
    ASSERT_EQ(panel.suggestionButtons().size(), 3u);
    ollama.reply(ScriptedOllama::Reply { "Un portable avec **32 Go** & <b>un bon écran</b>.", { "Un portable ", "avec **32 Go** & <b>un bon écran</b>." } });
    ASSERT_TRUE(panelInput().waitUntilResting(*panel.suggestionButtons().front()));
    ASSERT_TRUE(panelInput().clickCentre(*panel.suggestionButtons().front()));
    // The end of the run and the two bubbles, question and answer, are awaited together, because
    // either one alone can be true while the other is still on its way.
    ASSERT_TRUE(runUntil([&] { return !engine->isRunning.get() && panel.bubbles().size() == 2; }, 30));
    EXPECT_FALSE(panel.emptyState());
    EXPECT_EQ(engine->messages.get().front().text, "Quel est le meilleur PC portable pour du montage vidéo ?");
    // The bubble can exist before it holds its text widget, since an empty answer shows dots
    // instead. The pointer is awaited before the text is read.
    ASSERT_TRUE(runUntil([&] { return panel.bubbles().back()->answerText() != nullptr; }, 5));
    auto* answer = panel.bubbles().back();
    EXPECT_EQ(answer->mascot()->kind(), AgentKind::zidore);
    // The markup is read, the model's own tags are not.
    EXPECT_EQ(answer->shownText(), "Un portable avec 32 Go & <b>un bon écran</b>.");
    EXPECT_EQ(fieldText(), "");

    // "Nouvelle conversation" empties it.
    auto& fresh = *panel.headerButtons().front();
    ASSERT_EQ(fresh.help(), "Nouvelle conversation");
    ASSERT_TRUE(panelInput().clickCentre(fresh));
    EXPECT_TRUE(runUntil([&] { return panel.bubbles().empty() && panel.emptyState(); }, 5));
}

// The scripted reply is held back for 20 seconds. The waits before it add up to 15 at the most, 10
// for the stop button and 5 for the run to end, so a run seen to finish here was ended by the
// click and not by the reply.
TEST_F(AgentPanelTest, theStopButtonEndsARun)
{
    auto& panel = openPanel();
    ollama.reply(ScriptedOllama::Reply { .text = "Trop tard", .delay = 20 });
    ASSERT_TRUE(panelInput().type("Bonjour"));
    ASSERT_TRUE(panelInput().key("Return"));
    // The stop button is created when the run starts, so it has no size at first. A click aimed at
    // its centre needs a width above zero.
    ASSERT_TRUE(runUntil([&] { return panel.headerButtons().size() == 3 && panel.headerButtons().front()->get_width() > 0; }, 10));
    ASSERT_TRUE(panelInput().clickCentre(*panel.headerButtons().front()));
    // The third button has to go along with the run. The question itself stays in the
    // conversation, as the next check shows.
    EXPECT_TRUE(runUntil([&] { return !engine->isRunning.get() && panel.headerButtons().size() == 2; }, 5));
    EXPECT_EQ(engine->messages.get().front().text, "Bonjour");
    // The reply cut off before its first word leaves no typing dots behind.
    EXPECT_TRUE(runUntil([&] { return panel.bubbles().size() == 1; }, 10));
}

// Starts on an internal page and moves to a web page with the panel already open, so the strip has
// to follow the selected tab and not just the one it was built with. The run is simulated by
// setting isRunning, and the chips are read straight after it: their sensitivity must change
// within the set() call itself.
TEST_F(AgentPanelTest, theChipsShowOnWebPagesOnlyAndRestWhileRunning)
{
    auto web = addTab("Lyon", "https://lyon.test/");
    auto internal = addTab("Nouvel onglet");
    world.browser.select(internal);
    auto& panel = openPanel();
    EXPECT_FALSE(panel.chipStrip()->get_mapped()) << "no chips on an internal page";
    world.browser.select(web);
    ASSERT_TRUE(runUntil([&] { return panel.chipStrip()->get_mapped(); }, 5));
    ASSERT_EQ(panel.chipButtons().size(), 4u);
    engine->isRunning.set(true);
    for (auto* chip : panel.chipButtons())
        EXPECT_FALSE(chip->get_sensitive());
    EXPECT_TRUE(panel.organizeButton()->get_sensitive()) << "organising is never disabled";
    engine->isRunning.set(false);
    EXPECT_TRUE(panel.chipButtons().front()->get_sensitive());
}

// Builds a run by hand, with a question, the running flag and a live status, and no model behind
// it. The row and the card are checked without a turn of the main loop, so the panel has to swap
// them while the engine's values are being set.
TEST_F(AgentPanelTest, theApprovalCardTakesTheLiveRowsPlaceAndAnswersOnce)
{
    auto& panel = openPanel();
    engine->messages.set({ AgentMessage { .role = AgentMessage::Role::user, .text = "Achète le billet" } });
    engine->isRunning.set(true);
    engine->setLiveStatus("Je clique…", AgentKind::brume);
    ASSERT_TRUE(panel.liveRow());
    EXPECT_EQ(panel.liveRow()->mascot().kind(), AgentKind::brume);
    // An agent whose activity is idle while a run goes on is shown as thinking, so that the row
    // does not look asleep during the work.
    EXPECT_EQ(LiveStatusRow::shownActivity(AgentActivity::idle), AgentActivity::thinking);

    std::vector<bool> answers;
    // The callback records answers in a list rather than a flag, so a second answer would show up
    // as a second element in the comparison below.
    engine->requestApproval("cliquer sur « Payer »", [&](bool approved) { answers.push_back(approved); });
    ASSERT_TRUE(panel.approvalCard());
    EXPECT_FALSE(panel.liveRow()) << "the live row gives way to the card";

    ASSERT_TRUE(runUntil([&] { return panel.approvalCard()->allowButton().get_width() > 0; }, 10));
    // The card comes in with a transition: the click waits until it rests.
    ASSERT_TRUE(panelInput().waitUntilResting(panel.approvalCard()->allowButton()));
    ASSERT_TRUE(panelInput().clickCentre(panel.approvalCard()->allowButton()));
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }, 10)) << "the click on « Autoriser » did not arrive";
    EXPECT_EQ(answers, std::vector<bool> { true });
    EXPECT_FALSE(panel.approvalCard()) << "the answered card goes";
    // The flag set by hand at the start is still true, so with the card gone the live row has its
    // place again.
    EXPECT_TRUE(panel.liveRow());
}

// Shows the card alone, without a panel or a pending request in the engine. What is tested is
// therefore the card's own guard against repeated answers. It makes its own RealInput because
// openPanel() is not called and the fixture's is null.
TEST_F(AgentPanelTest, aCardAnswersOnceHoweverOftenItIsTapped)
{
    int calls = 0;
    std::vector<bool> answers;
    auto* card = Gtk::make_managed<ApprovalCard>(PendingApproval { .description = "Kavel veut envoyer le formulaire", .resolve = [&](bool approved) {
        ++calls;
        answers.push_back(approved);
    } });
    show(*card);
    RealInput input(*window);
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.clickCentre(card->refuseButton()));
    // The second and third clicks are sent without waiting for the first to be handled. The third
    // is on the opposite button: had it counted, the answers would read false, true.
    ASSERT_TRUE(input.clickCentre(card->refuseButton()));
    ASSERT_TRUE(input.clickCentre(card->allowButton()));
    // The first press answers; the two after it, delivered in order behind
    // it, find the card answered.
    ASSERT_TRUE(runUntil([&] { return calls > 0; }, 5));
    // Gives the two later clicks time to arrive before counting. Checked at once, the count could
    // be 1 merely because they were still on their way.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answers, std::vector<bool> { false });
    EXPECT_TRUE(card->answered());
}

// Sets finished messages directly to see how a bubble renders them: its trace, its sources, text
// that looks like markup, broken bytes and no text at all. Setting the list replaces the
// conversation, so there is one bubble at a time.
TEST_F(AgentPanelTest, anAnswersTraceSourcesAndEscapedText)
{
    auto& panel = openPanel();
    struct Case {
        std::vector<std::string> actions;
        const char* count;
    } cases[] = {
        { { "J'ouvre un onglet" }, "1 action" },
        { { "Je cherche", "Je lis", "Je réponds" }, "3 actions" },
    };
    for (const auto& c : cases) {
        engine->messages.set({ AgentMessage { .role = AgentMessage::Role::agent, .agent = AgentKind::brume, .text = "Fait : 1 < 2 && `x`",
            .sources = { AgentSource { .title = "Lyon", .url = *Url::parse("https://lyon.test/a") } }, .actions = c.actions } });
        runFor(0.05);
        ASSERT_EQ(panel.bubbles().size(), 1u);
        auto* bubble = panel.bubbles().front();
        // The message names brume as its agent, and the bubble shows zidore all the same.
        EXPECT_EQ(bubble->mascot()->kind(), AgentKind::zidore) << "an answer always shows Ivra";
        // The backquotes are read as code markup and disappear, while the less-than sign and the
        // ampersands come through as typed. Left unescaped, they would break text handed to Pango
        // as markup.
        EXPECT_EQ(bubble->shownText(), "Fait : 1 < 2 && x");
        // Found by position: the trace must stay the bubble's second child, and the sources its
        // last one further down. Moving either in the view breaks these lookups, and the cast then
        // gives null, which the assertions catch.
        auto* trace = dynamic_cast<ActionTrace*>(bubble->get_first_child()->get_next_sibling());
        ASSERT_TRUE(trace);
        EXPECT_EQ(ActionTrace::countText(c.actions.size()), c.count);
        EXPECT_FALSE(trace->isOpen());
        // Clicked once laid out and at rest.
        ASSERT_TRUE(runUntil([&] { return trace->header().get_width() > 0 && !panel.isScrolling(); }, 10));
        ASSERT_TRUE(panelInput().clickCentre(trace->header()));
        EXPECT_TRUE(runUntil([&] { return trace->isOpen(); }, 5));
        // The opened lines read on the panel's glass.
        ASSERT_TRUE(waitUntilSettled(panel));
        // The list holds one line for each fault found, so comparing it with an empty one prints
        // the faults themselves when the check fails. The count text tells which case it was.
        EXPECT_EQ(contrastFaults(panel, "AgentPanel"), std::vector<std::string>()) << c.count;
    }
    // A source opens as a selected tab first in the list.
    auto* sources = panel.bubbles().front()->get_last_child();
    auto* row = dynamic_cast<Gtk::Button*>(sources->get_first_child());
    ASSERT_TRUE(row);
    ASSERT_TRUE(runUntil([&] { return row->get_width() > 0 && !panel.isScrolling(); }, 10));
    ASSERT_TRUE(panelInput().clickCentre(*row));
    // This test opened no tab of its own, so the first one to appear comes from the click on the
    // source.
    ASSERT_TRUE(runUntil([&] { return !world.browser.currentTabs().empty(); }, 5));
    EXPECT_EQ(world.browser.currentTabs().front()->url.get()->absoluteString(), "https://lyon.test/a");
    EXPECT_EQ(world.browser.activeTab(), world.browser.currentTabs().front());

    // Bytes that are not UTF-8 show as replacement characters, the rest as
    // written.
    engine->messages.set({ AgentMessage { .role = AgentMessage::Role::agent, .text = "caf\xE9 <b>" } });
    runFor(0.05);
    EXPECT_EQ(panel.bubbles().front()->shownText(), "caf\uFFFD <b>");

    // An empty answer shows Ivra typing and the dots.
    engine->messages.set({ AgentMessage { .role = AgentMessage::Role::agent } });
    runFor(0.05);
    EXPECT_TRUE(panel.bubbles().front()->showsTypingDots());
    EXPECT_EQ(panel.bubbles().front()->mascot()->activity(), AgentActivity::typing);
}

namespace {

// Lists the buffer's lines without their line breaks. "ab\n\ncd" gives "ab", "" and "cd". An empty
// buffer gives an empty list, and a break at the very end adds no empty last entry, because
// forward_line() returns false on reaching the end.
std::vector<std::string> bufferParagraphs(Gtk::TextView& view)
{
    std::vector<std::string> paragraphs;
    auto buffer = view.get_buffer();
    for (auto line = buffer->begin(); !line.is_end();) {
        auto stop = line;
        // On an empty line the iterator is already at the line's end. Calling
        // forward_to_line_end() there would jump to the end of the next line and merge the two, so
        // it is skipped.
        if (!stop.ends_line())
            stop.forward_to_line_end();
        paragraphs.push_back(buffer->get_text(line, stop, true));
        if (!line.forward_line())
            break;
    }
    return paragraphs;
}

// The rectangle of the answer's last character, in the panel's
// coordinates; empty until the view has laid it out.
Gdk::Rectangle lastCharacterInPanel(Gtk::TextView& view, AgentPanelView& panel)
{
    auto buffer = view.get_buffer();
    // The end iterator stands after the last character and has no letter of its own, so it steps
    // back once to have one to measure.
    auto last = buffer->end();
    last.backward_char();
    Gdk::Rectangle location;
    view.get_iter_location(last, location);
    // The view scrolls nothing itself: buffer and widget coordinates meet.
    graphene_point_t from = GRAPHENE_POINT_INIT(static_cast<float>(location.get_x()), static_cast<float>(location.get_y()));
    graphene_point_t to;
    // The conversion fails when the two widgets share no ancestor. The empty rectangle returned
    // then has no height, which showsItsEnd() reads as "not laid out yet".
    if (!gtk_widget_compute_point(GTK_WIDGET(view.gobj()), GTK_WIDGET(panel.gobj()), &from, &to))
        return {};
    // Only the position is converted; the width and height are taken over as they are, which holds
    // as long as nothing between the view and the panel scales its children.
    return Gdk::Rectangle(static_cast<int>(to.x), static_cast<int>(to.y), location.get_width(), location.get_height());
}

// Whether the panel shows the answer's end: the view laid out past its
// last letter, which shows inside the conversation's scroll, at rest.
// `last` is the last letter's rectangle in the panel.
bool showsItsEnd(Gtk::TextView& view, AgentPanelView& panel, Gdk::Rectangle& last)
{
    // Null if the view is not inside a scrolled window, a case the first condition below turns
    // into false.
    auto* scroll = Glib::wrap(gtk_widget_get_ancestor(GTK_WIDGET(view.gobj()), GTK_TYPE_SCROLLED_WINDOW));
    last = lastCharacterInPanel(view, panel);
    graphene_point_t corner = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t scrollTop;
    graphene_rect_t bounds;
    // The order matters: the scroll is tested for null before it is used in the conversion. That
    // conversion gives the scroll's top-left corner in the panel, the same coordinates as the last
    // letter's rectangle.
    if (!scroll || last.get_height() <= 0 || !gtk_widget_compute_point(scroll->gobj(), GTK_WIDGET(panel.gobj()), &corner, &scrollTop))
        return false;
    // A view shorter than the scroll is taken as one still being laid out. This helper therefore
    // suits long answers alone: for one that fits without scrolling it would stay false for good.
    if (!gtk_widget_compute_bounds(GTK_WIDGET(view.gobj()), GTK_WIDGET(panel.gobj()), &bounds) || bounds.size.height < scroll->get_height())
        return false;
    // With a scroll from y 56 and 600 high, the visible band ends at 656. A last letter at 630, 18
    // high, ends at 648 and counts as shown; one at 645 ends at 663 and does not. It must also lie
    // within the view's own bounds, which fails while the layout lags behind the text.
    return !panel.isScrolling() && last.get_y() + last.get_height() <= bounds.origin.y + bounds.size.height
        && last.get_y() >= scrollTop.y && last.get_y() + last.get_height() <= scrollTop.y + scroll->get_height();
}

// Whether the panel as drawn holds text in `area`: the darkest and the
// lightest pixels there differ as a letter and its ground do (the panel's
// ground is translucent, so the bytes are premultiplied and read lower than
// on screen; a blank area varies by a few hundredths).
bool drawsTextIn(AgentPanelView& panel, const Gdk::Rectangle& area)
{
    // Draws the whole panel, so that the area can be given in the panel's coordinates and used
    // directly as pixel positions.
    auto texture = renderWidget(panel);
    if (!texture)
        return false;
    int width = texture->get_width();
    int height = texture->get_height();
    // Four bytes a pixel with no padding between rows, which matches the stride passed to the
    // download. The width is widened to size_t before multiplying, so the product is not computed
    // in int.
    std::vector<guchar> bytes(static_cast<size_t>(width) * height * 4);
    gdk_texture_download(texture->gobj(), bytes.data(), static_cast<gsize>(width) * 4);
    // Both start at the opposite end of the scale, so the first pixel sets them. If the area lies
    // wholly outside the picture no pixel is read, the difference is -1 and the answer is false.
    double darkest = 1;
    double lightest = 0;
    // The area is clipped to the picture on its four sides, so a rectangle that sticks out cannot
    // index past the buffer.
    for (int y = std::max(0, area.get_y()); y < std::min(height, area.get_y() + area.get_height()); ++y) {
        for (int x = std::max(0, area.get_x()); x < std::min(width, area.get_x() + area.get_width()); ++x) {
            const guchar* pixel = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            // GDK's download format puts blue first and red third on a little-endian machine,
            // hence index 2 with the red weight. The three weights add up to 1, so the result runs
            // from 0 to 1.
            double luminance = (0.2126 * pixel[2] + 0.7152 * pixel[1] + 0.0722 * pixel[0]) / 255;
            darkest = std::min(darkest, luminance);
            lightest = std::max(lightest, luminance);
        }
    }
    // Letters at 0.90 on a ground of 0.10 differ by 0.80 and count as text; a blank area ranging
    // from 0.10 to 0.13 differs by 0.03 and does not.
    return lightest - darkest > 0.15;
}

}

// Checks the view made for long answers from three sides: the text it keeps while it grows, the
// limit on its paragraphs, and what is really laid out and drawn at the end. The reply is set on
// the engine in two halves, with no model request.
TEST_F(AgentPanelTest, aReplyAtItsKeptLengthShowsInBoundedParagraphsWrappedInsideThePanel)
{
    auto& panel = openPanel();
    // What a server repeating letters sends: words thousands of letters
    // long, a few line breaks, at the length a reply is kept to. It grows
    // as a streamed reply does.
    std::string reply;
    // A word has at most 2500 + 899 letters plus its separator, 3400 in all, so a margin of 4000
    // keeps the reply within the kept length. Word 0 is 2500 letters "a" and a space; word 4 is
    // 2648 letters "e" and, being a fifth one, a line break. The letters are ASCII, so bytes and
    // characters count the same and the reply can be cut in half anywhere.
    for (int word = 0; reply.size() + 4000 <= AgentEngine::keptReplyCharacters; ++word)
        reply += std::string(2500 + word * 37 % 900, static_cast<char>('a' + word % 26)) + (word % 5 == 4 ? "\n" : " ");
    AgentMessage answer { .role = AgentMessage::Role::agent, .text = reply.substr(0, reply.size() / 2) };
    engine->messages.set({ AgentMessage { .role = AgentMessage::Role::user, .text = "Écris longtemps." }, answer });
    ASSERT_TRUE(runUntil([&] { return panel.bubbles().size() == 2 && panel.bubbles().back()->answerText(); }, 10));
    auto* text = panel.bubbles().back()->answerText();
    ASSERT_TRUE(text->textView());
    auto* view = text->textView();
    // An answer of this length is held by a text view, and the label is absent.
    EXPECT_FALSE(text->label());
    // The paragraphs shown before the reply grew keep their text, so their
    // layout, except the last.
    std::string halfway = view->get_buffer()->get_text(true);
    // Everything up to and including the last line break, leaving out the last paragraph, which
    // may still grow. With no line break, rfind gives npos, adding 1 wraps to 0, and the kept part
    // is empty.
    std::string kept = halfway.substr(0, halfway.rfind('\n') + 1);
    int firstErased = std::numeric_limits<int>::max();
    // The false at the end connects the handler ahead of the buffer's own, so the offset is read
    // while the text is still there. The smallest offset tells how far back the update reached. If
    // nothing is erased it keeps its maximum and the check below holds.
    auto erasing = view->get_buffer()->signal_erase().connect([&](const Gtk::TextIter& from, const Gtk::TextIter&) {
        firstErased = std::min(firstErased, from.get_offset());
    }, false);
    size_t halfwayPieces = text->pieceCount();
    answer.text = reply;
    // The update must take place within this call: the handler is disconnected on the next line
    // and the buffer is read without a turn of the main loop.
    engine->messages.set({ engine->messages.get().front(), answer });
    erasing.disconnect();
    // Iterator offsets count characters and not bytes, so the kept text is measured in characters
    // too.
    EXPECT_GE(firstErased, static_cast<int>(g_utf8_strlen(kept.c_str(), -1)));
    EXPECT_EQ(std::string(view->get_buffer()->get_text(true)).substr(0, kept.size()), kept);
    EXPECT_GT(text->pieceCount(), halfwayPieces);

    // The view's buffer holds more line breaks than the reply, because long paragraphs are cut
    // into pieces. shownText() has to give the text without those added cuts, whereas the
    // paragraph count below includes them.
    EXPECT_EQ(text->shownText(), reply) << "no letter is lost, none is added";
    auto paragraphs = bufferParagraphs(*view);
    EXPECT_EQ(paragraphs.size(), text->pieceCount());
    for (const auto& paragraph : paragraphs)
        EXPECT_LE(static_cast<size_t>(g_utf8_strlen(paragraph.c_str(), -1)), AnswerText::pieceCharacters);

    // The panel follows the answer to its end once laid out, and there it
    // shows its last letters (a view whose layout or scroll lagged behind
    // left them below the panel's bottom), wrapped between letters inside
    // the panel, which a long word does not widen.
    Gdk::Rectangle last;
    // A long text is measured over several turns of the main loop, and the scroll follows it down,
    // hence the generous limit. The rectangle found here is used again below to locate the last
    // line.
    ASSERT_TRUE(runUntil([&] { return showsItsEnd(*view, panel, last); }, 20));
    EXPECT_EQ(panel.get_width(), static_cast<int>(AgentPanelView::width)) << "a long word does not widen the panel";
    graphene_rect_t panelBounds;
    graphene_rect_t viewBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(panel.gobj()), GTK_WIDGET(panel.gobj()), &panelBounds));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(view->gobj()), GTK_WIDGET(panel.gobj()), &viewBounds));
    EXPECT_LE(viewBounds.origin.x + viewBounds.size.width, panelBounds.size.width);
    // The last line, from the view's left edge to its last letter.
    Gdk::Rectangle lastLine(static_cast<int>(viewBounds.origin.x), last.get_y(), last.get_x() + last.get_width() - static_cast<int>(viewBounds.origin.x), last.get_height());
    EXPECT_TRUE(drawsTextIn(panel, lastLine));
    // A paragraph of 800 letters takes several lines.
    Gtk::TextIter start = view->get_buffer()->begin();
    int lineTop = 0;
    int lineHeight = 0;
    // For a wrapped paragraph this gives the height of its display lines together, while the first
    // letter's rectangle is one line high. More than twice that means at least three lines.
    view->get_line_yrange(start, lineTop, lineHeight);
    Gdk::Rectangle firstLetter;
    view->get_iter_location(start, firstLetter);
    EXPECT_GT(lineHeight, 2 * firstLetter.get_height());
    savePicture(panel, "agent-panel-long-reply.png");
}

// Builds a reply and, beside it, the text expected once the markup is read. It then checks that
// this one string is what is shown, what assistive technology is told and what reaches the
// clipboard.
TEST_F(AgentPanelTest, aLongAnswerIsOneTextToSelectCopyAndHear)
{
    auto& panel = openPanel();
    std::string reply;
    std::string shown;
    // A sentence adds 64 bytes and the closing words 25. The loop ends less than 64 bytes past the
    // limit minus 200, so the whole stays more than 110 bytes short of the kept length and is not
    // cut.
    while (reply.size() < AgentEngine::keptReplyCharacters - 200) {
        reply += "Le Rhône **traverse** Lyon, puis rejoint la mer par son delta. ";
        shown += "Le Rhône traverse Lyon, puis rejoint la mer par son delta. ";
    }
    reply += "Voilà mes derniers mots.";
    shown += "Voilà mes derniers mots.";
    engine->messages.set({
        AgentMessage { .role = AgentMessage::Role::user, .text = "Parle-moi du Rhône." },
        AgentMessage { .role = AgentMessage::Role::agent, .text = reply },
    });
    ASSERT_TRUE(runUntil([&] { return panel.bubbles().size() == 2 && panel.bubbles().back()->answerText(); }, 10));
    auto* text = panel.bubbles().back()->answerText();
    auto* view = text->textView();
    ASSERT_TRUE(view);
    EXPECT_EQ(text->shownText(), shown);
    EXPECT_FALSE(view->get_editable());

    // The markup's strong words are bold, as in a short answer.
    Gtk::TextIter bold;
    Gtk::TextIter afterBold;
    // Finds the first "traverse", whose asterisks are gone from the buffer. The search sets the
    // two iterators to its start and end, and the tags are read at the start.
    ASSERT_TRUE(view->get_buffer()->begin().forward_search("traverse", Gtk::TextSearchFlags::TEXT_ONLY, bold, afterBold));
    bool isBold = false;
    for (const auto& tag : bold.get_tags())
        isBold = isBold || tag->property_weight().get_value() == PANGO_WEIGHT_BOLD;
    EXPECT_TRUE(isBold);

    // Heard as the answer, a text that cannot be changed.
    char* fault = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, shown.c_str());
    EXPECT_EQ(fault, nullptr) << "the accessible name is not the answer";
    g_free(fault);
    fault = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view->gobj()), GTK_ACCESSIBLE_PROPERTY_READ_ONLY, TRUE);
    EXPECT_EQ(fault, nullptr) << (fault ? fault : "");
    g_free(fault);

    // Selected whole with the keys and copied, it is the answer as written:
    // the view's own cuts between its paragraphs are not copied.
    Gdk::Rectangle last;
    ASSERT_TRUE(runUntil([&] { return showsItsEnd(*view, panel, last); }, 20));
    // Clicked where the view shows inside the conversation's scroll.
    auto* scroll = Glib::wrap(gtk_widget_get_ancestor(GTK_WIDGET(view->gobj()), GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_TRUE(scroll);
    // The view is much taller than the scroll, so its own centre may be out of sight. The point is
    // taken halfway down the visible scroll and converted to the view's coordinates, and the two
    // checks after it confirm that it falls on the view.
    graphene_point_t middle = GRAPHENE_POINT_INIT(20, static_cast<float>(scroll->get_height()) / 2);
    graphene_point_t inView;
    ASSERT_TRUE(gtk_widget_compute_point(scroll->gobj(), GTK_WIDGET(view->gobj()), &middle, &inView));
    ASSERT_GE(inView.y, 0);
    ASSERT_LT(inView.y, view->get_height());
    ASSERT_TRUE(panelInput().click(*view, 20, inView.y));
    // The shortcuts go to whichever widget has the focus, so the click must have given it to the
    // view before Ctrl+A is pressed.
    ASSERT_TRUE(runUntil([&] { return view->has_focus(); }, 5));
    ASSERT_TRUE(panelInput().keys({ "ctrl+a", "ctrl+c" }));
    // The clipboard is read as a pasting program reads it, again until
    // the copy has reached it.
    struct Reading {
        bool pending { false };
        std::string text;
    };
    // Shared with the callback, which holds its own reference: a reading that ends after runUntil
    // has given up still writes to live memory.
    auto reading = std::make_shared<Reading>();
    ASSERT_TRUE(runUntil([&] {
        // Allows one reading at a time. While one is pending the poll just waits; once it is back
        // with some other text, the next poll starts a new one, until the text matches or ten
        // seconds have passed.
        if (reading->pending || reading->text == shown)
            return reading->text == shown;
        reading->pending = true;
        auto clipboard = view->get_clipboard();
        clipboard->read_text_async([reading, clipboard](Glib::RefPtr<Gio::AsyncResult>& result) {
            // A clipboard that has no text yet makes the finish call throw. That counts as "not
            // there yet": the flag is cleared and the next poll tries again.
            try {
                reading->text = clipboard->read_text_finish(result);
            } catch (const Glib::Error&) {
            }
            reading->pending = false;
        });
        return false;
    }, 10));
    std::string copied = reading->text;
    EXPECT_EQ(copied, shown);
}

// The idle mascot's count of zero means something because its neighbour in the same window has
// already ticked three times, which proves that frames were being produced. Going back to idle
// must stop the timeline at once, without waiting for a frame.
TEST_F(AgentPanelTest, anIdleMascotHasNoFramesAndABusyOneHas)
{
    auto* box = Gtk::make_managed<Gtk::Box>();
    auto* idle = Gtk::make_managed<AgentMascotView>(AgentKind::varuz, AgentActivity::idle, 34);
    auto* busy = Gtk::make_managed<AgentMascotView>(AgentKind::brume, AgentActivity::thinking, 34);
    box->append(*idle);
    box->append(*busy);
    show(*box);
    ASSERT_TRUE(runUntil([&] { return busy->timeline().tickCount() >= 3; }, 10));
    EXPECT_EQ(idle->timeline().tickCount(), 0u);
    EXPECT_FALSE(idle->timeline().isRunning());
    busy->setActivity(AgentActivity::idle);
    EXPECT_FALSE(busy->timeline().isRunning());
}

namespace {

// Adds the colour scheme as a parameter to the same fixture, so a picture test runs once in light
// and once in dark, with a fresh engine and world each time.
class AgentPanelPictures : public AgentPanelTest, public ::testing::WithParamInterface<ColorScheme> { };

}

// The panel in the browser window: empty, then a running conversation with
// its trace and live row, then an approval card.
TEST_P(AgentPanelPictures, ofThePanel)
{
    // Without a folder there would be nothing to look at, so the test is reported as skipped and
    // not as passed.
    const char* folder = std::getenv("VANTREL_PICTURES");
    if (!folder)
        GTEST_SKIP() << "VANTREL_PICTURES names no folder";
    bool dark = GetParam() == ColorScheme::dark;
    std::string scheme = dark ? "dark" : "light";
    // The setting is made before the window is built, so the window starts in the right scheme.
    // The scheme is also set on the window itself once it exists.
    world.settings.appearanceMode.set(scheme);
    auto web = addTab("Lyon", "https://lyon.test/");
    world.browser.select(web);
    world.browser.showAgents.set(true);
    openMainWindow();
    setColorScheme(mainWindow(), dark ? ColorScheme::dark : ColorScheme::light);
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = findPanel(mainWindow())) && panel->get_mapped(); }, 10));
    runFor(0.3);
    savePicture(*panel, "agent-panel-empty-" + scheme + ".png");
    engine->messages.set({
        AgentMessage { .role = AgentMessage::Role::user, .text = "Trouve un hôtel à Lyon" },
        AgentMessage { .role = AgentMessage::Role::step, .agent = AgentKind::varuz, .text = "Je cherche des hôtels à Lyon" },
        AgentMessage { .role = AgentMessage::Role::agent, .text = "Voici **trois hôtels** près de la gare, dont *un* avec `parking`.",
            .sources = { AgentSource { .title = "Hôtel de la Gare", .url = *Url::parse("https://lyon.test/gare") } }, .actions = { "Recherche « hôtel Lyon »", "Lecture de lyon.test" } },
    });
    // The run is simulated through the engine's values, and the texts stay still for the picture
    // because no model is streaming. The short pauses let the transitions end before each drawing.
    engine->isRunning.set(true);
    engine->setAgent(AgentKind::varuz, AgentActivity::searching);
    engine->setLiveStatus("Je compare les prix…", AgentKind::varuz);
    runFor(0.3);
    savePicture(*panel, "agent-panel-running-" + scheme + ".png");
    // The request stays unanswered so that the card is still up for both pictures, the panel's and
    // the window's. The stop at the end closes this simulated run.
    engine->requestApproval("cliquer sur « Réserver »", [](bool) {});
    runFor(0.3);
    savePicture(*panel, "agent-panel-approval-" + scheme + ".png");
    savePicture(mainWindow(), "window-with-agent-panel-" + scheme + ".png");
    engine->stop();
}

// The generator names the two runs "light" and "dark" in place of the default numbers, which makes
// a failing scheme readable in the test's name.
INSTANTIATE_TEST_SUITE_P(BothSchemes, AgentPanelPictures, ::testing::Values(ColorScheme::light, ColorScheme::dark),
    [](const ::testing::TestParamInfo<ColorScheme>& info) { return info.param == ColorScheme::dark ? std::string("dark") : std::string("light"); });

namespace {

// The whole text must match, not a part of it, and the label must be mapped: a label kept hidden
// in the tree does not count as shown.
bool showsText(Gtk::Widget& root, const std::string& text)
{
    return findWidget<Gtk::Label>(root, [&](Gtk::Label& label) { return label.get_mapped() && std::string(label.get_text()) == text; }) != nullptr;
}

}

// Uses the main window with its shortcuts and a page served locally. The page is awaited first
// because the summary is made from its text; pressed earlier, the shortcut would have nothing to
// read.
TEST_F(AgentPanelTest, ctrlEOpensThePanelAndCtrlShiftESummarisesThePage)
{
    PageServer pages;
    pages.page("/lyon", "<html><head><title>Lyon</title></head><body><p>Lyon est une ville au bord du Rhône et de la Saône.</p></body></html>");
    auto tab = addTab("Lyon", pages.url("/lyon"));
    world.browser.select(tab);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(tab, pages.url("/lyon")));

    ASSERT_TRUE(input().key("ctrl+e"));
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = findWidget<AgentPanelView>(mainWindow())) && panel->get_mapped(); }, 10));
    EXPECT_TRUE(showsText(*panel, "Narvés"));
    // The title goes through the same function as the widget's own text, so the test follows
    // whatever that function does to the letters.
    EXPECT_TRUE(showsText(*panel, VnSectionTitle::displayText("Essayez")));
    EXPECT_TRUE(panel->field().has_focus());

    ollama.reply(ScriptedOllama::Reply { "Lyon est au confluent du Rhône et de la Saône.", { "Lyon est ", "au confluent du Rhône et de la Saône." } });
    ASSERT_TRUE(input().key("ctrl+shift+e"));
    ASSERT_TRUE(runUntil([&] { return engine->messages.get().size() == 2 && !engine->isRunning.get(); }, 30));
    EXPECT_EQ(engine->messages.get()[0].text, "Résumer la page");
    EXPECT_EQ(engine->messages.get()[1].text, "Lyon est au confluent du Rhône et de la Saône.");
    EXPECT_TRUE(world.browser.showAgents.get()) << "an open panel stays open";
    // One request in all: opening the panel with Ctrl+E asked the model nothing. The page's own
    // sentence must be in the last message sent, which shows that the model got the content and
    // not just the label "Résumer la page".
    ASSERT_EQ(ollama.chatCount(), 1u);
    EXPECT_NE(ollama.conversationOf(0).back().content.find("Lyon est une ville au bord du Rhône"), std::string::npos);
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        Glib::RefPtr<Gdk::Texture> texture;
        EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(mainWindow())); }, 5)) << "the picture was never drawn";
        if (texture)
            texture->save_to_png(joinPath(folder, "window-with-agent-panel.png"));
    }
}

// Both the new-tab page and the panel can claim the keyboard here. The test makes sure that the
// panel wins it and that the typed word does not end up in the home page's search.
TEST_F(AgentPanelTest, ctrlEOnTheNewTabPageThenTypingAsksTheAgents)
{
    world.settings.homeSearch.set(true);
    auto page = addTab("Nouvel onglet");
    world.browser.select(page);
    openMainWindow();
    ASSERT_TRUE(input().available());
    // The new-tab page is on screen and has had its turn to take the keyboard.
    runFor(0.3);

    ollama.reply(ScriptedOllama::Reply { "Bonjour !", { "Bonjour !" } });
    ASSERT_TRUE(input().key("ctrl+e"));
    // Typed right after the shortcut, without waiting for the panel to show. Letters that arrive
    // while it is still being opened must reach its field too, none lost and in the right order.
    ASSERT_TRUE(input().type("bonjour"));
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = findPanel(mainWindow())) && panel->get_mapped(); }, 10));
    EXPECT_TRUE(runUntil([&] { return std::string(panel->field().get_buffer()->get_text()) == "bonjour"; }, 5))
        << std::string(panel->field().get_buffer()->get_text());
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runUntil([&] { return !engine->messages.get().empty(); }, 10));
    EXPECT_EQ(engine->messages.get().front().text, "bonjour");
    EXPECT_EQ(world.browser.activeTab(), page) << "no web search was opened";
}

// Measures the real layout: four chips and the organise button have to fit the panel's width
// without scrolling or shortened titles.
TEST_F(AgentPanelTest, everyChipIsInViewTheMicIs26AndTheFieldSaysWhenItListens)
{
    auto web = addTab("Lyon", "https://lyon.test/");
    world.browser.select(web);
    auto& panel = openPanel();
    ASSERT_TRUE(runUntil([&] { return panel.chipStrip()->get_mapped(); }, 5));
    ASSERT_TRUE(panel.organizeButton());
    std::vector<Gtk::Button*> chips = panel.chipButtons();
    chips.push_back(panel.organizeButton());
    ASSERT_EQ(chips.size(), 5u);
    for (auto* chip : chips) {
        // Positions are read once the chip has stopped moving, since one taken during a transition
        // could lie outside the panel for a moment.
        ASSERT_TRUE(waitUntilResting(*chip));
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(chip->gobj()), GTK_WIDGET(panel.gobj()), &bounds));
        // Names the chip's left edge and width in the message of a check that fails inside this
        // loop, where the checks are otherwise alike.
        SCOPED_TRACE(std::to_string(bounds.origin.x) + "+" + std::to_string(bounds.size.width));
        EXPECT_TRUE(chip->get_mapped());
        EXPECT_GE(bounds.origin.x, 0);
        EXPECT_LE(bounds.origin.x + bounds.size.width, panel.get_width());
        // Its whole title shows.
        auto* box = chip->get_child();
        // A chip without a child skips the loop. The labels are looked for among the direct
        // children of its box.
        for (auto* child = box ? box->get_first_child() : nullptr; child; child = child->get_next_sibling()) {
            if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
                EXPECT_FALSE(label->get_layout()->is_ellipsized());
            }
        }
    }

    ASSERT_TRUE(panel.micButton());
    EXPECT_EQ(panel.micButton()->get_width(), 26);
    EXPECT_EQ(panel.micButton()->get_height(), 26);
    EXPECT_EQ(std::string(panel.placeholder().get_text()), "Demandez quelque chose…");
    // The flag is set directly, so no microphone is needed. It belongs to an object shared by the
    // whole process, and is put back to false before the last check so that the next tests do not
    // start out listening.
    SpeechInput::shared().isListening.set(true);
    EXPECT_EQ(std::string(panel.placeholder().get_text()), "J'écoute…");
    SpeechInput::shared().isListening.set(false);
    EXPECT_EQ(std::string(panel.placeholder().get_text()), "Demandez quelque chose…");
}

// The phase is set after openPanel(), which has waited for the real search for the engine to end.
// Set before that, it could be overwritten by the search's result. The row needs the engine's
// needsSetup flag to appear, and a ready phase is enough to remove it.
TEST_F(AgentPanelTest, theSetupRowGoesOnceTheEngineIsReady)
{
    auto& panel = openPanel();
    OllamaInstaller::shared().phase.set(OllamaPhase::of(OllamaPhase::Kind::notInstalled));
    engine->messages.set({ AgentMessage { .role = AgentMessage::Role::user, .text = "bonjour" },
        AgentMessage { .role = AgentMessage::Role::agent, .text = "Le moteur local ne répond pas." } });
    engine->needsSetup.set(true);
    ASSERT_TRUE(runUntil([&] { return panel.setupRow() != nullptr; }, 5));
    OllamaInstaller::shared().phase.set(OllamaPhase::of(OllamaPhase::Kind::ready));
    EXPECT_TRUE(runUntil([&] { return panel.setupRow() == nullptr; }, 5));
}

// Works in a window only 640 high, so that the welcome overflows and its scroll position can be
// checked. The panel must open at the top, follow a long conversation to its end, and return to
// the top when emptied.
TEST_F(AgentPanelTest, besideThePageTheBadgeShowsWholeAndTheWelcomeOpensAtItsTop)
{
    // The engine lacks a model: the welcome opens with the setup card and
    // its warning on top, taller than the panel.
    OllamaInstaller::shared().phase.set(OllamaPhase::of(OllamaPhase::Kind::noModel));
    auto web = addTab("Lyon", "https://lyon.test/");
    world.browser.select(web);
    world.browser.showAgents.set(true);
    openMainWindow(1100, 640);
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = findPanel(mainWindow())) && panel->get_mapped() && panel->setupCard() && panel->setupCard()->get_mapped(); }, 10));
    ASSERT_TRUE(waitUntilResting(*panel));
    runFor(0.3);
    ASSERT_TRUE(waitForFrames(*panel, 3));
    EXPECT_EQ(panel->get_width(), static_cast<int>(AgentPanelView::width));

    // The badge's whole text is laid out inside its label, in the header.
    Gtk::Label& badge = panel->badge();
    EXPECT_EQ(std::string(badge.get_text()), "100 % local · rien ne quitte cet ordinateur");
    EXPECT_FALSE(badge.get_layout()->is_ellipsized());
    int textWidth = 0;
    int textHeight = 0;
    badge.get_layout()->get_pixel_size(textWidth, textHeight);
    // Ellipsizing is one way to lose text and clipping is another, so the laid-out size is also
    // compared with the label's own. The badge must then end before the first header button
    // begins.
    EXPECT_LE(textWidth, badge.get_width());
    EXPECT_LE(textHeight, badge.get_height());
    graphene_rect_t badgeBounds;
    graphene_rect_t buttonsBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(badge.gobj()), GTK_WIDGET(panel->gobj()), &badgeBounds));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(panel->headerButtons().front()->gobj()), GTK_WIDGET(panel->gobj()), &buttonsBounds));
    EXPECT_LE(badgeBounds.origin.x + badgeBounds.size.width, buttonsBounds.origin.x);
    EXPECT_GE(badgeBounds.origin.y, 0);
    EXPECT_LE(badgeBounds.origin.y + badgeBounds.size.height, 56);

    // The welcome starts at its top: the whole first card is in view.
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(panel->setupCard()->get_ancestor(Gtk::ScrolledWindow::get_type()));
    ASSERT_TRUE(scroll);
    // Content larger than the page is what makes the next check worth something: if it all fitted,
    // the position would be 0 whatever the panel did.
    EXPECT_GT(scroll->get_vadjustment()->get_upper(), scroll->get_vadjustment()->get_page_size()) << "the welcome fits: nothing to check";
    EXPECT_EQ(scroll->get_vadjustment()->get_value(), 0);
    graphene_rect_t cardBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(panel->setupCard()->gobj()), GTK_WIDGET(scroll->gobj()), &cardBounds));
    EXPECT_GE(cardBounds.origin.y, 0);
    savePicture(mainWindow(), "agent-panel-welcome.png");

    // A conversation follows its newest message; emptied, it starts at the
    // welcome's top again.
    std::vector<AgentMessage> messages;
    // Even numbers are questions and odd ones answers, from "Message 0" by the user to "Message
    // 11" by the agent, enough to overflow this low window.
    for (int index = 0; index < 12; ++index)
        messages.push_back(AgentMessage { .role = index % 2 ? AgentMessage::Role::agent : AgentMessage::Role::user, .text = "Message " + std::to_string(index) });
    engine->messages.set(messages);
    ASSERT_TRUE(runUntil([&] {
        auto adjustment = scroll->get_vadjustment();
        // One pixel of tolerance at the bottom. With a height of 1500 and a page of 520, a
        // position of 979 gives 1499 and passes, while 900 gives 1420 and keeps waiting. A
        // position above 0 rules out a conversation that simply fits.
        return !panel->isScrolling() && adjustment->get_value() > 0 && adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
    }, 10));
    engine->newConversation();
    ASSERT_TRUE(runUntil([&] { return panel->emptyState() != nullptr; }, 5));
    ASSERT_TRUE(waitForFrames(*panel, 3));
    // The same scrolled window carries the welcome and the conversation, so the pointer taken
    // earlier still serves. The position must have been reset, not left where the conversation
    // ended.
    EXPECT_EQ(scroll->get_vadjustment()->get_value(), 0);
}

// Leaves a draft in the field, closes the panel with its button and opens it again. The draft is
// not kept, because the reopened panel starts empty.
TEST_F(AgentPanelTest, theCloseButtonHidesThePanelAndItReopensEmptyAndFocused)
{
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(input().key("ctrl+e"));
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = findPanel(mainWindow())) && panel->get_mapped(); }, 10));
    // Typed keys go where the focus is once the panel has given it to its
    // field, which a busy machine does a moment after the panel shows.
    ASSERT_TRUE(runUntil([&] { return panel->field().has_focus(); }, 10));
    ASSERT_TRUE(input().type("bonjour"));
    ASSERT_TRUE(runUntil([&] { return std::string(panel->field().get_buffer()->get_text()) == "bonjour"; }, 5)) << std::string(panel->field().get_buffer()->get_text());
    ASSERT_EQ(panel->headerButtons().size(), 2u);
    // The last header button is the one that closes, and it is clicked once it has a size.
    ASSERT_TRUE(runUntil([&] { return panel->headerButtons().back()->get_width() > 0; }, 10));
    ASSERT_TRUE(input().clickCentre(*panel->headerButtons().back()));
    ASSERT_TRUE(runUntil([&] { return !findPanel(mainWindow()); }, 10));
    EXPECT_FALSE(world.browser.showAgents.get());
    // The keyboard did not stay with the closed panel's field: keys reach the
    // window and its shortcuts.
    Gtk::Widget* focus = mainWindow().get_focus();
    // No focus at all is accepted, and so is one on a widget of this window. The type name in the
    // message is read only when the check fails, which needs a non-null focus, so the dereference
    // is never reached with null.
    EXPECT_TRUE(!focus || focus->get_root() == &mainWindow()) << G_OBJECT_TYPE_NAME(focus->gobj());

    ASSERT_TRUE(input().key("ctrl+e"));
    ASSERT_TRUE(runUntil([&] { return (panel = findPanel(mainWindow())) && panel->get_mapped(); }, 10));
    EXPECT_EQ(std::string(panel->field().get_buffer()->get_text()), "");
    EXPECT_TRUE(runUntil([&] { return panel->field().has_focus(); }, 5));
}

// With AI off, the tabs are grouped by host and no model is asked. The four tabs alternate between
// two hosts, so a grouping by neighbours would not pass: it takes the host to get alpha's two and
// beta's two.
TEST_F(AgentPanelTest, theSidebarsOrganiseButtonMakesThreadsBySiteWithAIOff)
{
    world.settings.aiEnabled.set(false);
    // The sidebar offers "Ranger" in thread mode.
    world.settings.threadMode.set(true);
    addTab("a1", "https://alpha.test/1");
    addTab("b1", "https://beta.test/1");
    addTab("a2", "https://alpha.test/2");
    addTab("b2", "https://beta.test/2");
    auto previous = WindowSlots::sidebar;
    WindowSlots::sidebar = [](BrowserStore& browser, SettingsStore& settings, bool floating) -> Gtk::Widget* {
        return Gtk::make_managed<SidebarView>(browser, settings, floating);
    };
    // Puts the slot back when the test returns, including through a failed ASSERT, which leaves
    // the function early. The slot is shared by the process, and later tests expect its earlier
    // value.
    struct Restore {
        decltype(previous)& slot;
        decltype(previous) value;
        ~Restore() { slot = value; }
    } restore { WindowSlots::sidebar, previous };
    openMainWindow();
    ASSERT_TRUE(input().available());
    OrganizeButton* button = nullptr;
    ASSERT_TRUE(runUntil([&] { return (button = findWidget<OrganizeButton>(mainWindow())) && button->get_mapped(); }, 10));
    ASSERT_TRUE(input().clickCentre(*button));
    ASSERT_TRUE(runUntil([&] { return !world.browser.toasts.get().empty() && !engine->isOrganizing.get(); }, 10));
    EXPECT_EQ(world.browser.toasts.get().back().title, "Les Narvés ont rangé vos onglets");
    EXPECT_EQ(world.browser.toasts.get().back().subtitle, "2 fils créés");
    auto tabs = world.browser.currentTabs();
    // The four tabs have moved under two threads, so the top level counts two, each a thread page
    // with two children.
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_TRUE(findWidget<AgentMascotView>(mainWindow())) << "the footer shows the mascot";
    EXPECT_EQ(tabs[0]->internalPage.get(), InternalPage::thread);
    EXPECT_EQ(tabs[0]->children.get().size(), 2u);
    EXPECT_EQ(tabs[1]->children.get().size(), 2u);
}

// The road of a purchase in a real page: Kavel's click on « Acheter » waits
// on the card with its pointer on the button; "Refuser" sends nothing,
// "Autoriser" sends the order.
TEST_F(AgentPanelTest, kavelsPurchaseWaitsForAutoriserInTheWholeWindow)
{
    HttpTestServer shop;
    // The page shows what happened to it. "Rechercher" changes the title without sending anything,
    // and "Acheter" posts a form, which the server can count. The password and card fields make it
    // a page with sensitive fields.
    shop.route("/boutique", HttpTestServer::Reply { .headers = { { "Content-Type", "text/html; charset=utf-8" } },
        .body = "<!doctype html><title>Boutique</title><body><button onclick=\"document.title='cherché'\">Rechercher</button>"
                "<form action=\"/achat\" method=\"post\"><input type=\"hidden\" name=\"article\" value=\"1\"><button>Acheter</button></form>"
                "<input type=\"password\" placeholder=\"Mot de passe\"><input name=\"cardnumber\" placeholder=\"Carte\"></body>" });
    shop.route("/achat", HttpTestServer::Reply::text(200, "acheté"));
    std::string address = shop.url("/boutique");
    auto tab = addTab("Boutique", address);
    world.browser.select(tab);
    // Kavel's pointer over the page, as the program installs it.
    WindowSlots::agentCursor = [](BrowserStore& browser, const Uuid& tabID) -> Gtk::Widget* { return Gtk::make_managed<AgentCursorOverlay>(browser, tabID); };
    // The fixture's destructor does not clear this slot, so the test does it, on an early return
    // as well.
    struct SlotReset {
        ~SlotReset() { WindowSlots::agentCursor = nullptr; }
    } slotReset;
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(tab, address));

    // Writes a step in the form the engine reads from the model: a JSON object with the tool's
    // name and its arguments.
    auto step = [](const std::string& tool, const nlohmann::json& args) { return nlohmann::json { { "tool", tool }, { "args", args } }.dump(); };
    // One reply is used for each request. The first question takes four: two clicks, the click
    // that waits for approval, and the closing answer after the refusal. The second takes the last
    // two, a click and an answer. Adding a step to either run means adding a reply here in its
    // place.
    ollama.reply(step("click", { { "target", "Rechercher" } }));
    ollama.reply(step("click", { { "target", "Mot de passe" } }));
    ollama.reply(step("click", { { "target", "Acheter" } }));
    ollama.reply(step("answer", { { "text", "Achat refusé." } }));
    ollama.reply(step("click", { { "target", "Acheter" } }));
    ollama.reply(step("answer", { { "text", "Achat fait." } }));

    ASSERT_TRUE(input().key("ctrl+e"));
    AgentPanelView* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = findWidget<AgentPanelView>(mainWindow())) && panel->get_mapped() && panel->field().has_focus(); }, 10));
    bool passwordPointer = false;
    // Listens to the changes instead of looking at the end: a pointer shown on the password field
    // and then moved on to « Acheter » would have left no trace by the time the card appears.
    auto watch = world.browser.agentCursor.changed().connect([&] {
        if (auto cursor = world.browser.agentCursor.get(); cursor && cursor->label == "Mot de passe")
            passwordPointer = true;
    });
    ASSERT_TRUE(input().type("clique sur Acheter"));
    ASSERT_TRUE(input().key("Return"));

    // "Rechercher" is clicked without a card, the password field is refused
    // without a pointer, then « Acheter » waits.
    ASSERT_TRUE(runUntil([&] { return panel->approvalCard() != nullptr; }, 60));
    EXPECT_EQ(engine->approval.get()->description, "Kavel veut cliquer sur « Acheter »");
    EXPECT_TRUE(showsText(*panel, "Kavel veut cliquer sur « Acheter »"));
    ASSERT_TRUE(world.browser.agentCursor.get());
    EXPECT_EQ(world.browser.agentCursor.get()->label, "Acheter");
    // The title has changed, which proves that the first click reached the page, and it did so
    // without a card.
    EXPECT_EQ(tab->title.get(), "cherché");
    EXPECT_FALSE(passwordPointer);
    ASSERT_GE(ollama.chatCount(), 3u);
    // The third request carries the result of the second step, so the refusal of the password
    // field was told to the model, which could then go on.
    EXPECT_NE(ollama.conversationOf(2).back().content.find("Refusé : champ sensible"), std::string::npos);
    AgentCursorOverlay* pointer = findWidget<AgentCursorOverlay>(mainWindow());
    ASSERT_TRUE(pointer);
    ASSERT_TRUE(runPast(1.0));
    EXPECT_TRUE(pointer->get_mapped());
    savePicture(mainWindow(), "agent-purchase-approval.png");
    ASSERT_TRUE(runPast(0.5));
    // A second and a half has passed with the card open and no order has reached the shop. The
    // page's button is therefore not pressed ahead of the answer.
    EXPECT_TRUE(shop.requestsTo("/achat").empty());

    ASSERT_TRUE(runUntil([&] { return panel->approvalCard()->refuseButton().get_width() > 0; }, 10));
    ASSERT_TRUE(input().clickCentre(panel->approvalCard()->refuseButton()));
    // The refusal does not break off the run: the engine goes back to the model, takes the fourth
    // reply and ends with its text. The pointer must be gone by then.
    ASSERT_TRUE(runUntil([&] { return panel->approvalCard() == nullptr && !engine->isRunning.get(); }, 30));
    EXPECT_EQ(engine->messages.get().back().text, "Achat refusé.");
    EXPECT_FALSE(world.browser.agentCursor.get());
    EXPECT_TRUE(shop.requestsTo("/achat").empty()) << "Refuser sends nothing";

    // The click on "Refuser" may have taken the keyboard away from the field, so it is clicked
    // before typing the second question.
    ASSERT_TRUE(input().clickCentre(panel->field()));
    ASSERT_TRUE(input().type("clique sur Acheter"));
    ASSERT_TRUE(input().key("Return"));
    ASSERT_TRUE(runUntil([&] { return panel->approvalCard() != nullptr && panel->approvalCard()->allowButton().get_width() > 0; }, 60));
    ASSERT_TRUE(input().clickCentre(panel->approvalCard()->allowButton()));
    // The order arrives after "Autoriser" and not before, and as a POST, so the form was really
    // submitted by its button.
    ASSERT_TRUE(runUntil([&] { return !shop.requestsTo("/achat").empty(); }, 30));
    EXPECT_EQ(shop.requestsTo("/achat").front().method, "POST");
    ASSERT_TRUE(runUntil([&] { return !engine->isRunning.get(); }, 30));
    EXPECT_EQ(engine->messages.get().back().text, "Achat fait.");
    watch.disconnect();
}

namespace {

// The GLib messages of this process while a capture lives. The writer is
// installed once per process (GLib allows no second one) and hands every
// message on to the default writer as well.
class LogCapture {
public:
    // Makes this capture the current one, so that write() starts filling its list. One capture at
    // a time is supported: a second would take the messages over from the first.
    LogCapture()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { g_log_set_writer_func(&LogCapture::write, nullptr, nullptr); });
        current() = this;
    }
    // The writer stays installed after the capture is gone. With no current capture it passes
    // messages on and stores nothing, so it does not touch a destroyed list.
    ~LogCapture() { current() = nullptr; }
    // The static pointer refers to this very object, so a copy would hold a list that nobody
    // fills.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Gives whole messages in the order they came, so a failing comparison prints what GLib
    // actually said.
    std::vector<std::string> containing(const std::string& part) const
    {
        std::vector<std::string> found;
        for (const auto& message : m_messages) {
            if (message.find(part) != std::string::npos)
                found.push_back(message);
        }
        return found;
    }

private:
    // Returns a reference to the pointer, which lets the constructor and destructor assign it
    // through this one function while write(), being static, reads it the same way.
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }

    static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
    {
        if (auto* capture = current()) {
            for (gsize index = 0; index < count; ++index) {
                if (std::string_view(fields[index].key) == "MESSAGE" && fields[index].value) {
                    const char* text = static_cast<const char*>(fields[index].value);
                    // A negative length means a string that ends with a zero byte; otherwise the
                    // field holds exactly that many bytes and may lack the zero, so the length has
                    // to be used.
                    capture->m_messages.emplace_back(fields[index].length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(fields[index].length)));
                }
            }
        }
        // The default writer's result is returned as it is, so messages are still printed and
        // handled as they would be without a capture.
        return g_log_writer_default(level, fields, count, data);
    }

    std::vector<std::string> m_messages;
};

}

// Opening and closing the panel rebuilds the window's layout: every popover
// of the widgets that go is let go with them, so none is finalized still
// attached to its button.
TEST_F(AgentPanelTest, openingAndClosingThePanelLeavesNoPopoverBehind)
{
    openMainWindow();
    ASSERT_TRUE(runUntil([&] { return mainWindow().get_mapped(); }, 10));
    // Created once the window is mapped, so messages from building the window itself are not
    // counted.
    LogCapture log;
    // The second round opens the panel in a window that has already been through one closing, so
    // leftovers of the first would meet a new layout.
    for (int round = 0; round < 2; ++round) {
        world.browser.showAgents.set(true);
        ASSERT_TRUE(runUntil([&] { return findWidget<AgentPanelView>(mainWindow()) != nullptr; }, 10));
        runFor(0.2);
        world.browser.showAgents.set(false);
        ASSERT_TRUE(runUntil([&] { return findWidget<AgentPanelView>(mainWindow()) == nullptr; }, 10));
        // Widgets may be finalized a little after they leave the tree, and the warning comes at
        // that moment. Without this pause it could arrive after the check.
        ASSERT_TRUE(runPast(0.2));
    }
    // These are words from the warning GTK logs when it finalizes a widget that still has
    // children, such as a button with its popover.
    EXPECT_EQ(log.containing("still has children left"), std::vector<std::string>());
}
