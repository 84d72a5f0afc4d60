/*
 * Drives the extensions pane of the settings in a real window: the install field and its button,
 * the folder choice, the store button and a row for each installed extension. Most tests act
 * through clicks and keys, then wait for the store, the engine or the widgets to catch up. The
 * pane shows what the store's values say, so a test may also set the list, `busy`, the last error,
 * the icons or the rules' states directly. A store must be open before records are put into it,
 * and the records are put in before show() where a test wants the pane to start with them.
 */
#include "ViewsTestSupport.h"
#include "TestWaits.h"
#include "ContrastCheck.h"

#include "extensions/ExtensionRow.h"
#include "extensions/ExtensionsSettings.h"
#include "extensions/PermissionPrompt.h"
#include "settings/SettingsCard.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/entry.h>
#include <gtkmm/picture.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

namespace vantrel {
namespace {

using namespace test;

class ExtensionsSettingsTest : public ::testing::Test {
protected:
    // The store is not opened here, which leaves a test free to change the world first; show()
    // opens it if nobody has.
    ExtensionsSettingsTest()
    {
        ensureExtensionViews();
        extensions.webStore.packageBase = packages.base();
    }

    // The chooser is static and outlives the test. Left in place, it would keep references to a
    // finished test's locals, and the test of the toolkit's own panel would not get that panel.
    ~ExtensionsSettingsTest() override { ExtensionsSettings::setFolderChooser(nullptr); }

    ExtensionsSettings& show()
    {
        // A store that is already open is kept, as it may hold the records a test has just put in.
        if (!extensions.store)
            extensions.open();
        pane = Gtk::make_managed<ExtensionsSettings>(settingsWorld.context, *extensions.store);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        // A new window replaces the former one and its pane with it, so references from an earlier
        // show() end here.
        shown = std::make_unique<ShownWidget>(*scroller, 720, 700);
        return *pane;
    }

    // Installs `folder`'s extension as an earlier run would have.
    InstalledExtension installed(const std::string& id, const std::string& name, bool enabled)
    {
        // The record goes straight into the list, past the download and the access question. The
        // folder and its manifest are real, so that a removal has something to delete on disk.
        std::string folder = joinPath(extensions.extensionsFolder(), id);
        ensureDirectory(folder);
        writeBytes(joinPath(folder, "manifest.json"), "{}");
        InstalledExtension record { id, name, enabled, folder };
        // The list is copied, extended and set as a whole, so whoever follows it sees one change.
        auto list = extensions.store->items.get();
        list.push_back(record);
        extensions.store->items.set(list);
        return record;
    }

    // Typed text arrives through the main loop, hence the wait before a test goes on. The ASSERT
    // macros need a function that returns void, and a failure in here ends this helper, not the
    // test that called it.
    void typeLink(const std::string& text)
    {
        ASSERT_TRUE(input::click(pane->linkField()));
        ASSERT_TRUE(input::type(pane->linkField(), text));
        EXPECT_TRUE(runUntil([&] { return std::string(pane->linkField().get_text()) == text; }, 5)) << "the field never showed the text";
    }

