/*
 * Builds the TV pane: a live preview, then the background, screen, remote and channel cards.
 * Channel changes go through m_channels, whose signal rebuilds the preview; background and photo
 * changes go through the settings, whose signals refresh the photo row. Options can replace the
 * stores, the launch action, the media folder and the clock, and what is left empty falls back to
 * the real ones. Work that may end after the pane, such as a photo copy, a file dialog or the
 * editor sheet, either captures just the stores or checks m_alive first.
 */
#include "settings/TVSettings.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ColorScheme.h"
#include "design/QuilmLogoMark.h"
#include "design/ShortcutLabels.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "platform/CountedText.h"
#include "platform/Date.h"
#include "platform/Localize.h"
#include "settings/ChannelEditorRules.h"
#include "settings/RemoteSettingsCard.h"
#include "settings/Row.h"
#include "settings/SettingsBindings.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSwitch.h"
#include "settings/TVPaneArt.h"
#include "storage/DataFolders.h"
#include "storage/MediaCopy.h"
#include "storage/SettingsStore.h"
#include "tv/TVManager.h"
#include "tv/TVStore.h"
#include "tv/TVTile.h"

#include <gdkmm/display.h>
#include <gdkmm/surface.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/image.h>
#include <gtkmm/listitem.h>
#include <gtkmm/native.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/window.h>

#include <cmath>

namespace vantrel {

namespace {

// Tiles are 16:9, so this width gives the preview row a height of 132 * 9 / 16 = 74.25, rounded to
// 74.
constexpr double previewTileWidth = 132;
constexpr double editorTileWidth = 260;

// The ambiance menu draws a line above "Gris", between the horizon
// pictures and the plain backdrops.
constexpr guint firstPlainBackground = 4;

// Replaces the rows of the open list, not the text on the closed button. Rows are recycled: setup
// builds the widgets once, and bind fills them each time a row is given an item.
void separateBackgroundGroups(Gtk::DropDown& menu)
{
    // The toolkit's own rows: the label and a check on the chosen one.
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_hexpand(true);
        row->append(*label);
        auto* check = Gtk::make_managed<Gtk::Image>();
        check->set_from_icon_name("object-select-symbolic");
        row->append(*check);
        item->set_child(*row);
        // The handler is stored on the item itself, so a strong pointer here would make a cycle
        // and the item would never be freed.
        std::weak_ptr<Gtk::ListItem> weak = item;
        item->property_selected().signal_changed().connect([weak, check] {
            // Opacity instead of visibility keeps the check's place, so the label's width is the
            // same in chosen and unchosen rows.
            if (auto shown = weak.lock())
                check->set_opacity(shown->get_selected() ? 1 : 0);
        });
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = item->get_child();
        auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (!row || !text)
            return;
        auto* label = dynamic_cast<Gtk::Label*>(row->get_first_child());
        auto* check = row->get_last_child();
        label->set_text(text->get_string());
        // Set here as well, because the selected signal fires on a change, and a newly bound row
        // may get none.
        check->set_opacity(item->get_selected() ? 1 : 0);
        // Position 4 is "Gris", after the four horizon entries at 0 to 3. The class must be
        // removed in the other case, since a recycled row may still carry it from an earlier item.
        if (item->get_position() == firstPlainBackground)
            row->add_css_class("vn-menu-group-start");
        else
            row->remove_css_class("vn-menu-group-start");
    });
    menu.set_list_factory(factory);
}

}

// Pairs of shown label and stored value, in menu order. firstPlainBackground counts on this order:
// an entry added before "Gris" has to move it too. updatePhotoRow compares the stored setting with
// "photo".
const std::vector<std::pair<std::string, std::string>>& TVSettings::backgroundChoices()
{
    static const std::vector<std::pair<std::string, std::string>> choices {
        { "Horizon selon l'heure", "auto" },
        { "Horizon · jour", "jour" },
        { "Horizon · coucher de soleil", "coucher" },
        { "Horizon · nuit", "nuit" },
        { "Gris", "gris" },
        { "Sombre", "sombre" },
        { "Ma photo", "photo" },
    };
    return choices;
}

