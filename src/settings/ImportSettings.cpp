/*
 * Builds the import pane and runs its imports one browser at a time. The constructor finds the
 * browsers and the locked ones, builds the cards, then connects the signals that lead back to
 * refresh, which sets the buttons and rows from the switches, m_busy, m_locked and m_reports. A
 * single import goes through importBrowser; importAll starts a chain of importNext calls, each
 * begun from the previous callback. Both ways store the report and end in postSummary. Callbacks
 * that may arrive after the pane is gone check m_alive before they touch it.
 */
#include "settings/ImportSettings.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "settings/ApplicationReturn.h"
#include "settings/ArcImportBanner.h"
#include "settings/ImportBrowserRow.h"
#include "settings/ImportPaneRules.h"
#include "settings/Row.h"
#include "settings/SettingsBindings.h"
#include "settings/SettingsCard.h"

#include <gtkmm/button.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

namespace vantrel {

namespace {

// A button with a symbol before its label, named by the label.
Gtk::Button* symbolButton(const std::string& symbol, const std::string& title)
{
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* image = Gtk::make_managed<SymbolImage>(symbol, 12, FontWeight::medium);
    image->set_valign(Gtk::Align::CENTER);
    content->append(*image);
    content->append(*Gtk::make_managed<Gtk::Label>(L(title)));
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*content);
    button->set_valign(Gtk::Align::CENTER);
    // The button's child is a box and not a plain label, so its accessible name is given
    // explicitly.
    setAccessibleName(*button, L(title));
    return button;
}

// A left-aligned secondary label that wraps, even inside a word when the word alone is too wide.
// The text goes through L here, so callers pass the string to look up.
Gtk::Label* noteLabel(const std::string& text, double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>(L(text));
    label->add_css_class("vn-secondary");
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    applyFont(*label, uiFontName(FontWeight::regular), size);
    return label;
}

}

// The two stores are held by reference and must outlive the pane; the places are a value taken at
// this call.
ImportServices ImportServices::shared()
{
    return ImportServices { SourcePlaces::current(), BookmarkStore::shared(), HistoryStore::shared(),
        [](const std::string& path) { return BrowserImporter::importPasswordsCSV(path); } };
}