    PackageServer packages;
    SettingsWorld settingsWorld;
    ExtensionStoreWorld extensions;
    ExtensionsSettings* pane { nullptr };
    // Destroyed before the members above it, so the pane goes while the store and the settings
    // context it refers to are still there.
    std::unique_ptr<ShownWidget> shown;
};

TEST_F(ExtensionsSettingsTest, aNewUserSeesTwoCardsAndNothingInstalled)
{
    ExtensionsSettings& settings = show();
    EXPECT_EQ(std::string(settings.addCard().titleLabel().get_text()), "AJOUTER UNE EXTENSION");
    EXPECT_EQ(std::string(settings.installedCard().titleLabel().get_text()), "EXTENSIONS INSTALLÉES");
    EXPECT_TRUE(findLabel(settings, "Ouvrez une extension sur le Chrome Web Store dans Vantrel puis cliquez « Ajouter à Vantrel », ou collez son lien ici. "
                                    "La plupart des extensions Chrome fonctionnent (bloqueurs, gestionnaires de mots de passe, traduction, thèmes de lecture…)."));
    EXPECT_TRUE(findLabel(settings, "Une extension peut lire et modifier les pages des sites qu'elle concerne. N'installez que celles en qui vous avez confiance."));
    EXPECT_TRUE(settings.emptyLabel().get_mapped());
    EXPECT_EQ(std::string(settings.emptyLabel().get_text()), "Aucune extension pour l'instant.");
    EXPECT_TRUE(settings.rows().empty());
    // The requirement and error lines are hidden when they have nothing to say, not merely left
    // empty.
    EXPECT_FALSE(settings.requirementLine().get_visible());
    EXPECT_FALSE(settings.errorLine().get_visible());
    EXPECT_EQ(std::string(settings.linkField().get_placeholder_text()), "Lien du Chrome Web Store");
    EXPECT_EQ(buttonText(settings.installButton()), "Installer");
    EXPECT_FALSE(settings.installButton().get_sensitive());
    EXPECT_EQ(buttonText(settings.openStoreButton()), "Ouvrir le Chrome Web Store");
    EXPECT_EQ(buttonText(settings.folderButton()), "Charger un dossier (développeur)…");
    // Each button must give assistive tools the same words it shows.
    for (auto* button : { &settings.installButton(), &settings.openStoreButton(), &settings.folderButton() })
        EXPECT_TRUE(hasAccessibleName(*button, buttonText(*button)));
    EXPECT_TRUE(hasAccessibleName(settings.linkField(), "Lien du Chrome Web Store"));
}

TEST_F(ExtensionsSettingsTest, theInstallButtonFollowsTheFieldAndTheStore)
{
    ExtensionsSettings& settings = show();
    ExtensionStore& store = *extensions.store;
    struct Case {
        const char* what;
        std::string link;
        std::optional<std::string> busy;
        bool available;
        std::string label;
        bool enabled;
    };
    // The button asks only whether the field is empty, so blanks enable it; whether a link is good
    // is decided on the click. An installation under way goes before the field: with any ID in
    // `busy` the label is "Installation…" and the button is disabled, even over an empty field.
    const Case cases[] = {
        { "empty", "", std::nullopt, true, "Installer", false },
        { "blanks only", "   ", std::nullopt, true, "Installer", true },
        { "a link", "https://x", std::nullopt, true, "Installer", true },
        { "an installation of another extension", "https://x", std::string(otherSignerID), true, "Installation…", false },
        { "an installation with an empty field", "", std::string(helloExtensionID), true, "Installation…", false },
        { "no extension support", "https://x", std::nullopt, false, "Installer", false },
    };
    for (const auto& example : cases) {
        extensions.available = example.available;
        settings.linkField().set_text(example.link);
        store.busy.set(example.busy);
        // `available` is a plain flag that announces nothing. Setting an error and clearing it
        // gives the pane a change to react to in each row, and leaves no error behind for the
        // next.
        store.lastError.set(std::string("poke"));
        store.lastError.set(std::nullopt);
        EXPECT_EQ(buttonText(settings.installButton()), example.label) << example.what;
        EXPECT_EQ(settings.installButton().get_sensitive(), example.enabled) << example.what;
        EXPECT_EQ(settings.requirementLine().get_visible(), !example.available) << example.what;
    }
}

TEST_F(ExtensionsSettingsTest, anUnrecognisedLinkShowsItsTextInOrangeAndStaysInTheField)
{
    ExtensionsSettings& settings = show();
    typeLink("abc");
    EXPECT_TRUE(settings.installButton().get_sensitive());
    ASSERT_TRUE(input::click(settings.installButton()));
    ASSERT_TRUE(runUntil([&] { return settings.errorLine().get_mapped(); }, 5));
    EXPECT_EQ(std::string(settings.errorLabel().get_text()), "Lien du Chrome Web Store non reconnu.");
    EXPECT_TRUE(settings.errorLine().has_css_class("vn-extension-warning"));
    EXPECT_EQ(std::string(settings.linkField().get_text()), "abc");
    // Return in the field does nothing more.
    extensions.store->lastError.set(std::nullopt);
    // The click puts the focus in the field, so that Return lands there. The error was cleared
    // just before, so a second attempt at "abc" would show by setting it again.
    ASSERT_TRUE(input::click(settings.linkField()));
    ASSERT_TRUE(input::key(settings.linkField(), "Return"));
    EXPECT_EQ(extensions.store->lastError.get(), std::nullopt);
}

TEST_F(ExtensionsSettingsTest, aPastedLinkInstallsAfterTheAccessQuestionAndEmptiesTheField)
{
    // The real question is put in place of the world's own prompt, and the store's answer function
    // is handed on to it.
    extensions.prompt = [](const PermissionRequest& request, std::function<void(bool)> answer) { PermissionPrompt::open(request, std::move(answer)); };
    ExtensionsSettings& settings = show();
    typeLink(std::string("https://chromewebstore.google.com/detail/bonjour/") + helloExtensionID);
    ASSERT_TRUE(input::click(settings.installButton()));
    // The download is under way, or already over and waiting for the answer.
    ASSERT_TRUE(runUntil([] { return PermissionPrompt::current() != nullptr; }, 20));
    // There is no current question until one opens, so it is taken only after the wait. The
    // reference is not used again after the click that accepts, since the answer closes the
    // question.
    PermissionPrompt& prompt = *PermissionPrompt::current();
    EXPECT_TRUE(waitUntilDrawn(prompt.acceptButton()));
    EXPECT_EQ(std::string(prompt.titleLabel().get_text()), "Ajouter « Bonjour le monde » ?");
    // The bullet is added by the question; PermissionPrompt::accessLines() gives the same
    // sentences without it.
    EXPECT_TRUE(findLabel(prompt, "•  Lire et modifier vos données sur ces sites : https://*.example.org/*, https://news.example.com/*"));
    EXPECT_TRUE(findLabel(prompt, "•  Stocker des données"));
    EXPECT_TRUE(findLabel(prompt, "•  Voir vos onglets et l'adresse de leurs pages"));
    pictureIfAsked(prompt, "permission-prompt");
    // The installation counts as under way for as long as the question is open, so the button
    // can't start a second one.
    EXPECT_EQ(buttonText(settings.installButton()), "Installation…");
    EXPECT_FALSE(settings.installButton().get_sensitive());

    ASSERT_TRUE(input::click(prompt.acceptButton()));
    ASSERT_TRUE(runUntil([&] { return settings.rows().size() == 1; }, 10));
    // The row and the emptied field are awaited separately, as the one may be seen before the
    // other.
    EXPECT_TRUE(runUntil([&] { return std::string(settings.linkField().get_text()).empty(); }, 5));
    ExtensionRow& row = *settings.rows()[0];
    EXPECT_EQ(std::string(row.nameLabel().get_text()), "Bonjour le monde");
    EXPECT_EQ(std::string(row.sourceLabel().get_text()), "Chrome Web Store");
    EXPECT_TRUE(row.enabledSwitch().get_active());
    EXPECT_FALSE(settings.emptyLabel().get_visible());
    EXPECT_EQ(buttonText(settings.installButton()), "Installer");
    EXPECT_EQ(extensions.toasts.size(), 1u);
}

TEST_F(ExtensionsSettingsTest, decliningTheQuestionOrAWarningLeavesTheLink)
{
    // The three attempts below share one pane and one typed link. Each click works again only
    // because the attempt before it left the link in the field.
    extensions.prompt = [](const PermissionRequest& request, std::function<void(bool)> answer) { PermissionPrompt::open(request, std::move(answer)); };
    ExtensionsSettings& settings = show();
    std::string link = std::string("https://chromewebstore.google.com/detail/bonjour/") + helloExtensionID;
    typeLink(link);

    // Escape on the question: nothing is added.
    ASSERT_TRUE(input::click(settings.installButton()));
    ASSERT_TRUE(runUntil([] { return PermissionPrompt::current() != nullptr; }, 20));
    ASSERT_TRUE(waitUntilDrawn(PermissionPrompt::current()->cancelButton())) << "the question was never drawn";
    ASSERT_TRUE(input::key(PermissionPrompt::current()->cancelButton(), "Escape"));
    // The question closes first and the store finishes afterwards; the list is read once `busy` is
    // empty, when a refused extension could no longer slip in.
    ASSERT_TRUE(runUntil([&] { return !extensions.store->busy.get(); }, 10));
    EXPECT_TRUE(extensions.store->items.get().empty());
    EXPECT_EQ(std::string(settings.linkField().get_text()), link);
    EXPECT_EQ(PermissionPrompt::current(), nullptr);

    // Return on the question answers with the focused "Annuler".
    ASSERT_TRUE(input::click(settings.installButton()));
    ASSERT_TRUE(runUntil([] { return PermissionPrompt::current() != nullptr; }, 20));
    ASSERT_TRUE(waitUntilDrawn(PermissionPrompt::current()->cancelButton())) << "the question was never drawn";
    ASSERT_TRUE(input::key(PermissionPrompt::current()->cancelButton(), "Return"));
    ASSERT_TRUE(runUntil([&] { return !extensions.store->busy.get(); }, 10));
    EXPECT_TRUE(extensions.store->items.get().empty());

    // Added, but the engine left a warning: the link stays.
    extensions.engine.onLoad = [this](const InstalledExtension&) { extensions.store->lastError.set(std::string("« Bonjour le monde » utilise des fonctions de Chrome…")); };
    // The engine's message is set during the load, so this installation succeeds and still ends
    // with an error text. The field is emptied only after one that leaves no message.
    ASSERT_TRUE(input::click(settings.installButton()));
    ASSERT_TRUE(runUntil([] { return PermissionPrompt::current() != nullptr; }, 20));
    ASSERT_TRUE(waitUntilDrawn(PermissionPrompt::current()->acceptButton())) << "the question was never drawn";
    ASSERT_TRUE(input::click(PermissionPrompt::current()->acceptButton()));
    ASSERT_TRUE(runUntil([&] { return settings.rows().size() == 1; }, 10));
    // A wait of its own, because the row can be there before the error line is.
    ASSERT_TRUE(runUntil([&] { return settings.errorLine().get_visible(); }, 5)) << "the error line never showed";
    EXPECT_EQ(std::string(settings.linkField().get_text()), link);
    EXPECT_TRUE(settings.errorLine().get_visible());
}

TEST_F(ExtensionsSettingsTest, eachRowSwitchesAndRemovesItsExtension)
{
    // Opened by hand because installed() writes into the store's list, and both records must be
    // there before the pane is built.
    extensions.open();
    auto fromStore = installed(helloExtensionID, "Bonjour le monde", true);
    // The "local-" at the start of the ID is what makes the row say "Dossier local" instead of
    // "Chrome Web Store".
    auto local = installed("local-Mon dossier", "Mon dossier", false);
    ExtensionsSettings& settings = show();
    ASSERT_EQ(settings.rows().size(), 2u);
    ExtensionRow& first = *settings.rows()[0];
    ExtensionRow& second = *settings.rows()[1];
    EXPECT_EQ(std::string(first.sourceLabel().get_text()), "Chrome Web Store");
    EXPECT_EQ(std::string(second.sourceLabel().get_text()), "Dossier local");
    EXPECT_TRUE(first.enabledSwitch().get_active());
    EXPECT_FALSE(second.enabledSwitch().get_active());
    EXPECT_TRUE(hasAccessibleName(first.enabledSwitch(), "Bonjour le monde"));
    EXPECT_TRUE(hasAccessibleName(first.removeButton(), "Retirer"));
    EXPECT_EQ(first.removeButton().get_tooltip_text(), "Retirer");

    // The switch writes "enabled": false and the engine unloads it.
    ASSERT_TRUE(input::click(first.enabledSwitch()));
    ASSERT_TRUE(runUntil([&] { return !extensions.store->items.get()[0].enabled; }, 5));
    EXPECT_NE(extensions.file().find(R"("enabled":false)"), std::string::npos);
    // The record changes before the engine is told, so the unload needs its own wait; the last
    // call is compared, whatever calls came before.
    ASSERT_TRUE(runUntil([&] { return !extensions.engine.calls.empty() && extensions.engine.calls.back() == std::string("unload:") + helloExtensionID; }, 5)) << "the extension was never unloaded";
    ASSERT_FALSE(extensions.engine.calls.empty());
    EXPECT_EQ(extensions.engine.calls.back(), std::string("unload:") + helloExtensionID);
    EXPECT_FALSE(first.enabledSwitch().get_active());

    // The trash removes at once: record and copy.
    ASSERT_TRUE(input::click(second.removeButton()));
    ASSERT_TRUE(runUntil([&] { return settings.rows().size() == 1; }, 5));
    // The row disappears before the copy on disk does, so the folder is looked at only after the
    // store has settled. `second` is not touched any more, as its row is gone.
    extensions.settle();
    EXPECT_FALSE(directoryExists(local.folder));
    EXPECT_EQ(extensions.store->items.get().size(), 1u);
    EXPECT_EQ(extensions.file().find("Mon dossier"), std::string::npos);
    // Removing one extension must leave the other one's files alone.
    EXPECT_TRUE(directoryExists(fromStore.folder));
}

TEST_F(ExtensionsSettingsTest, eachRowSaysWhereItsNetworkRulesStandAndKeepsWhatItLeftOut)
{
    extensions.open();
    auto blocker = installed("local-Bloqueur", "Bloqueur", true);
    installed(helloExtensionID, "Bonjour le monde", true);
    ExtensionsSettings& settings = show();
    ASSERT_EQ(settings.rows().size(), 2u);
    ExtensionRow& first = *settings.rows()[0];
    ExtensionRow& second = *settings.rows()[1];
    // An extension without network rules says nothing of them.
    EXPECT_FALSE(first.rulesProgressLabel().get_visible());
    // The box around the label is checked, not the label alone: a box left visible would still
    // show the symbol beside an empty text.
    EXPECT_FALSE(first.rulesProblemLabel().get_parent()->get_visible());

    const std::string leftOut = "« Bloqueur » n'applique pas toutes ses règles : 12 règles mal formées.";
    // States are kept by extension ID and hold the progress first, then what was left out. An
    // empty second text keeps the problem line hidden, so only the progress appears here.
    extensions.store->rulesStates.set({ { blocker.id, { "Blocage en préparation : 3 listes prêtes sur 9", "" } } });
    ASSERT_TRUE(runUntil([&] { return first.rulesProgressLabel().get_mapped(); }, 5));
    EXPECT_EQ(std::string(first.rulesProgressLabel().get_text()), "Blocage en préparation : 3 listes prêtes sur 9");
    // The number is grouped with a narrow no-break space, as French writes thousands, so the text
    // must be compared with that character and not with a plain space.
    extensions.store->rulesStates.set({ { blocker.id, { "248\u202f704 règles de blocage en vigueur", leftOut } } });
    ASSERT_TRUE(runUntil([&] { return first.rulesProblemLabel().get_mapped(); }, 5));
    EXPECT_EQ(std::string(first.rulesProgressLabel().get_text()), "248\u202f704 règles de blocage en vigueur");
    EXPECT_EQ(std::string(first.rulesProblemLabel().get_text()), leftOut);
    EXPECT_FALSE(second.rulesProgressLabel().get_visible());
    EXPECT_FALSE(settings.errorLine().get_visible()) << "the card's line is the store's, not the rules'";
    // The check gives back one text of faults, so an empty text means it found none. It runs here
    // while both rule lines are on show.
    EXPECT_EQ(contrastFaultLines(settings, "les réglages des extensions"), "");

    // Another extension switched off and its own message leave the line.
    ASSERT_TRUE(input::click(second.enabledSwitch()));
    ASSERT_TRUE(runUntil([&] { return !extensions.store->items.get()[1].enabled; }, 5));
    // This message goes to the card's own line. The first row's text comes from the rules' state,
    // which nobody has touched, so it must survive both the switch and the message.
    extensions.store->lastError.set("« Bonjour le monde » ne peut pas se lancer : essai");
    ASSERT_TRUE(runUntil([&] { return settings.errorLine().get_mapped(); }, 5));
    EXPECT_TRUE(first.rulesProblemLabel().get_mapped());
    EXPECT_EQ(std::string(first.rulesProblemLabel().get_text()), leftOut);
}

// The horizontal boxes between a widget and the pane.
int horizontalBoxesAbove(Gtk::Widget& widget, Gtk::Widget& pane)
{
    int boxes = 0;
    // The walk starts at the parent and stops before the pane, so neither end is counted. A label
    // beside a symbol in a horizontal box, itself in a vertical row, gives 1; were the row
    // horizontal too, it would give 2.
    for (Gtk::Widget* above = widget.get_parent(); above && above != &pane; above = above->get_parent()) {
        auto* box = dynamic_cast<Gtk::Box*>(above);
        // The cast gives null for a parent that is not a box, which then adds 0.
        boxes += box && box->get_orientation() == Gtk::Orientation::HORIZONTAL;
    }
    return boxes;
}

TEST_F(ExtensionsSettingsTest, theLinesThatShowAsABlockersRulesTakeEffectKeepTheirRowAndAreLaidOutOnce)
{
    // GTK measures a wrapping text that sits in a horizontal box inside
    // another horizontal box at hundreds of widths, shaping it afresh each
    // time: the row's line of rules left out, in a box beside its symbol
    // inside the row, held the main loop more than half a second when it
    // showed as a store blocker's lists took effect. Lengths of turns are
    // the benchmark's (bench/extension_pane_lists.cpp); here the cause: no
    // wrapping line of the pane lies in more than one horizontal box, and a
    // row lives on through every line its rules show.
    extensions.open();
    auto blocker = installed("local-Bloqueur", "Bloqueur", true);
    ExtensionsSettings& settings = show();
    ASSERT_EQ(settings.rows().size(), 1u);
    // The address is kept to tell a row that was updated from one that was rebuilt: a new row
    // could show the same texts and still be another widget.
    ExtensionRow* row = settings.rows()[0];
    // The states follow a blocker from reading its rules to having them in force. The problem line
    // is absent at first, then appears, then changes its text, which are the moments when a row
    // might be remade.
    const std::vector<ExtensionRulesState> states = {
        { "Blocage en préparation : lecture des règles…", "" },
        { "Blocage en préparation : 1 liste prête sur 9", "« Bloqueur » n'applique pas toutes ses règles : 3 règles mal formées." },
        { "248\u202f704 règles de blocage en vigueur", "« Bloqueur » n'applique pas toutes ses règles : 1\u202f200 règles de blocage non prises en charge et 3 règles mal formées." },
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.progress);
        extensions.store->rulesStates.set({ { blocker.id, state } });
        ASSERT_TRUE(runUntil([&] { return std::string(row->rulesProgressLabel().get_text()) == state.progress && row->rulesProgressLabel().get_mapped(); }, 5));
        ASSERT_EQ(settings.rows().size(), 1u);
        EXPECT_EQ(settings.rows()[0], row) << "the row was made again";
    }
    // Brings up the card's message too, so that the three wrapping lines are on show together when
    // their places are checked.
    extensions.store->lastError.set("« Bloqueur » ne peut pas se lancer : essai");
    ASSERT_TRUE(runUntil([&] { return settings.errorLine().get_mapped() && row->rulesProblemLabel().get_mapped(); }, 5));
    struct Line {
        const char* name;
        Gtk::Label& label;
    };
    const Line lines[] = {
        { "the rules' progress", row->rulesProgressLabel() },
        { "the rules left out", row->rulesProblemLabel() },
        { "the store's message", settings.errorLabel() },
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        EXPECT_TRUE(line.label.get_wrap());
        // One horizontal box is allowed, for the symbol beside a text; a second one around it is
        // what makes the measuring slow.
        EXPECT_LE(horizontalBoxesAbove(line.label, settings), 1);
    }
}

TEST_F(ExtensionsSettingsTest, theGearOpensTheOptionsPageOnlyWhileAnEngineRunsExtensions)
{
    extensions.open();
    installed(helloExtensionID, "Bonjour le monde", true);
    ExtensionsSettings& settings = show();
    ASSERT_EQ(settings.rows().size(), 1u);
    // The row gives null when it has no gear, which is what the second half of this test looks
    // for.
    Gtk::Button* gear = settings.rows()[0]->optionsButton();
    ASSERT_TRUE(gear);
    EXPECT_TRUE(hasAccessibleName(*gear, "Réglages de l'extension"));
    ASSERT_TRUE(input::click(*gear));
    EXPECT_EQ(extensions.engine.calls.back(), std::string("options:") + helloExtensionID);
    // The window goes before open() is called again, because its pane was built on the store that
    // is about to be replaced.
    shown.reset();

    // Without an engine, or without extension support: no gear.
    for (bool withEngine : { false, true }) {
        extensions.withEngine = withEngine;
        // Each pass lacks exactly one condition: first no engine but support, then an engine
        // without support. Either lack alone must remove the gear.
        extensions.available = withEngine ? false : true;
        extensions.open();
        installed(helloExtensionID, "Bonjour le monde", true);
        ExtensionsSettings& again = show();
        ASSERT_EQ(again.rows().size(), 1u);
        EXPECT_EQ(again.rows()[0]->optionsButton(), nullptr);
        shown.reset();
    }
}

TEST_F(ExtensionsSettingsTest, anIconFromTheEngineReplacesTheSymbol)
{
    extensions.open();
    installed(helloExtensionID, "Bonjour le monde", true);
    ExtensionsSettings& settings = show();
    ASSERT_EQ(settings.rows().size(), 1u);
    // The default symbol is not a Gtk::Picture, so the presence of one tells an icon from the
    // symbol.
    EXPECT_TRUE(descendants<Gtk::Picture>(*settings.rows()[0]).empty());

    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 32, 32);
    pixbuf->fill(0xAF52DEFF);
    gchar* buffer = nullptr;
    gsize size = 0;
    pixbuf->save_to_buffer(buffer, size, "png");
    // Built with its size, since PNG data contains zero bytes at which a plain C string would
    // stop. The string has its own copy, so the buffer GLib allocated can be freed right after.
    std::string png(buffer, size);
    g_free(buffer);
    extensions.store->icons.set({ { helloExtensionID, png } });
    ASSERT_TRUE(runUntil([&] { return !descendants<Gtk::Picture>(*settings.rows()[0]).empty(); }, 5));
    // Damaged bytes fall back to the symbol.
    extensions.store->icons.set({ { helloExtensionID, "not an image" } });
    EXPECT_TRUE(runUntil([&] { return descendants<Gtk::Picture>(*settings.rows()[0]).empty(); }, 5));
}

