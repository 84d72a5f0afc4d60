/*
 * Builds the extensions pane and keeps it in step with the store. Clicks go to the store, which
 * answers through its observed values; the pane changes its controls and rows from those, not from
 * the click itself. Changes to the busy id and the last error are shown at once by updateControls,
 * while changes to the list, icons or rule states pass through scheduleRows to a later updateRows.
 * Callbacks that may outlive the pane hold m_alive weakly and do nothing to the pane once it is
 * gone.
 */
#include "extensions/ExtensionsSettings.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "extensions/ExtensionRow.h"
#include "extensions/ExtensionStore.h"
#include "extensions/StorePage.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "settings/SettingsCard.h"

#include <giomm/file.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace {

// One chooser shared by every pane, returned by reference so that setFolderChooser can replace it.
ExtensionsSettings::FolderChooser& folderChooser()
{
    static ExtensionsSettings::FolderChooser chooser = ExtensionsSettings::chooseFolderWithNativePanel;
    return chooser;
}

// A symbol and a text side by side, as the pane's small buttons show them.
Gtk::Box* symbolAndText(const std::string& symbol, Gtk::Label* label, double symbolSize)
{
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* image = Gtk::make_managed<SymbolImage>(symbol, symbolSize);
    image->set_valign(Gtk::Align::CENTER);
    line->append(*image);
    line->append(*label);
    return line;
}

Gtk::Label* wrappingLabel(const std::string& text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_wrap(true);
    // WORD_CHAR also breaks inside a word that is longer than the line, such as a long path in an
    // error, so the text cannot force the pane wider.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_hexpand(true);
    return label;
}

Gtk::Button* symbolButton(const std::string& symbol, const std::string& text)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    button->set_child(*symbolAndText(symbol, label, 11));
    button->add_css_class("vn-extension-small-button");
    // The button's child is a box, not a plain label, so its accessible name is set explicitly.
    setAccessibleName(*button, text);
    return button;
}

}

