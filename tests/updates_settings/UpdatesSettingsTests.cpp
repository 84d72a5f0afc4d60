// The "Mises à jour" pane in a real window over a real updater (its feed and
// archives on 127.0.0.1, its install unit in a temporary folder), driven with
// real pointer events.
#include "../update_views/UpdateViewsTestSupport.h"
#include "RealInput.h"
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"
#include "settings/UpdateStatusDot.h"
#include "settings/UpdatesSettings.h"
#include "shell/Shortcuts.h"
#include "updates/UpdateHero.h"
#include "updates/UpdateHighlights.h"

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>

#include <cstdlib>

namespace vantrel {
namespace {

using test::UpdateWorld;

// Fixture for one pane over one world. Everything the pane reads comes from objects held here:
// settings, stores, the updater and the clock, which returns world->time. A test therefore sets up
// time, settings or updater state first, calls show(), and then compares the pane with those same
// objects.
class UpdatesSettingsTest : public ::testing::Test {
protected:
    UpdatesSettingsTest()
    {
        test::ensureUpdateViewsToolkit();
        test::ensureToolkit();
        // The world comes first because the stores, the context and the updater built below take
        // its folder, settings and defaults.
        world = std::make_unique<UpdateWorld>();
        browser = std::make_unique<BrowserStore>(BrowserStore::Dependencies { world->folder.path(), *world->settings });
        shortcuts = std::make_unique<Shortcuts>(*world->defaults);
        context = std::make_unique<SettingsPanes::Context>(SettingsPanes::Context { *world->settings, *browser, *shortcuts });
        // The archives the tests offer are fetched only on request.
        world->settings->autoDownloadUpdates.set(false);
        updater = world->makeUpdater();
    }

    ~UpdatesSettingsTest() override
    {
        // Teardown runs against the order of construction. The window and its pane go first, and
        // the short run of the main loop lets idle work they left behind finish while the updater,
        // the context and the world still exist.
        shown.reset();
        test::runFor(0.05);
        updater.reset();
        context.reset();
        shortcuts.reset();
        browser.reset();
        world.reset();
    }

    // Builds a new pane in a new window and returns it once it has been drawn, so the caller can
    // click at once. A null other means the fixture's own updater. Settings and updater values
    // that a test sets before this call are what the pane first shows.
    UpdatesSettings& show(Updater* other = nullptr, int height = 900, bool dark = false)
    {
        // The pane is a managed widget, owned by the scroller it is put in. The clock reads
        // world->time at each call, so "il y a 1 heure" and similar texts depend on the world's
        // time and not on the real one.
        pane = Gtk::make_managed<UpdatesSettings>(*context,
            UpdatesSettings::Options { .updater = other ? other : updater.get(), .clock = [this] { return world->time; } });
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        scroller->set_vexpand(true);
        // With horizontal scrolling off the pane has to fit the window's width of 660. Only the
        // height may overflow, which is why reveal() moves the vertical adjustment alone.
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        shown = std::make_unique<test::ShownWidget>(*scroller, 660, height);
        // The colour scheme is a class on the window. It is swapped before the wait below, so the
        // drawing that is waited for already has the dark scheme.
        if (dark) {
            shown->window().remove_css_class("vn-light");
            shown->window().add_css_class("vn-dark");
        }
        EXPECT_TRUE(test::waitUntilDrawn(*pane));
        return *pane;
    }

    // Lets the pane redraw its status line after a change of the updater:
    // the pane rebuilds it on idle, ahead of the ordinary idle work, so an
    // ordinary idle callback that has run comes after it.
    void settle()
    {
        bool ran = false;
        // Returning false removes the callback after one run. The disconnect further down matters
        // when the wait times out: the callback writes to the local ran, which is gone once
        // settle() returns.
        sigc::connection marker = Glib::signal_idle().connect([&] {
            ran = true;
            return false;
        }, Glib::PRIORITY_DEFAULT_IDLE);
        EXPECT_TRUE(test::runUntil([&] { return ran; }, 5));
        marker.disconnect();
    }

    static std::string text(Gtk::Label& label) { return label.get_text(); }

    // Gives the text of the selected entry, or an empty string when nothing is selected: the
    // selected item is then null, and so is the cast.
    static std::string chosen(Gtk::DropDown& menu)
    {
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(menu.get_selected_item());
        return item ? std::string(item->get_string()) : std::string();
    }