TEST_F(ExtensionsSettingsTest, openingTheStorePutsItsPageFirstAndClosesTheWindow)
{
    // Both passes use the same browser, first in normal mode and then in private mode; the store's
    // tab must open in the mode that is current.
    for (bool privateMode : { false, true }) {
        if (privateMode)
            settingsWorld.browser.enterPrivateMode();
        ExtensionsSettings& settings = show();
        bool closed = false;
        // Connected ahead of the default handler, and returning true stops the close there. The
        // test sees the request, while the window stays for `shown` to take down.
        shown->window().signal_close_request().connect([&] {
            closed = true;
            return true;
        }, false);
        ASSERT_TRUE(input::click(settings.openStoreButton()));
        ASSERT_TRUE(runUntil([&] { return closed; }, 5)) << privateMode;
        // The new tab has to be the first one and the active one.
        auto tabs = settingsWorld.browser.currentTabs();
        ASSERT_FALSE(tabs.empty());
        auto tab = tabs.front();
        ASSERT_TRUE(tab->url.get());
        EXPECT_EQ(tab->url.get()->absoluteString(), "https://chromewebstore.google.com/category/extensions");
        EXPECT_EQ(settingsWorld.browser.activeTab(), tab);
        EXPECT_EQ(tab->isPrivate, privateMode);
        EXPECT_FALSE(tab->internalPage.get().has_value());
        // The close handler refers to this pass's `closed`, so the window is taken down before
        // that variable goes out of scope.
        shown.reset();
    }
}