// Empty options select the shared store, the pane's own channel list over it and the real launch.
TVSettings::TVSettings(SettingsPanes::Context& context)
    : TVSettings(context, Options {})
{
}

// The initialisers build on one another: m_options takes the argument, m_store reads m_options,
// m_ownChannels wraps m_store, and m_channels refers to the given list or to m_ownChannels. The
// members must be declared in that order, and after the move just m_options may be read, not the
// argument.
TVSettings::TVSettings(SettingsPanes::Context& context, Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_context(context)
    , m_options(std::move(options))
    , m_store(m_options.store ? *m_options.store : TVStore::shared())
    , m_ownChannels(m_options.channels ? nullptr : std::make_unique<TVStoreChannels>(m_store))
    , m_channels(m_options.channels ? *m_options.channels : *m_ownChannels)
{
    installAreaStylesheet("tvsettings.css");
    add_css_class("vn-tv-settings");
    set_hexpand(true);

    append(*makePreview());
    auto* background = makeBackgroundCard();
    auto* screen = makeScreenCard();
    append(*background);
    append(*screen);
    m_remote = makeRemoteCard();
    append(*m_remote);
    auto* channels = makeChannelsCard();
    append(*channels);
    // The remote card is left out: makeRemoteCard returns a plain widget, which need not be a
    // SettingsCard.
    m_cards = { background, screen, channels };

    m_channelsConnection = m_channels.changed().connect(sigc::mem_fun(*this, &TVSettings::updatePreview));
    // Comes after the cards are built, because these updates write to the widgets that makePreview
    // and makeBackgroundCard store in members.
    updatePreview();
    updatePhotoRow();
}

// Lets go of what could call back into the pane: the channel signal, the file dialog and the
// sheet. The dialog and sheet callbacks hold m_alive weakly, and it expires with the members, so a
// late one does nothing.
TVSettings::~TVSettings()
{
    *m_alive = false;
    m_channelsConnection.disconnect();
    if (m_chooser)
        m_chooser->hide();
    // An open sheet goes with the pane.
    if (m_sheet)
        m_sheet->close();
}

// The one place where channel tiles are made, shared by the preview, the channel grid and the
// editor, so they look the same apart from width and focus.
Gtk::Widget* TVSettings::makeTile(const TVChannel& channel, double width, bool focused)
{
    TVTileContext context { m_store, m_context.settings, m_store.mediaFolderPath() };
    return Gtk::make_managed<TVTile>(context, channel, std::nullopt, focused, width);
}

Gtk::Widget* TVSettings::makePreview()
{
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add_css_class("vn-tv-preview");
    overlay->set_overflow(Gtk::Overflow::HIDDEN);
    // The content keeps light text on dark even when the rest of the pane is in the light scheme.
    setColorScheme(*overlay, ColorScheme::dark);
    auto* backdrop = makeTVBackdropPreview(m_context.settings);
    overlay->set_child(*backdrop);

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    stack->set_margin(18);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->set_valign(Gtk::Align::CENTER);
    header->append(*Gtk::make_managed<QuilmLogoMark>(QuilmLogoMark::Fields { .size = 26, .grow = 1, .shine = -1, .zidore = 1, .animated = true }));
    auto* wordmark = makeTVWordmark(16);
    wordmark->set_valign(Gtk::Align::CENTER);
    header->append(*wordmark);
    // An empty box that takes the spare width, so the channel count sits at the far end.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header->append(*spacer);
    m_count = Gtk::make_managed<Gtk::Label>();
    m_count->add_css_class("vn-tv-preview-count");
    header->append(*m_count);
    stack->append(*header);

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Horizontally, EXTERNAL shows no scrollbar and lets the row be wider than the pane, so many
    // channels do not widen the window. Vertically, NEVER makes the scroller as tall as the row.
    scroller->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    m_previewRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    m_previewRow->set_margin_top(6);
    m_previewRow->set_margin_bottom(6);
    // Holds the height of one tile, so the preview does not collapse when no channel is enabled.
    m_previewRow->set_size_request(-1, static_cast<int>(std::round(previewTileWidth * 9 / 16)));
    scroller->set_child(*m_previewRow);
    stack->append(*scroller);
    overlay->add_overlay(*stack);
    // The backdrop takes the size of the content over it.
    overlay->set_measure_overlay(*stack, true);
    m_preview = overlay;
    return overlay;
}

// Rebuilds the whole row from the enabled channels at each change of the list. With 12 channels of
// which 3 are masked, the label says "9 chaînes" and nine tiles are made. The removed tiles are
// managed and are freed on removal.
void TVSettings::updatePreview()
{
    std::vector<TVChannel> enabled;
    for (const auto& channel : m_channels.channels()) {
        if (channel.enabled)
            enabled.push_back(channel);
    }
    m_count->set_text(countedL(static_cast<int64_t>(enabled.size()), "%d chaîne", "%d chaînes"));
    while (auto* child = m_previewRow->get_first_child())
        m_previewRow->remove(*child);
    for (const auto& channel : enabled)
        m_previewRow->append(*makeTile(channel, previewTileWidth, false));
}

SettingsCard* TVSettings::makeBackgroundCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Fond de Vantrel Cinéma", "photo.on.rectangle");
    std::vector<Choice<std::string>> choices;
    for (const auto& [label, value] : backgroundChoices())
        choices.push_back({ label, value });
    m_background = makeDropDown(Binding<std::string>(settings.tvBackground), choices);
    separateBackgroundGroups(*m_background);
    card->add(*Gtk::make_managed<Row>("Ambiance", "La montagne (qui suit l'heure), un gris doux, du sombre pour le home cinéma, ou votre photo.",
        *m_background));

    m_choosePhoto = Gtk::make_managed<Gtk::Button>(L("Choisir une photo…"));
    m_choosePhoto->set_valign(Gtk::Align::CENTER);
    m_choosePhoto->signal_clicked().connect([this] { choosePhoto(); });
    // This title is a starting value: updatePhotoRow rewrites it through m_photoTitle.
    auto* row = Gtk::make_managed<Row>("Aucune photo choisie", *m_choosePhoto);
    m_photoTitle = &row->titleLabel();
    m_photoRow = row;
    card->add(*row);

    auto refresh = [this] { updatePhotoRow(); };
    // track_obj ties the slot to the pane, so it is dropped when the pane is destroyed; the
    // settings live longer and would otherwise call a dead object.
    settings.tvBackground.changed().connect(sigc::track_obj(refresh, *this));
    settings.tvPhotoPath.changed().connect(sigc::track_obj(refresh, *this));
    return card;
}