    // Scrolls towards the widget and hands it back, so that a call can be wrapped as
    // click(reveal(widget)). A bounds origin of 500 asks for the scroll value 460; an origin of 20
    // would give -20 and is raised to 0. A widget outside a scrolled window is not moved, only
    // waited for.
    static Gtk::Widget& reveal(Gtk::Widget& widget)
    {
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget.get_ancestor(Gtk::ScrolledWindow::get_type()));
        graphene_rect_t bounds;
        if (scroller && gtk_widget_compute_bounds(widget.gobj(), scroller->get_child()->gobj(), &bounds)) {
            auto adjustment = scroller->get_vadjustment();
            adjustment->set_value(std::max(0.0, static_cast<double>(bounds.origin.y) - 40));
        }
        // A new scroll value moves widgets only with the next layout. Without waiting for frames,
        // a pointer event could be aimed at the old position.
        EXPECT_TRUE(test::waitForFrames(widget)) << "the scrolled pane never drew";
        return widget;
    }

    // The variable is both the switch and the target folder. While it is unset picture() returns
    // at once, so ordinary tests can call it at no cost.
    bool pictures() const { return std::getenv("VANTREL_PICTURES") != nullptr; }
    void picture(const std::string& name)
    {
        if (!pictures())
            return;
        test::runFor(1.6);
        EXPECT_TRUE(writeWidgetPng(shown->window(), joinPath(std::getenv("VANTREL_PICTURES"), name + ".png")));
    }

    // An updater of the same world whose build pins no signing key.
    std::unique_ptr<Updater> unsignedUpdater()
    {
        auto feed = world->feed();
        // feed is a copy, so clearing its key changes what this updater is given and leaves the
        // world's feed as it was.
        feed.publicKey.clear();
        return std::make_unique<Updater>(Updater::Dependencies {
            .defaults = *world->defaults,
            .settings = *world->settings,
            .feed = feed,
            .install = *RunningInstall::forBundle(world->bundle),
            .clock = [this] { return world->time; },
            .applicationIsActive = {},
            .scheduleSessionSave = {},
            .relaunchAfterProcess = std::nullopt,
        });
    }