ExtensionsSettings::ExtensionsSettings(SettingsPanes::Context& context, ExtensionStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_store(store)
    , m_context(context)
    , m_alive(std::make_shared<ExtensionsSettings*>(this))
{
    add_css_class("vn-extensions-settings");
    set_hexpand(true);

    m_addCard = Gtk::make_managed<SettingsCard>("Ajouter une extension", "puzzlepiece.extension.fill");
    auto* requirement = wrappingLabel(L("Les extensions demandent WebKitGTK 2.50 ou plus récent."));
    // Shown or hidden by updateControls, depending on whether extensions can run.
    m_requirement = symbolBeforeWrappingText("exclamationmark.triangle", 12, Gtk::Align::CENTER, 6, *requirement);
    m_requirement->add_css_class("vn-extension-warning");
    m_addCard->add(*m_requirement);

    auto* explanation = wrappingLabel(L("Ouvrez une extension sur le Chrome Web Store dans Vantrel puis cliquez « Ajouter à Vantrel », ou collez son lien ici. "
                                        "La plupart des extensions Chrome fonctionnent (bloqueurs, gestionnaires de mots de passe, traduction, thèmes de lecture…)."));
    explanation->add_css_class("vn-extension-explanation");
    explanation->add_css_class("dim-label");
    m_addCard->add(*explanation);

    auto* linkRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_link = Gtk::make_managed<Gtk::Entry>();
    m_link->set_placeholder_text(L("Lien du Chrome Web Store"));
    m_link->set_hexpand(true);
    m_link->add_css_class("vn-extension-link");
    setAccessibleName(*m_link, L("Lien du Chrome Web Store"));
    m_install = Gtk::make_managed<Gtk::Button>(L("Installer"));
    m_install->add_css_class("suggested-action");
    m_install->add_css_class("vn-extension-install");
    linkRow->append(*m_link);
    linkRow->append(*m_install);
    m_addCard->add(*linkRow);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_openStore = symbolButton("safari", L("Ouvrir le Chrome Web Store"));
    m_folder = symbolButton("folder", L("Charger un dossier (développeur)…"));
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons->append(*m_openStore);
    buttons->append(*spacer);
    buttons->append(*m_folder);
    m_addCard->add(*buttons);

    m_error = wrappingLabel("");
    // Selectable, so that the failure text can be copied.
    m_error->set_selectable(true);
    m_errorLine = symbolBeforeWrappingText("exclamationmark.triangle.fill", 11, Gtk::Align::CENTER, 6, *m_error);
    m_errorLine->add_css_class("vn-extension-warning");
    m_errorLine->add_css_class("vn-extension-error");
    m_addCard->add(*m_errorLine);
    append(*m_addCard);

    m_installedCard = Gtk::make_managed<SettingsCard>("Extensions installées", "square.stack.3d.up.fill");
    m_empty = Gtk::make_managed<Gtk::Label>(L("Aucune extension pour l'instant."));
    m_empty->set_xalign(0);
    m_empty->add_css_class("dim-label");
    m_installedCard->add(*m_empty);
    m_list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    m_installedCard->add(*m_list);
    auto* caution = wrappingLabel(L("Une extension peut lire et modifier les pages des sites qu'elle concerne. N'installez que celles en qui vous avez confiance."));
    caution->add_css_class("vn-extension-caution");
    caution->add_css_class("dim-label");
    m_installedCard->add(*caution);
    append(*m_installedCard);

    // The text is passed on as typed: the store trims it.
    m_install->signal_clicked().connect(sigc::mem_fun(*this, &ExtensionsSettings::install));
    m_openStore->signal_clicked().connect(sigc::mem_fun(*this, &ExtensionsSettings::openStore));
    m_folder->signal_clicked().connect(sigc::mem_fun(*this, &ExtensionsSettings::chooseFolder));
    m_link->signal_changed().connect(sigc::mem_fun(*this, &ExtensionsSettings::updateControls));

    // These two only change labels, visibility and sensitivity, so they may run inside the signal.
    // The three below can replace rows and are therefore deferred.
    m_connections += store.busy.changed().connect(sigc::mem_fun(*this, &ExtensionsSettings::updateControls));
    m_connections += store.lastError.changed().connect(sigc::mem_fun(*this, &ExtensionsSettings::updateControls));
    m_connections += store.items.changed().connect(sigc::mem_fun(*this, &ExtensionsSettings::scheduleRows));
    m_connections += store.icons.changed().connect(sigc::mem_fun(*this, &ExtensionsSettings::scheduleRows));
    m_connections += store.rulesStates.changed().connect(sigc::mem_fun(*this, &ExtensionsSettings::scheduleRows));
    // The signals report later changes only, so the present state is filled in here. The rows can
    // be built directly, as no row exists yet whose click could be under way.
    updateControls();
    updateRows();
}

ExtensionsSettings::~ExtensionsSettings()
{
    // From here on, lock() on the weak copies held by pending callbacks gives null, before the
    // members and the widget itself are torn down.
    m_alive.reset();
}

// An empty chooser restores the native panel.
void ExtensionsSettings::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = chooser ? std::move(chooser) : FolderChooser(chooseFolderWithNativePanel);
}

// Answers `chosen` with the folder's path, or with nullopt when the panel was cancelled or the
// choice has no local path.
void ExtensionsSettings::chooseFolderWithNativePanel(Gtk::Window* parent, std::function<void(std::optional<std::string>)> chosen)
{
    auto panel = Gtk::FileChooserNative::create(L("Charger un dossier (développeur)…"), Gtk::FileChooser::Action::SELECT_FOLDER, L("Charger"), L("Annuler"));
    if (parent)
        panel->set_transient_for(*parent);
    panel->set_modal(true);
    // The panel keeps itself alive until it answers.
    auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(panel);
    // The handler owns `held`, which owns the panel, which owns the handler: this cycle keeps the
    // panel alive after the function returns, and the reset below breaks it.
    panel->signal_response().connect([held, chosen = std::move(chosen)](int response) {
        std::optional<std::string> path;
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
            if (auto file = (*held)->get_file())
                path = file->get_path();
        }
        (*held)->hide();
        // Released on a later turn of the main loop: dropping the last reference here could
        // destroy the panel, and this handler with it, while its signal is still being emitted and
        // `chosen` is still to be called.
        MainQueue::post([held] { held->reset(); });
        if (path && !path->empty())
            chosen(path);
        else
            chosen(std::nullopt);
    });
    panel->show();
}

// The outcome may arrive after the pane was closed, so the callback reaches it through m_alive.
// The store goes on with the installation either way.
void ExtensionsSettings::install()
{
    std::weak_ptr<ExtensionsSettings*> alive = m_alive;
    m_store.installFromLink(m_link->get_text(), [alive](ExtensionStore::InstallOutcome outcome) {
        auto pane = alive.lock();
        if (!pane)
            return;
        // The link stays unless the extension went in with nothing to say.
        if (outcome == ExtensionStore::InstallOutcome::installed && !(*pane)->m_store.lastError.get())
            (*pane)->m_link->set_text("");
    });
}