// The row shows just while the background is "photo". The chosen path is not cleared when another
// background is picked, so going back to "photo" finds it again.
void TVSettings::updatePhotoRow()
{
    auto& settings = m_context.settings;
    m_photoRow->set_visible(settings.tvBackground.get() == "photo");
    m_photoTitle->set_text(L(settings.tvPhotoPath.get() ? "Photo choisie" : "Aucune photo choisie"));
}

SettingsCard* TVSettings::makeScreenCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Écran externe & manette", "tv");
    m_policy = makeDropDown(Binding<TVPolicy>(settings.tvPolicy),
        {
            { "Toujours activer", TVPolicy::always },
            { "Toujours demander", TVPolicy::ask },
            { "Jamais", TVPolicy::never },
        });
    card->add(*Gtk::make_managed<Row>("Quand un écran externe est branché",
        "Vantrel Cinéma passe en plein écran sur la télé, bouclier et mots de passe compris.", *m_policy));

    auto* controller = Gtk::make_managed<SymbolImage>("gamecontroller.fill", 15);
    controller->add_css_class("vn-secondary");
    controller->set_valign(Gtk::Align::CENTER);
    card->add(*Gtk::make_managed<Row>("Manettes", "Croix ou stick : choisir · A : ouvrir · B : retour · Y : Ivra · X : lecture/pause.", *controller));

    m_voice = settingsSwitch(settings.tvVoiceAuto);
    card->add(*Gtk::make_managed<Row>("Écoute automatique", "Appuyez sur Y (ou « Demander ») : parlez directement, sans clavier.", *m_voice));

    m_launch = Gtk::make_managed<Gtk::Button>(L("Lancer"));
    m_launch->set_valign(Gtk::Align::CENTER);
    m_launch->signal_clicked().connect([this] { launch(); });
    // The literal is shown when no label is known for "cinema".
    std::string shortcut = ShortcutLabels::label("cinema").value_or("Ctrl+Super+T");
    card->add(*Gtk::make_managed<Row>("Lancer Vantrel Cinéma maintenant", formatL("Raccourci : %@", { shortcut }), *m_launch));
    return card;
}