TEST_F(ExtensionsSettingsTest, theFolderButtonInstallsTheChosenFolderAndACancelChangesNothing)
{
    TemporaryFolder source;
    std::string chosen = joinPath(source.path(), "hello extension");
    ensureDirectory(joinPath(chosen, "_locales/fr"));
    for (const char* file : { "manifest.json", "_locales/fr/messages.json" })
        writeBytes(joinPath(chosen, file), readBytes(joinPath(fixturePath("hello-extension"), file)));

    // What the chooser will answer, read at the moment it is asked: no value stands for a
    // cancelled choice, and a path set later makes the same chooser pick it.
    std::optional<std::string> answer;
    int asked = 0;
    // Stands in for the folder panel and answers within the call. It must be given the parent
    // window, and it uses this test's locals, which is why the fixture's destructor takes it away.
    ExtensionsSettings::setFolderChooser([&](Gtk::Window* parent, std::function<void(std::optional<std::string>)> chosenFolder) {
        ++asked;
        EXPECT_TRUE(parent);
        chosenFolder(answer);
    });
    ExtensionsSettings& settings = show();
    ASSERT_TRUE(input::click(settings.folderButton()));
    EXPECT_EQ(asked, 1);
    // A cancelled choice installs nothing and reports nothing.
    ASSERT_TRUE(runPast(0.2));
    EXPECT_TRUE(extensions.store->items.get().empty());
    EXPECT_FALSE(settings.errorLine().get_visible());

    answer = chosen;
    ASSERT_TRUE(input::click(settings.folderButton()));
    ASSERT_TRUE(runUntil([&] { return settings.rows().size() == 1; }, 10));
    // The ID is "local-" and the folder's name, space included, while the row shows the
    // extension's own name.
    EXPECT_EQ(extensions.store->items.get()[0].id, "local-hello extension");
    EXPECT_EQ(std::string(settings.rows()[0]->nameLabel().get_text()), "Bonjour le monde");
    EXPECT_EQ(std::string(settings.rows()[0]->sourceLabel().get_text()), "Dossier local");

    // Without extension support the folder button still answers, with the
    // requirement.
    shown.reset();
    // Changed before show(), so that the new pane finds no support from the start. Its folder
    // button stays enabled, unlike the install button, and the click ends in an error text.
    extensions.available = false;
    ExtensionsSettings& older = show();
    EXPECT_TRUE(older.requirementLine().get_visible());
    EXPECT_TRUE(older.folderButton().get_sensitive());
    ASSERT_TRUE(input::click(older.folderButton()));
    ASSERT_TRUE(runUntil([&] { return older.errorLine().get_mapped(); }, 5));
    EXPECT_EQ(std::string(older.errorLabel().get_text()), "Les extensions demandent WebKitGTK 2.50 ou plus récent.");
}