void ExtensionsSettings::openStore()
{
    openStoreCategoryPage(m_context.browser, m_store.webStore());
    // The settings window gives way to the new tab; it closes after this
    // click has been handled, as its close button would close it.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
        // The window may be destroyed between this click and the posted task. The flag is shared
        // by both lambdas, so the task can tell without touching the window pointer.
        auto gone = std::make_shared<bool>(false);
        window->signal_destroy().connect([gone] { *gone = true; });
        MainQueue::post([window, gone] {
            if (!*gone)
                window->close();
        });
    }
}

void ExtensionsSettings::chooseFolder()
{
    std::weak_ptr<ExtensionsSettings*> alive = m_alive;
    // The store is captured by itself, not through the pane, so the answer can use it after the
    // pane is gone; the store must outlive the open panel.
    ExtensionStore* store = &m_store;
    folderChooser()(dynamic_cast<Gtk::Window*>(get_root()), [store, alive](std::optional<std::string> folder) {
        // A cancelled panel changes nothing; a chosen folder installs even
        // when the pane was closed meanwhile.
        if (folder)
            store->installFromFolder(*folder);
    });
}

// Derives every control from the store and the link field, so it can run at any time and in any
// order. The busy id belongs to the store, so a download begun elsewhere also disables this button
// and changes its label.
void ExtensionsSettings::updateControls()
{
    bool available = m_store.extensionsAvailable();
    const auto& busy = m_store.busy.get();
    m_requirement->set_visible(!available);
    m_install->set_label(busy ? L("Installation…") : L("Installer"));
    setAccessibleName(*m_install, busy ? L("Installation…") : L("Installer"));
    // An empty field disables the button; blanks alone do not.
    m_install->set_sensitive(!m_link->get_text().empty() && !busy && available);
    const auto& error = m_store.lastError.get();
    m_errorLine->set_visible(error.has_value());
    m_error->set_text(error.value_or(""));
}

void ExtensionsSettings::scheduleRows()
{
    // After the click or the signal that changed the list has been handled:
    // a row may be the one whose button was pressed.
    if (m_rowsPending)
        return;
    m_rowsPending = true;
    std::weak_ptr<ExtensionsSettings*> alive = m_alive;
    // Several changes before the task runs share one update: an extension that leaves the list,
    // the icons and the rule states in one go causes a single pass. The flag is cleared before
    // updateRows, so a change made during the pass schedules another.
    MainQueue::post([alive] {
        if (auto pane = alive.lock()) {
            (*pane)->m_rowsPending = false;
            (*pane)->updateRows();
        }
    });
}

// Keeps the existing row widgets as long as the ids match in number and order, and then only
// refreshes their contents. With rows a and b, switching b off updates both in place; removing a
// leaves one item against two rows, so all rows are rebuilt.
void ExtensionsSettings::updateRows()
{
    const auto& items = m_store.items.get();
    const auto& icons = m_store.icons.get();
    const auto& rules = m_store.rulesStates.get();
    m_empty->set_visible(items.empty());

    bool sameOrder = items.size() == m_rows.size();
    for (size_t index = 0; sameOrder && index < items.size(); ++index)
        sameOrder = m_rows[index]->extension().id == items[index].id;
    if (!sameOrder) {
        // Taking a managed row out of the list lets GTK destroy it, so the raw pointers in m_rows
        // are cleared before anything else uses them.
        for (auto* row : m_rows)
            m_list->remove(*row);
        m_rows.clear();
        for (const auto& extension : items) {
            auto* row = Gtk::make_managed<ExtensionRow>(m_store, extension);
            m_list->append(*row);
            m_rows.push_back(row);
        }
    }
    m_list->set_visible(!items.empty());
    // By now m_rows and the items have the same length and order, so one index serves both.
    for (size_t index = 0; index < items.size(); ++index) {
        m_rows[index]->update(items[index]);
        auto icon = icons.find(items[index].id);
        // An extension without an icon or a rules state gets an empty value, which clears what a
        // kept row showed before.
        m_rows[index]->setIcon(icon == icons.end() ? std::nullopt : std::optional<std::string>(icon->second));
        auto state = rules.find(items[index].id);
        m_rows[index]->setRulesState(state == rules.end() ? ExtensionRulesState() : state->second);
    }
}

}