// The hook comes first and may decline by returning null, in which case the built-in card is used,
// as it is when no hook is set.
Gtk::Widget* TVSettings::makeRemoteCard()
{
    if (SettingsPanes::tvRemoteCard) {
        if (auto* card = SettingsPanes::tvRemoteCard(m_context))
            return card;
    }
    return Gtk::make_managed<RemoteSettingsCard>();
}

SettingsCard* TVSettings::makeChannelsCard()
{
    auto* card = Gtk::make_managed<SettingsCard>("Chaînes", "square.grid.3x2.fill");
    auto* note = Gtk::make_managed<Gtk::Label>(L("Glissez pour réordonner · cliquez pour modifier · l'œil masque une chaîne."));
    note->add_css_class("vn-settings-note");
    note->set_wrap(true);
    note->set_xalign(0);
    card->add(*note);
    // The grid gets its tiles through a callback because it decides their width itself. Its edit
    // and add actions both lead to presentEditor.
    m_grid = Gtk::make_managed<ChannelGrid>(
        m_channels, [this](const TVChannel& channel, double width) { return makeTile(channel, width, false); },
        ChannelGrid::Actions {
            .edit = [this](const TVChannel& channel) { editChannel(channel); },
            .add = [this] { addChannel(); },
        });
    card->add(*m_grid);
    return card;
}

// A launch given in the options replaces the real one entirely. Otherwise TV mode opens with the
// monitor the pane is on, or with an empty one when the pane has no surface yet.
void TVSettings::launch()
{
    if (m_options.launch) {
        m_options.launch();
        return;
    }
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (auto* native = get_native(); native && native->get_surface())
        monitor = get_display()->get_monitor_at_surface(native->get_surface());
    TVManager::shared().open(monitor);
}

void TVSettings::choosePhoto()
{
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    std::string title = L("Choisir une photo");
    // A parent is passed if the pane sits in a window; without one the dialog is created on its
    // own.
    auto chooser = window ? Gtk::FileChooserNative::create(title, *window, Gtk::FileChooser::Action::OPEN, L("Choisir"), L("Annuler"))
                          : Gtk::FileChooserNative::create(title, Gtk::FileChooser::Action::OPEN, L("Choisir"), L("Annuler"));
    auto filter = Gtk::FileFilter::create();
    filter->set_name(L("Images"));
    filter->add_mime_type("image/*");
    chooser->add_filter(filter);
    chooser->set_modal(false);
    // The response handler lives on the chooser, so it captures a plain pointer: a RefPtr would
    // keep the chooser alive through its own signal.
    auto* raw = chooser.get();
    chooser->signal_response().connect([this, raw, alive = std::weak_ptr<bool>(m_alive)](int response) {
        if (alive.expired() || response != GTK_RESPONSE_ACCEPT)
            return;
        auto file = raw->get_file();
        // A file that is not on a local path gives an empty one, and the copy needs a path.
        if (!file || file->get_path().empty())
            return;
        importPhoto(file->get_path());
    });
    // The native dialog is not owned by its parent window, so the pane must hold a reference or it
    // would vanish on return. A second choice replaces the first dialog here.
    m_chooser = chooser;
    chooser->show();
}