    std::unique_ptr<UpdateWorld> world;
    std::unique_ptr<BrowserStore> browser;
    std::unique_ptr<Shortcuts> shortcuts;
    // Built with references to the settings, the browser store and the shortcuts, so it has to be
    // reset before them.
    std::unique_ptr<SettingsPanes::Context> context;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<test::ShownWidget> shown;
    // Not owned. The widget tree behind shown owns the pane, so this pointer is usable only while
    // that window exists.
    UpdatesSettings* pane = nullptr;
};

// Nothing is written to the updater before show(), so these are the texts and values of a fresh
// install: no last check, no offered release and an empty history.
TEST_F(UpdatesSettingsTest, beforeAnyCheckThePaneSaysUpToDateWithoutDatesOrHistory)
{
    auto& updates = show();
    EXPECT_EQ(updates.hero().version(), "1.0");
    EXPECT_EQ(updates.hero().kind(), UpdateKind::feature);
    EXPECT_EQ(updates.hero().heroHeight(), 150);
    EXPECT_EQ(text(updates.statusTitle()), "Vantrel est à jour");
    EXPECT_EQ(text(updates.statusDetail()), "Version 1.0");
    // Parts that come and go, such as the button, the spinner, the progress bar and the release
    // block, are returned as pointers that are null while the pane has none. This assertion stops
    // the test before the lines below use the pointer.
    ASSERT_NE(updates.actionButton(), nullptr);
    EXPECT_TRUE(test::findLabel(*updates.actionButton(), "Rechercher"));
    EXPECT_TRUE(test::hasAccessibleName(*updates.actionButton(), "Rechercher"));
    EXPECT_EQ(updates.spinner(), nullptr);
    EXPECT_EQ(updates.progressBar(), nullptr);
    EXPECT_EQ(updates.releaseBlock(), nullptr);
    EXPECT_TRUE(updates.statusDot().pulse());

    EXPECT_EQ(text(updates.automaticCard().titleLabel()), SettingsCard::headingText("Automatique"));
    EXPECT_FALSE(updates.autoCheckRow().detailLabel()->get_visible()) << "no next check before a first one";
    EXPECT_TRUE(updates.intervalRow().get_mapped());
    EXPECT_EQ(chosen(updates.intervalMenu()), "Toutes les heures");
    EXPECT_FALSE(updates.securityWarning().get_visible());
    // Each control's accessible name must equal the title of its row. The cast relies on the
    // control being a direct child of its Row; wrapping one in another widget would make it null.
    for (auto* control : std::initializer_list<Gtk::Widget*> { &updates.autoCheckSwitch(), &updates.intervalMenu(), &updates.autoDownloadSwitch(),
             &updates.autoInstallSecuritySwitch(), &updates.notificationsSwitch() })
        EXPECT_TRUE(test::hasAccessibleName(*control, std::string(dynamic_cast<Row*>(control->get_parent())->titleLabel().get_text())));

    EXPECT_EQ(text(updates.kindsCard().titleLabel()), SettingsCard::headingText("Les trois sortes de mises à jour"));
    for (const char* label : { "Fonctionnalités", "Design", "Sécurité", "Prioritaires" })
        EXPECT_TRUE(test::findLabel(updates.kindsCard(), label)) << label;
    EXPECT_EQ(updates.historyCard(), nullptr);
    // The world's updater pins a key: the note may speak of the checks.
    EXPECT_EQ(text(updates.footer()),
        "Les mises à jour viennent uniquement de Tessaly Labs, sur GitHub, et chaque archive est vérifiée (empreinte SHA-256 et signature) avant d'être posée.");
    // Opening the pane changed nothing.
    EXPECT_EQ(updater->state.get(), UpdateState::idle());
}

// The footer promises a checksum and a signature check only when the updater has a key to check
// with. Here both words have to be missing; the first test pins the full sentence for an updater
// with a key.
TEST_F(UpdatesSettingsTest, aBuildWithoutSigningKeyClaimsNoVerification)
{
    auto bare = unsignedUpdater();
    auto& updates = show(bare.get());
    EXPECT_EQ(text(updates.footer()).find("SHA-256"), std::string::npos) << text(updates.footer());
    EXPECT_EQ(text(updates.footer()).find("vérifiée"), std::string::npos) << text(updates.footer());
}

TEST_F(UpdatesSettingsTest, clickingTheAutomaticCheckSwitchHidesTheIntervalAndKeepsIt)
{
    // Six hours differs from the hourly choice the menu starts with, so the later checks can tell
    // a kept interval from one that fell back to the default.
    world->settings->updateIntervalHours.set(6);
    auto& updates = show();
    ASSERT_TRUE(updates.intervalRow().get_mapped());
    ASSERT_TRUE(test::input::click(reveal(updates.autoCheckSwitch())));
    ASSERT_TRUE(test::runUntil([&] { return !world->settings->autoCheckUpdates.get(); }, 5));
    // The row may leave the screen some time after the setting changes, so its mapped state is
    // polled rather than read once.
    EXPECT_TRUE(test::runUntil([&] { return !updates.intervalRow().get_mapped(); }, 5));
    EXPECT_FALSE(updates.intervalRow().get_visible());
    EXPECT_EQ(world->settings->updateIntervalHours.get(), 6);
    // The next lines read the defaults file itself, so the values held in memory have to be
    // written out first.
    world->defaults->synchronize();
    std::string stored = readFile(world->defaults->filePath()).value_or("");
    // This compares raw text: it expects a JSON false directly after the colon, so a change in how
    // the file is formatted would fail here too.
    EXPECT_NE(stored.find("\"autoCheckUpdates\":false"), std::string::npos) << stored;

    ASSERT_TRUE(test::input::click(reveal(updates.autoCheckSwitch())));
    ASSERT_TRUE(test::runUntil([&] { return world->settings->autoCheckUpdates.get(); }, 5));
    EXPECT_TRUE(test::runUntil([&] { return updates.intervalRow().get_mapped(); }, 5));
    // The row comes back with its earlier choice, which shows that hiding it neither reset the
    // menu nor the stored 6.
    EXPECT_EQ(chosen(updates.intervalMenu()), "Toutes les 6 heures");
}

TEST_F(UpdatesSettingsTest, anIntervalNotOfferedShowsNoChoiceAndStaysStoredUntilOneIsPicked)
{
    // The menu has no entry for two hours. The pane has to show that as no selection instead of
    // jumping to a neighbouring entry, which would misstate the stored value.
    world->settings->updateIntervalHours.set(2);
    auto& updates = show();
    EXPECT_EQ(updates.intervalMenu().get_selected(), GTK_INVALID_LIST_POSITION);
    EXPECT_EQ(chosen(updates.intervalMenu()), "");
    // Showing the menu without a choice writes nothing back.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(world->settings->updateIntervalHours.get(), 2);

    ASSERT_TRUE(test::input::click(reveal(updates.intervalMenu())));
    Gtk::Widget* option = nullptr;
    ASSERT_TRUE(test::runUntil([&] {
        // Only the menu's popover is searched, so a label on the closed part of the control cannot
        // match. The options may exist before the popover opens, hence the two mapped checks; when
        // the condition returns true, option is a label that can be clicked.
        for (auto* popover : test::descendants<Gtk::Popover>(updates.intervalMenu())) {
            if (popover->get_mapped() && (option = test::findLabel(*popover, "Une fois par jour")) && option->get_mapped())
                return true;
        }
        return false;
    }, 5));
    ASSERT_TRUE(test::input::click(*option));
    // Choosing "Une fois par jour" stores its length in hours, so the 2 that was kept until now
    // becomes 24.
    EXPECT_TRUE(test::runUntil([&] { return world->settings->updateIntervalHours.get() == 24; }, 5));
    EXPECT_EQ(chosen(updates.intervalMenu()), "Une fois par jour");
}

TEST_F(UpdatesSettingsTest, turningAutomaticFixesOffWarnsOfTheOpenFlaw)
{
    auto& updates = show();
    // One click has to turn the setting off, so this also relies on automatic security fixes being
    // on by default.
    ASSERT_TRUE(test::input::click(reveal(updates.autoInstallSecuritySwitch())));
    ASSERT_TRUE(test::runUntil([&] { return !world->settings->autoInstallSecurity.get(); }, 5));
    EXPECT_TRUE(test::runUntil([&] { return updates.securityWarning().get_mapped(); }, 5));
    EXPECT_TRUE(test::findLabel(updates.securityWarning(),
        "Sans correctifs automatiques, une faille connue peut rester ouverte jusqu'à ce que vous installiez la mise à jour vous-même."));
    world->settings->autoInstallSecurity.set(true);
    // No main loop turn comes between the set and this check, so the pane has to hide the warning
    // while the setting is being changed, not later on idle.
    EXPECT_FALSE(updates.securityWarning().get_visible());
}

TEST_F(UpdatesSettingsTest, theNextCheckShowsFromTheLastCheckEvenWithAutomaticChecksOff)
{
    world->settings->autoCheckUpdates.set(false);
    world->settings->updateIntervalHours.set(3);
    // The next check is the last check plus the interval. One hour has passed, so an interval of 3
    // hours leaves 2, and raising it to 24 below leaves 23. Switching automatic checks off does
    // not remove the line.
    updater->lastCheck.set(world->time - std::chrono::hours(1));
    auto& updates = show();
    auto* detail = updates.autoCheckRow().detailLabel();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->get_visible());
    EXPECT_EQ(text(*detail), "Prochaine vérification dans 2 heures.");
    EXPECT_EQ(text(updates.statusDetail()), "Version 1.0 · vérifié il y a 1 heure");
    world->settings->updateIntervalHours.set(24);
    // detail is the label fetched before the change, and it is read again without settle(): the
    // row has to update this same label in place and at once.
    EXPECT_EQ(text(*detail), "Prochaine vérification dans 23 heures.");
}