// The browsers are found before the cards because makeBrowsersCard adds a row for each one. The
// cards come before refresh, which uses m_importAll without a null check.
ImportSettings::ImportSettings(SettingsPanes::Context& context, ImportServices services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_browser(context.browser)
    , m_services(std::move(services))
{
    installAreaStylesheet("import.css");
    add_css_class("vn-import-settings");
    set_hexpand(true);

    // Filled once, in the order of allSourceBrowsers; while the pane lives only the locks are
    // tested again.
    for (SourceBrowser source : allSourceBrowsers) {
        if (isFound(source, m_services.places))
            m_browsers.push_back(source);
    }
    for (SourceBrowser source : allSourceBrowsers) {
        if (needsDiskAccess(source, m_services.places))
            m_locked.insert(source);
    }

    // Without an Arc sidebar m_arcBanner stays null, and arcBanner() hands that null to its
    // caller.
    if (BrowserImporter::hasArcSidebar(m_services.places)) {
        m_arcBanner = Gtk::make_managed<ArcImportBanner>([this] {
            if (m_services.places.arcSidebar)
                m_arcResult = BrowserImporter::importArcSpaces(m_browser, *m_services.places.arcSidebar);
            m_arcBanner->show(m_arcResult);
        });
        append(*m_arcBanner);
    }
    append(*makeOptionsCard());
    append(*makeBrowsersCard());
    append(*makePasswordsCard());
    // The imported card comes and goes with the count; this permanent slot keeps its place at the
    // end of the pane.
    m_importedSlot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    append(*m_importedSlot);
    rebuildImportedCard();

    // track_obj ties the connection to the pane, so a store that outlives it no longer calls into
    // a destroyed object.
    m_services.bookmarks.items.changed().connect(sigc::track_obj([this] { rebuildImportedCard(); }, *this));
    // A switch can change whether an import may start, so the main button and the rows are brought
    // up to date.
    for (auto* option : { &importBookmarks, &importHistory, &importEssentials })
        option->changed().connect(sigc::track_obj([this] { refresh(); }, *this));
    // Coming back from the file manager, where the person may have changed
    // the files' rights.
    ApplicationReturn::shared().becameActive().connect(sigc::track_obj([this] { retestLock(); }, *this));
    refresh();
}

ImportSettings::~ImportSettings()
{
    // An import still running merges all the same; it only no longer tells
    // this pane.
    *m_alive = false;
    // The flag is already false here, so a response that hiding the chooser might cause returns
    // early in its handler.
    if (m_chooser)
        m_chooser->hide();
}

// Reads the switches at the moment of the call. importNext calls it for each browser, so a switch
// turned during a chain counts from the next browser on.
BrowserImporter::Options ImportSettings::options() const
{
    return { importBookmarks.get(), importHistory.get(), importEssentials.get() };
}

SettingsCard* ImportSettings::makeOptionsCard()
{
    auto* card = Gtk::make_managed<SettingsCard>("Quoi importer", "checklist");
    card->add(*Gtk::make_managed<Row>("Signets", "Retrouvables dans la barre de commande (Ctrl+T), marqués « Signet ».",
        *makeSwitch(Binding<bool>(importBookmarks))));
    card->add(*Gtk::make_managed<Row>("Historique", "Les 4 000 dernières pages de chaque profil.", *makeSwitch(Binding<bool>(importHistory))));
    card->add(*Gtk::make_managed<Row>("Barre de favoris → Essentiels", "Les premiers sites de votre barre de favoris deviennent des Essentiels.",
        *makeSwitch(Binding<bool>(importEssentials))));
    return card;
}

SettingsCard* ImportSettings::makeBrowsersCard()
{
    auto* card = Gtk::make_managed<SettingsCard>("Navigateurs trouvés sur cet ordinateur", "macwindow.on.rectangle");

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    actions->add_css_class("vn-import-actions");
    m_importAll = symbolButton("square.and.arrow.down.on.square.fill", "Tout importer");
    m_importAll->add_css_class("suggested-action");
    m_importAll->add_css_class("vn-small-button");
    m_importAll->signal_clicked().connect([this] { importAll(); });
    actions->append(*m_importAll);
    // An empty box that takes the free width and pushes the two viewing buttons to the far end.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    actions->append(*space);
    m_showBookmarks = symbolButton("bookmark", "Voir mes signets");
    m_showBookmarks->add_css_class("vn-small-button");
    m_showBookmarks->signal_clicked().connect([this] { openPageAndCloseWindow(InternalPage::bookmarks); });
    actions->append(*m_showBookmarks);
    m_showHistory = symbolButton("clock.arrow.circlepath", "Historique");
    m_showHistory->add_css_class("vn-small-button");
    m_showHistory->signal_clicked().connect([this] { openPageAndCloseWindow(InternalPage::history); });
    actions->append(*m_showHistory);
    card->add(*actions);

    for (SourceBrowser source : m_browsers) {
        auto* row = Gtk::make_managed<ImportBrowserRow>(source, [this, source] { importBrowser(source); });
        // m_rows keeps plain pointers for refresh and browserRow; the rows are managed widgets,
        // owned by their parent.
        m_rows[source] = row;
        card->add(*row);
    }
    if (m_browsers.empty()) {
        m_noBrowser = noteLabel("Aucun autre navigateur trouvé sur cet ordinateur.", 12);
        // noteLabel adds the secondary class to what it makes; taking it off sets this message
        // apart from the note below.
        m_noBrowser->remove_css_class("vn-secondary");
        card->add(*m_noBrowser);
    }
    card->add(*noteLabel("Vantrel lit directement les fichiers de ces navigateurs, sans rien envoyer.", 11));
    return card;
}

SettingsCard* ImportSettings::makePasswordsCard()
{
    auto* card = Gtk::make_managed<SettingsCard>("Mots de passe", "key.fill");
    card->add(*noteLabel("Pour votre sécurité, les navigateurs chiffrent leurs mots de passe. Exportez-les en fichier CSV puis importez-le "
                         "ici ; ils iront dans le trousseau de cet ordinateur. Supprimez ensuite le fichier CSV.",
        12));

    auto* steps = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    const std::pair<const char*, const char*> instructions[] = {
        { "Chrome, Chromium, Brave, Edge", "Gestionnaire de mots de passe › Paramètres › Exporter les mots de passe" },
        { "Firefox", "about:logins › ⋯ › Exporter les identifiants…" },
    };
    // The browsers' names are shown as they stand; only the menu path goes through L.
    for (const auto& [source, path] : instructions) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* name = Gtk::make_managed<Gtk::Label>(source);
        applyFont(*name, uiFontName(FontWeight::semibold), 11.5);
        line->append(*name);
        auto* menu = Gtk::make_managed<Gtk::Label>(L(path));
        menu->add_css_class("vn-secondary");
        // A long menu path wraps beside the browser's name.
        menu->set_wrap(true);
        menu->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        menu->set_xalign(0);
        menu->set_hexpand(true);
        // Keeps the name level with the first line when the path beside it wraps.
        name->set_valign(Gtk::Align::START);
        applyFont(*menu, uiFontName(FontWeight::regular), 11.5);
        line->append(*menu);
        steps->append(*line);
    }
    card->add(*steps);

    auto* chooser = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    m_chooseFile = Gtk::make_managed<Gtk::Button>(L("Choisir le fichier CSV…"));
    m_chooseFile->set_valign(Gtk::Align::CENTER);
    m_chooseFile->signal_clicked().connect([this] { choosePasswordFile(); });
    chooser->append(*m_chooseFile);
    m_passwordResultBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    m_passwordResultBox->add_css_class("vn-import-password-result");
    m_passwordResultBox->set_valign(Gtk::Align::CENTER);
    // Stays hidden until importPasswordFile has a result to put in it.
    m_passwordResultBox->set_visible(false);
    m_passwordResult = Gtk::make_managed<Gtk::Label>();
    m_passwordResult->set_xalign(0);
    m_passwordResult->set_wrap(true);
    applyFont(*m_passwordResult, uiFontName(FontWeight::regular), 12);
    m_passwordResultBox->append(*m_passwordResult);
    chooser->append(*m_passwordResultBox);
    card->add(*chooser);
    return card;
}