TEST_F(ExtensionsSettingsTest, theProgramsFolderPanelLoadsTheFolderTypedIntoIt)
{
    TemporaryFolder source;
    std::string chosen = joinPath(source.path(), "dev");
    ensureDirectory(joinPath(chosen, "_locales/fr"));
    for (const char* file : { "manifest.json", "_locales/fr/messages.json" })
        writeBytes(joinPath(chosen, file), readBytes(joinPath(fixturePath("hello-extension"), file)));

    // No chooser is set here, so the button opens the toolkit's panel.
    ExtensionsSettings& settings = show();
    ASSERT_TRUE(input::click(settings.folderButton()));
    // The toolkit's own folder panel, titled after the button.
    Gtk::Window* panel = nullptr;
    // The button hands out no reference to the panel, so it is searched for among the program's
    // windows by its title, and only while visible.
    ASSERT_TRUE(runUntil([&] {
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window->get_visible() && window->get_title() == "Charger un dossier (développeur)…")
                panel = window;
        }
        return panel != nullptr;
    }, 10));
    ASSERT_TRUE(waitUntilDrawn(*panel)) << "the panel was never drawn";
    // Ctrl+L opens the place in GTK's file panel where a path can be typed.
    ASSERT_TRUE(input::key(*panel, "ctrl+l"));
    // The slash at the end makes the text name the folder itself and not an entry still to be
    // completed in its parent.
    ASSERT_TRUE(input::type(*panel, chosen + "/"));
    ASSERT_TRUE(input::key(*panel, "Return"));
    ASSERT_TRUE(runUntil([&] { return settings.rows().size() == 1; }, 10));
    // The ID comes from the last part of the typed path, "dev", which shows that this very folder
    // was loaded.
    EXPECT_EQ(extensions.store->items.get()[0].id, "local-dev");
    EXPECT_EQ(std::string(settings.rows()[0]->nameLabel().get_text()), "Bonjour le monde");
}

}
}