// Walks one open pane through the updater's states by writing its values directly, with no feed or
// archive involved. Each new state or release is followed by settle(), because the status line is
// rebuilt on idle and would otherwise still show the previous step.
TEST_F(UpdatesSettingsTest, everyStateOfTheUpdaterHasItsLineAndAction)
{
    auto& updates = show();
    UpdateInfo security = test::sampleRecord("1.0.1");
    // The flag alone is enough: kind is not set here, yet the hero has to show the security kind
    // and the status title has to speak of a security fix.
    security.critical = true;
    security.title = "Correctif du lecteur";
    security.notes = "Une faille du lecteur vidéo est refermée.";
    updater->info.set(security);
    updater->state.set(UpdateState::available());
    settle();
    EXPECT_EQ(updates.hero().version(), "1.0.1");
    EXPECT_EQ(updates.hero().kind(), UpdateKind::security);
    EXPECT_EQ(text(updates.statusTitle()), "Correctif de sécurité disponible");
    EXPECT_EQ(text(updates.statusDetail()), "Vantrel 1.0.1 · vous avez la 1.0");
    ASSERT_NE(updates.actionButton(), nullptr);
    EXPECT_TRUE(test::findLabel(*updates.actionButton(), "Télécharger"));
    ASSERT_NE(updates.releaseBlock(), nullptr);
    EXPECT_TRUE(test::findLabel(*updates.releaseBlock(), "Correctif du lecteur"));
    EXPECT_TRUE(test::findLabel(*updates.releaseBlock(), "Une faille du lecteur vidéo est refermée."));

    updater->state.set(UpdateState::downloading());
    updater->progress.set(0);
    settle();
    EXPECT_EQ(text(updates.statusTitle()), "Téléchargement…");
    EXPECT_EQ(updates.actionButton(), nullptr);
    ASSERT_NE(updates.spinner(), nullptr);
    ASSERT_NE(updates.progressBar(), nullptr);
    // A bar at progress 0 still shows a small filled part of 0.04. At 0.5 it has to show exactly
    // 0.5, so the 0.04 is a lower bound and not an offset, which would give 0.54.
    EXPECT_DOUBLE_EQ(updates.progressBar()->get_fraction(), 0.04);
    EXPECT_TRUE(updates.progressBar()->has_css_class("vn-update-kind-security"));
    updater->progress.set(0.5);
    // Progress reaches the existing bar directly, so no settle() is needed here, unlike after a
    // change of state.
    EXPECT_DOUBLE_EQ(updates.progressBar()->get_fraction(), 0.5);

    // Leaving the download has to take the progress bar away and bring a button back, now with the
    // restart label.
    updater->state.set(UpdateState::ready());
    settle();
    EXPECT_EQ(text(updates.statusTitle()), "Correctif prêt");
    EXPECT_EQ(updates.progressBar(), nullptr);
    ASSERT_NE(updates.actionButton(), nullptr);
    EXPECT_TRUE(test::findLabel(*updates.actionButton(), "Redémarrer"));

    // Highlights take the place of the notes.
    security.highlights = std::vector<std::string> { "Lecteur plus sûr", "Moins de mémoire" };
    // The state stays ready and only the release changes, so this shows that a new info value is
    // enough to have the release block rebuilt.
    updater->info.set(security);
    settle();
    ASSERT_NE(updates.releaseBlock(), nullptr);
    EXPECT_EQ(test::descendants<UpdateHighlights>(*updates.releaseBlock()).size(), 1u);
    EXPECT_FALSE(test::findLabel(*updates.releaseBlock(), "Une faille du lecteur vidéo est refermée."));

    // The message carried by the failed state is shown word for word as the detail line, while the
    // title stays general.
    updater->state.set(UpdateState::failed("Empreinte SHA-256 invalide : mise à jour refusée."));
    settle();
    EXPECT_EQ(text(updates.statusTitle()), "Mise à jour bloquée");
    EXPECT_EQ(text(updates.statusDetail()), "Empreinte SHA-256 invalide : mise à jour refusée.");
    EXPECT_EQ(updates.statusDot().state(), updater->state.get());
    EXPECT_TRUE(test::findLabel(*updates.actionButton(), "Rechercher"));

    // A release with nothing to tell shows only the status line.
    UpdateInfo bare = test::sampleRecord("2.0");
    // The release is replaced before the state, so the pane does not announce the earlier security
    // fix as available again. The hero has to fall back from security to feature with it.
    updater->info.set(bare);
    updater->state.set(UpdateState::available());
    settle();
    EXPECT_EQ(text(updates.statusTitle()), "Nouvelle version disponible");
    EXPECT_EQ(updates.hero().kind(), UpdateKind::feature);
    EXPECT_EQ(updates.releaseBlock(), nullptr);
}