// Brings the card in line with the store: no card at zero, a new one when the count leaves zero,
// and only a new title after that. It runs once from the constructor and then at each change of
// the bookmark items. m_importedCard and m_clearImported are set and cleared together.
void ImportSettings::rebuildImportedCard()
{
    size_t imported = m_services.bookmarks.importedCount();
    if (imported == 0) {
        if (m_importedCard) {
            // Removing the card gives up its parent's reference and can destroy it, so both
            // pointers are cleared and not left dangling.
            m_importedSlot->remove(*m_importedCard);
            m_importedCard = nullptr;
            m_clearImported = nullptr;
        }
        return;
    }
    // Only the count changes while the card stays.
    std::string title = countedL(imported, "%d signet", "%d signets");
    if (m_importedCard) {
        for (auto* child = m_importedCard->get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* row = dynamic_cast<Row*>(child))
                row->titleLabel().set_text(title);
        }
        return;
    }
    m_importedCard = Gtk::make_managed<SettingsCard>("Signets importés", "bookmark.fill");
    m_clearImported = Gtk::make_managed<Gtk::Button>(L("Tout effacer"));
    m_clearImported->add_css_class("destructive-action");
    m_clearImported->set_valign(Gtk::Align::CENTER);
    // The person's own bookmarks stay: only what came from other browsers
    // goes.
    m_clearImported->signal_clicked().connect([this] { m_services.bookmarks.clearImported(); });
    auto* row = Gtk::make_managed<Row>(title, "Tapez leur nom dans la barre de commande pour les ouvrir.", *m_clearImported);
    // The count is shown as it is, not looked up.
    row->titleLabel().set_text(title);
    m_importedCard->add(*row);
    m_importedSlot->append(*m_importedCard);
}

// Gives null for a browser that was not found, since only the listed ones have a row.
ImportBrowserRow* ImportSettings::browserRow(SourceBrowser source)
{
    auto found = m_rows.find(source);
    return found == m_rows.end() ? nullptr : found->second;
}