// Copies the photo in the background, then stores the new path or shows a toast. The setting is
// written on success alone, so a failed copy leaves the earlier photo in use. `done` runs in both
// cases, if given.
void TVSettings::importPhoto(const std::string& path, std::function<void()> done)
{
    // The stores outlive the pane, which may be gone when the copy ends.
    auto& settings = m_context.settings;
    auto& browser = m_context.browser;
    // Captures the two stores and not `this`, so the result is still saved if the pane has closed.
    // If it is open, the change of tvPhotoPath refreshes the photo row.
    auto finish = [&settings, &browser, done = std::move(done)](MediaCopyResult result) {
        if (result.succeeded()) {
            settings.tvPhotoPath.set(*result.path);
        } else {
            browser.showToast(Toast {
                .icon = "exclamationmark.triangle.fill",
                .title = L("La photo n'a pas pu être copiée"),
                .subtitle = result.error,
                .tint = "orange",
            });
        }
        if (done)
            done();
    };
    std::string folder = m_options.mediaFolder.empty() ? mediaFolder() : m_options.mediaFolder;
    // Rounded down to whole seconds: 12.9 becomes 12.
    int64_t seconds = m_options.seconds ? m_options.seconds() : static_cast<int64_t>(std::floor(secondsSince1970(now())));
    MediaCopy::copyInBackground(path, folder, "tv-fond", seconds, std::move(finish));
}

void TVSettings::editChannel(const TVChannel& channel)
{
    presentEditor(channel, false);
}

void TVSettings::addChannel()
{
    presentEditor(ChannelEditorRules::newChannel(), true);
}

void TVSettings::appendChannel(const TVChannel& channel)
{
    if (!m_channels.appendChannel(channel))
        m_context.browser.showToast(Toast { .icon = "exclamationmark.triangle.fill", .title = L("La chaîne n'a pas pu être ajoutée"), .tint = "orange" });
}

// Opens the editor sheet for a new or an existing channel. While one is open, further requests are
// ignored, so m_sheet never loses track of an open sheet.
void TVSettings::presentEditor(const TVChannel& channel, bool isNew)
{
    if (m_sheet)
        return;
    auto& settings = m_context.settings;
    auto& browser = m_context.browser;
    ChannelEditor::Options options {
        .backdrop = [&settings] { return makeTVBackdropPreview(settings); },
        .tile = [this](const TVChannel& shown) { return makeTile(shown, editorTileWidth, true); },
        .mediaFolder = m_options.mediaFolder,
        .reportFailure =
            [&browser](const std::string& title, const std::string& reason) {
                browser.showToast(Toast { .icon = "exclamationmark.triangle.fill", .title = title, .subtitle = reason, .tint = "orange" });
            },
    };
    // A local reference lets the lambdas capture the list itself without going through `this`.
    ChannelList& channels = m_channels;
    std::function<void(const TVChannel&)> save;
    // Stays empty for a new channel, since there is nothing in the list to remove yet.
    std::function<void()> onDelete;
    if (isNew) {
        save = [&channels, &browser](const TVChannel& finished) {
            if (!channels.appendChannel(finished))
                browser.showToast(Toast { .icon = "exclamationmark.triangle.fill", .title = L("La chaîne n'a pas pu être ajoutée"), .tint = "orange" });
        };
    } else {
        save = [&channels](const TVChannel& finished) { channels.updateChannel(finished); };
        // The channel is captured by value, as it was when the editor opened, because the caller's
        // reference may not last as long as the sheet.
        onDelete = [&channels, channel] { channels.removeChannel(channel); };
    }
    m_sheet = ChannelEditor::present(*this, channel, isNew, std::move(save), std::move(onDelete), std::move(options),
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            // Clearing m_sheet is what allows the next editor to open.
            if (!alive.expired())
                m_sheet = nullptr;
        });
}

// Registers how the pane is made. It has to run before the settings ask for the TV pane; the
// widget is managed, so the container that receives it owns it.
void installTVSettings()
{
    SettingsPanes::tv = [](SettingsPanes::Context& context) -> Gtk::Widget* { return Gtk::make_managed<TVSettings>(context); };
}

}