TEST_F(UpdatesSettingsTest, rechercherWithoutTheFeedEndsBlockedWithTheUpdatersMessage)
{
    // The feed's server answers nothing for these repositories.
    world->server.route("/quilm-test/vantrel/main/update.json", test::HttpTestServer::Reply::json(500, "{}"));
    auto& updates = show();
    ASSERT_TRUE(test::input::click(reveal(*updates.actionButton())));
    // The request goes over a real connection to the local server, so the result arrives through
    // the main loop, and the deadline is generous for slow machines.
    ASSERT_TRUE(test::runUntil([&] { return updater->state.get().is(UpdateState::Case::failed); }, 60));
    settle();
    EXPECT_EQ(text(updates.statusTitle()), "Mise à jour bloquée");
    EXPECT_EQ(text(updates.statusDetail()), "Impossible de joindre GitHub pour le moment.");
    ASSERT_NE(updates.actionButton(), nullptr);
    // After a failure the pane offers the search again, so the user can retry without leaving it.
    EXPECT_TRUE(test::findLabel(*updates.actionButton(), "Rechercher"));
    EXPECT_EQ(updates.statusDot().state(), updater->state.get());
}

// Goes through the whole path with three clicks on the same place in the pane: search finds 1.1,
// download makes it ready, restart installs and starts it. Each step waits for the updater's state
// first and then for the pane.
TEST_F(UpdatesSettingsTest, rechercherTelechargerAndRedemarrerInstallTheNewVersion)
{
    std::string marker = world->folder.file("started");
    // Set before anything is launched, because a child process gets the environment as it is at
    // its start. The file at this path is what the end of the test waits for.
    setenv("VANTREL_TEST_STARTED", marker.c_str(), 1);
    auto offer = world->offerArchive("1.1");
    // The highlights are added before the manifest is served, so they are part of what the search
    // finds.
    offer.highlights = std::vector<std::string> { "Des onglets plus calmes" };
    world->serveManifest(offer);
    auto& updates = show();

    ASSERT_TRUE(test::input::click(reveal(*updates.actionButton())));
    ASSERT_TRUE(test::runUntil([&] { return updater->state.get().is(UpdateState::Case::available); }, 60));
    settle();
    EXPECT_EQ(text(updates.statusTitle()), "Nouvelle version disponible");
    EXPECT_EQ(text(updates.statusDetail()), "Vantrel 1.1 · vous avez la 1.0");
    EXPECT_EQ(updates.hero().version(), "1.1");
    ASSERT_NE(updates.historyCard(), nullptr);
    EXPECT_TRUE(test::findLabel(*updates.historyCard(), "Vantrel 1.1"));
    EXPECT_TRUE(test::findLabel(*updates.historyCard(), "Fonctionnalités · 1.1"));
    // The history holds the offered 1.1 while 1.0 is still running, so no row may carry the
    // installed mark yet.
    EXPECT_FALSE(test::findLabel(*updates.historyCard(), "Installée"));
    picture("updates-pane-available");

    ASSERT_NE(updates.actionButton(), nullptr);
    ASSERT_TRUE(test::findLabel(*updates.actionButton(), "Télécharger"));
    // The button is fetched again for each click, since rebuilding the status line can replace it
    // and leave an older pointer dangling.
    ASSERT_TRUE(test::input::click(reveal(*updates.actionButton())));
    ASSERT_TRUE(test::runUntil([&] { return updater->state.get().is(UpdateState::Case::ready); }, 60)) << updater->state.get().message;
    settle();
    EXPECT_EQ(text(updates.statusTitle()), "Prête à être installée");
    ASSERT_NE(updates.actionButton(), nullptr);
    ASSERT_TRUE(test::findLabel(*updates.actionButton(), "Redémarrer"));

    ASSERT_TRUE(test::input::click(reveal(*updates.actionButton())));
    // Quitting is counted by the world instead of ending the test process. The version is read
    // right after, so the new unit has to be in place by the time the updater asks to quit.
    EXPECT_TRUE(test::runUntil([&] { return world->quits == 1; }, 60));
    EXPECT_EQ(UpdateWorld::unitVersion(world->bundle), "1.1");
    EXPECT_TRUE(test::runUntil([&] { return fileExists(marker); }, 20));
    // The environment belongs to the whole process, so the variable is removed before other tests
    // start programs of their own.
    unsetenv("VANTREL_TEST_STARTED");
}