// Builds the whole set anew, so a browser whose files became readable drops out and one that is
// now refused goes in.
void ImportSettings::retestLock()
{
    std::set<SourceBrowser> locked;
    for (SourceBrowser source : allSourceBrowsers) {
        if (needsDiskAccess(source, m_services.places))
            locked.insert(source);
    }
    m_locked = std::move(locked);
    refresh();
}

// Puts the pane's state on its widgets. Code that changes m_busy, m_locked or m_reports must see
// that this runs afterwards, or the rows keep showing the old state.
void ImportSettings::refresh()
{
    bool allowed = ImportPaneRules::canImport(options(), m_busy.has_value());
    m_importAll->set_sensitive(allowed && !m_browsers.empty());
    for (auto& [source, row] : m_rows) {
        auto report = m_reports.find(source);
        // Comparing an empty m_busy with a source gives false, so no row is busy between runs. The
        // same allowed value goes to each row: one running import holds them all back.
        row->show(m_locked.contains(source), report == m_reports.end() ? std::nullopt : std::optional(report->second), m_busy == source, allowed);
    }
}

void ImportSettings::importBrowser(SourceBrowser source)
{
    // Tested here as well because this public method can be called without a button. Unlike
    // importNext, it does not look at m_locked, so a locked browser is still tried.
    if (!ImportPaneRules::canImport(options(), m_busy.has_value()))
        return;
    // Set before the run starts, so that another call stops at the test above until the callback
    // clears it.
    m_busy = source;
    refresh();
    std::weak_ptr<bool> alive = m_alive;
    BrowserImporter::run(source, options(), m_services.places, { m_services.bookmarks, m_services.history, m_browser },
        [this, alive, source](BrowserImporter::Report report) {
            auto living = alive.lock();
            // Both tests count: the lock fails once the pane is destroyed, and the value is false
            // while its destructor is still running.
            if (!living || !*living)
                return;
            m_reports[source] = report;
            m_busy.reset();
            refresh();
            postSummary(report.bookmarks, report.history);
        });
}

void ImportSettings::importAll()
{
    if (!ImportPaneRules::canImport(options(), m_busy.has_value()) || m_browsers.empty())
        return;
    importNext(0, 0, 0);
}

// Imports the browser at index, then calls itself from the callback with the totals so far. Take
// three browsers with the second locked: the first call is (0, 0, 0). If the first browser brings
// 10 bookmarks and 200 pages, the next is (1, 10, 200), which skips to index 2. If the third
// brings 5 bookmarks, the last is (3, 15, 200), which ends the run.
void ImportSettings::importNext(size_t index, int bookmarks, int history)
{
    // A browser the system keeps locked when its turn comes is passed over.
    while (index < m_browsers.size() && m_locked.contains(m_browsers[index]))
        ++index;
    // Reached at once when all the listed browsers are locked; the totals are then 0 and
    // postSummary shows no toast.
    if (index >= m_browsers.size()) {
        m_busy.reset();
        refresh();
        postSummary(bookmarks, history);
        return;
    }
    SourceBrowser source = m_browsers[index];
    // m_busy passes from one browser to the next without being cleared, so no other import can
    // start in the middle of the chain.
    m_busy = source;
    refresh();
    std::weak_ptr<bool> alive = m_alive;
    BrowserImporter::run(source, options(), m_services.places, { m_services.bookmarks, m_services.history, m_browser },
        [this, alive, source, index, bookmarks, history](BrowserImporter::Report report) {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            m_reports[source] = report;
            // The new report reaches its row through the refresh made by this next step, whether
            // it starts another browser or ends the run.
            importNext(index + 1, bookmarks + report.bookmarks, history + report.history);
        });
}

void ImportSettings::postSummary(int bookmarks, int history)
{
    // What this run added, not what earlier runs did: a run that brought
    // nothing new says nothing.
    auto subtitle = ImportPaneRules::summarySubtitle(bookmarks, history);
    // A run that added only Essentials stops here too, as they are not part of the two counts.
    if (!subtitle)
        return;
    // The toast's action captures the store and not the pane, which may be closed before the
    // person presses it.
    BrowserStore* browser = &m_browser;
    m_browser.showToast(Toast {
        .icon = "square.and.arrow.down.fill",
        .title = L("Import terminé"),
        .subtitle = *subtitle,
        .tint = "green",
        .actionLabel = L("Voir"),
        .action = [browser] { browser->showInternalPage(InternalPage::bookmarks); },
        .duration = 3.2,
    });
}