TEST_F(UpdatesSettingsTest, theRecentVersionsListTheHistoryAndMarkTheRunningOne)
{
    UpdateInfo running = test::sampleRecord("1.0");
    running.kind = UpdateKind::design;
    running.title = "Le verre";
    UpdateInfo fix = test::sampleRecord("1.0.1");
    fix.critical = true;
    // The list is given newest first, and the pane is expected to keep that order. The fix is
    // given no title here, so its row is headed "Vantrel 1.0.1", whereas the running version shows
    // its own title.
    updater->history.set({ fix, running });
    auto& updates = show();
    ASSERT_NE(updates.historyCard(), nullptr);
    EXPECT_EQ(text(updates.historyCard()->titleLabel()), SettingsCard::headingText("Versions récentes"));
    auto* first = test::findLabel(*updates.historyCard(), "Vantrel 1.0.1");
    auto* second = test::findLabel(*updates.historyCard(), "Le verre");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(test::findLabel(*updates.historyCard(), "Sécurité · 1.0.1"));
    EXPECT_TRUE(test::findLabel(*updates.historyCard(), "Design · 1.0"));
    // Newest first, and only the running version is marked.
    auto lines = test::descendants<Gtk::Label>(*updates.historyCard());
    std::vector<std::string> texts;
    for (auto* label : lines)
        texts.push_back(label->get_text());
    // Gives the position of a text among the card's labels. A text that is missing gets the size
    // of the list, which is larger than any real position, so the comparisons below need the
    // earlier checks that both titles exist.
    auto at = [&](const std::string& wanted) { return std::find(texts.begin(), texts.end(), wanted) - texts.begin(); };
    EXPECT_LT(at("Vantrel 1.0.1"), at("Le verre"));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Installée"), 1);
    // The count above shows that the mark exists exactly once; its place after "Le verre", the
    // later of the two titles, ties it to the running version.
    EXPECT_GT(at("Installée"), at("Le verre"));
    // The card sits between the kinds and the closing note.
    EXPECT_EQ(updates.kindsCard().get_next_sibling(), updates.historyCard());
    EXPECT_EQ(updates.historyCard()->get_next_sibling(), &updates.footer());

    // Emptying the history has to remove the card at once, not just hide it: the pointer becomes
    // null and the footer follows the kinds card directly.
    updater->history.set({});
    EXPECT_EQ(updates.historyCard(), nullptr);
    EXPECT_EQ(updates.kindsCard().get_next_sibling(), &updates.footer());
}

TEST_F(UpdatesSettingsTest, thePaneIsInstalledForTheUpdatesEntry)
{
    // The hook is static and shared by all tests in the process, so its earlier value is kept and
    // put back after the check.
    auto before = SettingsPanes::updates;
    installUpdatesSettings();
    EXPECT_TRUE(static_cast<bool>(SettingsPanes::updates));
    SettingsPanes::updates = before;
}

TEST_F(UpdatesSettingsTest, pictures)
{
    if (!pictures())
        GTEST_SKIP() << "VANTREL_PICTURES is not set";
    UpdateInfo release = test::sampleRecord("1.1");
    release.kind = UpdateKind::design;
    release.title = "Le verre dépoli";
    release.highlights = std::vector<std::string> { "Des panneaux en verre", "Des couleurs plus douces", "Une barre plus fine" };
    UpdateInfo fix = test::sampleRecord("1.0");
    fix.critical = true;
    updater->history.set({ release, fix });
    updater->info.set(release);
    updater->state.set(UpdateState::downloading());
    updater->progress.set(0.35);
    // Turning this off brings up the security warning, so the pictures include it.
    world->settings->autoInstallSecurity.set(false);
    for (bool dark : { false, true }) {
        std::string scheme = dark ? "dark" : "light";
        // The old window is closed first. show() builds the new one before it replaces shown, so
        // without this both would be open for a moment.
        shown.reset();
        auto& updates = show(nullptr, 900, dark);
        picture("updates-pane-" + scheme);
        // The first picture shows the top of the pane; scrolling to the footer makes the second
        // show its end.
        reveal(updates.footer());
        picture("updates-pane-" + scheme + "-end");
    }
}

}
}