void ImportSettings::openPageAndCloseWindow(InternalPage page)
{
    // The page is asked for first, since closing the window can destroy this pane and m_browser
    // with it.
    m_browser.showInternalPage(page);
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        window->close();
}

// Opens the chooser and returns at once; the choice arrives later in the response handler.
void ImportSettings::choosePasswordFile()
{
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    // Kept in a member because GTK does not hold a reference to a native dialog for its caller: a
    // local one would vanish when this method returns.
    m_chooser = Gtk::FileChooserNative::create(L("Choisir le fichier CSV"), Gtk::FileChooser::Action::OPEN, L("Importer"), L("Annuler"));
    if (parent)
        m_chooser->set_transient_for(*parent);
    m_chooser->set_modal(false);
    auto filter = Gtk::FileFilter::create();
    filter->set_name(L("Fichiers CSV ou texte"));
    filter->add_mime_type("text/csv");
    filter->add_mime_type("text/comma-separated-values");
    filter->add_mime_type("text/plain");
    // The rules of one filter are alternatives, so a file ending in csv is offered even if its
    // type is none of the three above.
    filter->add_suffix("csv");
    m_chooser->add_filter(filter);
    std::weak_ptr<bool> alive = m_alive;
    m_chooser->signal_response().connect([this, alive](int response) {
        auto living = alive.lock();
        if (!living || !*living || !m_chooser)
            return;
        // The file is taken before the reset gives up the chooser. Any response other than
        // acceptance leaves it empty, which ends the handler below.
        auto file = response == GTK_RESPONSE_ACCEPT ? m_chooser->get_file() : Glib::RefPtr<Gio::File>();
        m_chooser.reset();
        // A place with no local path gives an empty string and is dropped, because the import
        // takes a path.
        if (!file || file->get_path().empty())
            return;
        // The file is read and saved on the next turn, once the chooser is
        // gone; it is neither moved nor deleted.
        std::string path = file->get_path();
        // The flag is tested again inside, as the pane can be closed between this post and its
        // turn.
        MainQueue::post([this, alive, path] {
            auto still = alive.lock();
            if (still && *still)
                importPasswordFile(path);
        });
    });
    m_chooser->show();
}

// Runs the import and shows its result in the box beside the button. On the first result the box
// begins with the text label, so the cast finds no symbol to remove; later results replace the
// symbol and do not add another.
void ImportSettings::importPasswordFile(const std::string& path)
{
    // With no import function set, a default-constructed result is shown instead.
    auto result = m_services.importPasswords ? m_services.importPasswords(path) : BrowserImporter::PasswordFileImport {};
    bool success = ImportPaneRules::passwordResultIsSuccess(result);
    // The symbol before the text: a check for success, a warning otherwise.
    if (auto* previous = dynamic_cast<SymbolImage*>(m_passwordResultBox->get_first_child()))
        m_passwordResultBox->remove(*previous);
    auto* symbol = Gtk::make_managed<SymbolImage>(success ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", 12, FontWeight::medium);
    symbol->set_valign(Gtk::Align::CENTER);
    m_passwordResultBox->prepend(*symbol);
    m_passwordResult->set_text(ImportPaneRules::passwordResultText(result));
    // The opposite class is taken off first; otherwise a success after a failure would carry both.
    m_passwordResultBox->remove_css_class(success ? "vn-import-warning" : "vn-import-success");
    m_passwordResultBox->add_css_class(success ? "vn-import-success" : "vn-import-warning");
    m_passwordResultBox->set_visible(true);
}

void installImportSettings()
{
    // Each call makes a new pane, so switches and reports start afresh. The widget is managed: the
    // caller has to give it a parent, which then owns it.
    SettingsPanes::importer = [](SettingsPanes::Context& context) -> Gtk::Widget* {
        return Gtk::make_managed<ImportSettings>(context, ImportServices::shared());
    };
}

}
