/*
 * Edits a private copy of a channel in a form with a live preview, and hands the result back only
 * on confirmation. Controls write to m_channel and then call refresh, which redraws the dependent
 * widgets from it; the address is the exception, staying in its entry until confirm reads it.
 * Confirming, cancelling and deleting share m_closing, so a sheet ends once. Picking a picture is
 * asynchronous: a chooser answers, a background copy follows, and the path is stored if the editor
 * still exists. The static present method puts the form in a sheet window and ties dismissal to
 * closing it.
 */
#include "settings/ChannelEditor.h"

#include "design/Accessibility.h"
#include "design/Color.h"
#include "design/ColorScheme.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/VnSheetChrome.h"
#include "platform/Localize.h"
#include "platform/Uuid.h"
#include "settings/ChannelEditorRules.h"
#include "settings/SettingsBindings.h"
#include "storage/DataFolders.h"

#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

using ChannelEditorRules::channelSwatches;

// One class per swatch, painting its gradient.
void installSwatchStyles()
{
    // The provider is added to the display, so once is enough for all editors. Without a display
    // the flag stays false and a later editor tries again.
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display)
        return;
    installed = true;
    std::string css;
    for (size_t index = 0; index < channelSwatches.size(); ++index) {
        // The numbered class sits on the button and the gradient is painted on the dot inside it.
        // makeForm gives its buttons the same indexes, so both loops must run over the same table.
        css += ".vn-swatch-" + std::to_string(index) + " .vn-swatch-dot { background-image: linear-gradient(135deg, " + channelSwatches[index].start
            + ", " + channelSwatches[index].end + "); }\n";
    }
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Clamping keeps each component within two digits, so the text always fits: seven characters and
// the final null. A component of 0.5 becomes 127.5, rounds to 128 and is written 80. Alpha is
// dropped.
std::string hexOf(const Gdk::RGBA& color)
{
    auto component = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", component(color.get_red()), component(color.get_green()), component(color.get_blue()));
    return buffer;
}

}

// The parts are built first because the later lines use the entries and buttons they create. The
// entries are filled before their changed signals are connected, so the initial text triggers no
// handler, and a single refresh at the end brings everything in line.
ChannelEditor::ChannelEditor(TVChannel channel, bool isNew, std::function<void(const TVChannel&)> save, std::function<void()> onDelete,
    std::function<void()> dismiss, Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_channel(std::move(channel))
    , m_isNew(isNew)
    , m_save(std::move(save))
    , m_onDelete(std::move(onDelete))
    , m_dismiss(std::move(dismiss))
    , m_options(std::move(options))
{
    installSwatchStyles();
    add_css_class("vn-channel-editor");
    set_size_request(width, -1);

    append(*makePreview());
    append(*makeForm());
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    append(*makeButtonBar());

    // Escape cancels and Return confirms, wherever the focus is in the sheet.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            cancel();
            return true;
        })));
    add_controller(shortcuts);
    // Return goes through the same check as the button: confirm does nothing while the address is
    // unusable, even though activation does not look at the button's sensitivity.
    m_name->signal_activate().connect([this] { confirm(); });
    m_address->signal_activate().connect([this] { confirm(); });

    m_address->set_text(ChannelEditorRules::initialAddress(m_channel, m_isNew));
    m_name->set_text(m_channel.name);
    // The name affects only the preview, while the address also decides whether the confirm button
    // is enabled and so needs the full refresh.
    m_name->signal_changed().connect([this] {
        m_channel.name = m_name->get_text();
        refreshPreview();
    });
    m_address->signal_changed().connect([this] { refresh(); });
    refresh();
}

// The file chooser is a window of its own and would outlive the sheet, so it is hidden here.
// Callbacks still pending hold a weak pointer to m_alive and check it before touching the editor.
ChannelEditor::~ChannelEditor()
{
    *m_alive = false;
    if (m_chooser)
        m_chooser->hide();
}

Gtk::Widget* ChannelEditor::makePreview()
{
    m_preview = Gtk::make_managed<Gtk::Overlay>();
    m_preview->add_css_class("vn-channel-editor-preview");
    m_preview->set_size_request(width, previewHeight);
    m_preview->set_overflow(Gtk::Overflow::HIDDEN);
    // The backdrop maker is optional and may return null; a plain box then fills the area, so the
    // overlay has a main child under the tile that refreshPreview adds.
    Gtk::Widget* backdrop = m_options.backdrop ? m_options.backdrop() : nullptr;
    if (!backdrop)
        backdrop = Gtk::make_managed<Gtk::Box>();
    backdrop->set_hexpand(true);
    backdrop->set_vexpand(true);
    m_preview->set_child(*backdrop);
    return m_preview;
}

// The caller creates the entry and keeps the pointer; this only wraps it with its caption. The
// title is looked up twice, for the visible label and for the accessible name, so it must be
// passed untranslated.
Gtk::Widget* ChannelEditor::makeField(const std::string& title, Gtk::Entry& entry)
{
    auto* field = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    auto* label = Gtk::make_managed<Gtk::Label>(L(title));
    label->add_css_class("vn-editor-label");
    label->set_halign(Gtk::Align::START);
    field->append(*label);
    entry.add_css_class("vn-editor-field");
    setAccessibleName(entry, L(title));
    field->append(entry);
    return field;
}

// The label comes back empty through the pointer. Its text depends on whether a picture is set, so
// refresh fills it in.
Gtk::Button* ChannelEditor::makePictureButton(const std::string& symbol, Gtk::Label** label, Picture picture)
{
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    content->append(*Gtk::make_managed<SymbolImage>(symbol, 12, FontWeight::medium));
    *label = Gtk::make_managed<Gtk::Label>();
    content->append(**label);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*content);
    button->add_css_class("vn-picture-button");
    PressableStyle::apply(*button);
    button->signal_clicked().connect([this, picture] { choosePicture(picture); });
    return button;
}

Gtk::Widget* ChannelEditor::makeForm()
{
    auto* form = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    form->add_css_class("vn-channel-editor-form");
    form->set_margin(20);

    m_name = Gtk::make_managed<Gtk::Entry>();
    m_name->set_placeholder_text("YouTube");
    form->append(*makeField("Nom", *m_name));
    m_address = Gtk::make_managed<Gtk::Entry>();
    m_address->set_placeholder_text("youtube.com");
    form->append(*makeField("Adresse", *m_address));

    auto* colors = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
    auto* colorsLabel = Gtk::make_managed<Gtk::Label>(L("Couleurs"));
    colorsLabel->add_css_class("vn-editor-label");
    colorsLabel->set_halign(Gtk::Align::START);
    colors->append(*colorsLabel);
    auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    for (size_t index = 0; index < channelSwatches.size(); ++index) {
        auto* dot = Gtk::make_managed<Gtk::Box>();
        dot->add_css_class("vn-swatch-dot");
        dot->set_size_request(22, 22);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*dot);
        button->add_css_class("vn-swatch");
        button->add_css_class("vn-swatch-" + std::to_string(index));
        button->set_valign(Gtk::Align::CENTER);
        std::string name = formatL("Couleurs %@ et %@", { channelSwatches[index].start, channelSwatches[index].end });
        setAccessibleName(*button, name);
        setTooltip(*button, name);
        PressableStyle::apply(*button);
        button->signal_clicked().connect([this, index] { chooseSwatch(index); });
        // Kept by index so that refresh can match a button to its colours; m_swatches needs room
        // for every entry of channelSwatches.
        m_swatches[index] = button;
        swatches->append(*button);
    }
    m_color = Gtk::make_managed<Gtk::ColorButton>();
    m_color->set_use_alpha(false);
    m_color->set_valign(Gtk::Align::CENTER);
    setTooltip(*m_color, L("Couleur personnalisée"));
    m_color->set_title(L("Couleur personnalisée"));
    setAccessibleName(*m_color, L("Couleur personnalisée"));
    describeColorInFrench(*m_color);
    // This signal is emitted when the user picks a colour, not by set_rgba, so refresh can update
    // the button without coming back here.
    m_color->signal_color_set().connect([this] { chooseCustomColor(hexOf(m_color->get_rgba())); });
    swatches->append(*m_color);
    colors->append(*swatches);
    form->append(*colors);

    auto* pictures = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_logo = makePictureButton("app.badge", &m_logoLabel, Picture::logo);
    m_backdropButton = makePictureButton("photo", &m_backdropLabel, Picture::backdrop);
    pictures->append(*m_logo);
    pictures->append(*m_backdropButton);
    m_reset = Gtk::make_managed<Gtk::Button>(L("Réinitialiser"));
    m_reset->add_css_class("vn-link-button");
    m_reset->add_css_class("flat");
    m_reset->signal_clicked().connect([this] { resetPictures(); });
    pictures->append(*m_reset);
    form->append(*pictures);
    return form;
}

Gtk::Widget* ChannelEditor::makeButtonBar()
{
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bar->add_css_class("vn-channel-editor-bar");
    bar->set_margin_start(20);
    bar->set_margin_end(20);
    bar->set_margin_top(14);
    bar->set_margin_bottom(14);
    // A new channel has nothing to delete, so m_delete is not created for it; code using the
    // pointer must allow for that.
    if (!m_isNew) {
        m_delete = Gtk::make_managed<Gtk::Button>(L("Supprimer"));
        m_delete->add_css_class("flat");
        m_delete->add_css_class("vn-destructive-text");
        m_delete->signal_clicked().connect([this] { remove(); });
        bar->append(*m_delete);
    }
    // The empty box takes the spare width and pushes the next two buttons to the trailing edge.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    bar->append(*spacer);
    m_cancel = Gtk::make_managed<Gtk::Button>(L("Annuler"));
    m_cancel->signal_clicked().connect([this] { cancel(); });
    bar->append(*m_cancel);
    m_confirm = Gtk::make_managed<Gtk::Button>(L(m_isNew ? "Ajouter" : "Enregistrer"));
    m_confirm->add_css_class("suggested-action");
    m_confirm->signal_clicked().connect([this] { confirm(); });
    bar->append(*m_confirm);
    return bar;
}

std::string ChannelEditor::previewName() const
{
    return ChannelEditorRules::previewName(m_channel, m_address->get_text().raw());
}

// Brings the controls in line with m_channel and the typed address. It may run after any change
// because it derives everything afresh and keeps no state of its own, but all the widgets must
// exist.
void ChannelEditor::refresh()
{
    m_confirm->set_sensitive(ChannelEditorRules::normalizedURL(m_address->get_text().raw()).has_value());
    for (size_t index = 0; index < channelSwatches.size(); ++index) {
        if (ChannelEditorRules::isSelected(m_channel, channelSwatches[index]))
            m_swatches[index]->add_css_class("vn-selected");
        else
            m_swatches[index]->remove_css_class("vn-selected");
    }
    // The colour button shows the start of the gradient only; the end has no control of its own.
    Gdk::RGBA start;
    Color color = Color::fromHex(m_channel.start);
    start.set_rgba(color.r, color.g, color.b, 1);
    m_color->set_rgba(start);
    m_logoLabel->set_text(L(m_channel.logoPath ? "Mon logo" : "Logo du site"));
    m_backdropLabel->set_text(L(m_channel.backdropPath ? "Mon fond" : "Fond : couleurs"));
    // Read back from the labels, so these lines must come after the texts are set.
    setAccessibleName(*m_logo, m_logoLabel->get_text());
    setAccessibleName(*m_backdropButton, m_backdropLabel->get_text());
    m_reset->set_visible(m_channel.logoPath || m_channel.backdropPath);
    refreshPreview();
}

void ChannelEditor::refreshPreview()
{
    // Works on a copy: the name put on the preview can differ from the one typed and must not find
    // its way into the record to be saved.
    TVChannel shown = m_channel;
    shown.name = previewName();
    // The old tile leaves before the new one is added; otherwise each keystroke would stack
    // another on the preview.
    if (m_previewTile)
        m_preview->remove_overlay(*m_previewTile);
    Gtk::Widget* tile = m_options.tile ? m_options.tile(shown) : nullptr;
    if (!tile) {
        auto* label = Gtk::make_managed<Gtk::Label>(shown.name);
        label->add_css_class("vn-preview-name");
        tile = label;
    }
    tile->set_halign(Gtk::Align::CENTER);
    tile->set_valign(Gtk::Align::CENTER);
    tile->set_can_target(false);
    m_preview->add_overlay(*tile);
    m_previewTile = tile;
}

// An address that gives no finished channel leaves the sheet open and m_closing unset, so the user
// can correct it and try again. The flag is set before the callbacks, so a second Return or click
// cannot save twice. Dismissal comes last because it may close the window holding this editor, and
// no member is used after it.
void ChannelEditor::confirm()
{
    if (m_closing)
        return;
    auto finished = ChannelEditorRules::finishedChannel(m_channel, m_address->get_text().raw());
    if (!finished)
        return;
    m_closing = true;
    if (m_save)
        m_save(*finished);
    if (m_dismiss)
        m_dismiss();
}

// Leaves without calling m_save, so the edits die with the private copy.
void ChannelEditor::cancel()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_dismiss)
        m_dismiss();
}

// Refuses a new channel as well as a closing sheet, so the rule holds even when the call does not
// come from the button.
void ChannelEditor::remove()
{
    if (m_closing || m_isNew)
        return;
    m_closing = true;
    if (m_onDelete)
        m_onDelete();
    if (m_dismiss)
        m_dismiss();
}

void ChannelEditor::chooseSwatch(size_t index)
{
    if (index >= channelSwatches.size())
        return;
    m_channel.start = channelSwatches[index].start;
    m_channel.end = channelSwatches[index].end;
    refresh();
}

// Passing through Color rewrites the text in the form Color itself produces. The end colour is
// computed from that start, so a custom choice always replaces both ends of the gradient.
void ChannelEditor::chooseCustomColor(const std::string& hex)
{
    m_channel.start = Color::fromHex(hex).hexString();
    m_channel.end = ChannelEditorRules::endColorFor(m_channel.start);
    refresh();
}

// Clears the paths in the private copy only; no file is deleted, and the record changes only if
// the sheet is confirmed.
void ChannelEditor::resetPictures()
{
    m_channel.logoPath.reset();
    m_channel.backdropPath.reset();
    refresh();
}

void ChannelEditor::choosePicture(Picture picture)
{
    // The root is null, or not a window, when the editor is not inside one; the chooser then opens
    // without a parent.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    std::string title = L(picture == Picture::logo ? "Choisir un logo" : "Choisir un fond");
    auto chooser = window ? Gtk::FileChooserNative::create(title, *window, Gtk::FileChooser::Action::OPEN, L("Choisir"), L("Annuler"))
                          : Gtk::FileChooserNative::create(title, Gtk::FileChooser::Action::OPEN, L("Choisir"), L("Annuler"));
    auto filter = Gtk::FileFilter::create();
    filter->set_name(L("Images"));
    filter->add_mime_type("image/*");
    chooser->add_filter(filter);
    chooser->set_modal(false);
    auto* raw = chooser.get();
    // The handler holds the chooser as a raw pointer, since a RefPtr stored in its own signal
    // would never be released. The weak pointer is tested first, before anything reads this.
    chooser->signal_response().connect([this, raw, picture, alive = std::weak_ptr<bool>(m_alive)](int response) {
        if (alive.expired() || response != GTK_RESPONSE_ACCEPT)
            return;
        auto file = raw->get_file();
        // A file without a local path, such as one on a remote location, is ignored, as the copy
        // works from a path.
        if (!file || file->get_path().empty())
            return;
        importPicture(file->get_path(), picture);
    });
    // This reference keeps the chooser alive after the method returns; with no owner it would
    // vanish before the user answers.
    m_chooser = chooser;
    chooser->show();
}

// Copies the picture in the background under a fresh random name, so two picks of the same file do
// not collide. On failure the previous path stays as it was. The completion updates widgets, so it
// has to run on the main thread.
void ChannelEditor::importPicture(const std::string& path, Picture picture, std::function<void()> done)
{
    std::string folder = m_options.mediaFolder.empty() ? mediaFolder() : m_options.mediaFolder;
    // Copied out of the options because a failure is reported even after the editor is gone, when
    // m_options can no longer be read.
    auto report = m_options.reportFailure;
    MediaCopy::copyNamedInBackground(path, folder, "tv-" + Uuid::random().text(),
        [this, alive = std::weak_ptr<bool>(m_alive), picture, report, done = std::move(done)](MediaCopyResult result) {
            if (result.succeeded()) {
                // A sheet closed meanwhile has no copy left to refer to it;
                // the file stays in "Media", as every picked file does.
                if (!alive.expired()) {
                    (picture == Picture::logo ? m_channel.logoPath : m_channel.backdropPath) = *result.path;
                    refresh();
                }
            } else if (report) {
                report(L(picture == Picture::logo ? "Le logo n'a pas pu être copié" : "Le fond n'a pas pu être copié"), result.error);
            }
            // Called after success and failure alike, whether or not the editor still exists, and
            // after the refresh, so a caller sees the new state.
            if (done)
                done();
        });
}

// The window is made first because the editor's dismiss callback captures it. Closing that window
// is thus the common end of saving, cancelling and deleting, and the closed callback is handed to
// the sheet rather than to the editor.
Gtk::Window* ChannelEditor::present(Gtk::Widget& anchor, TVChannel channel, bool isNew, std::function<void(const TVChannel&)> save,
    std::function<void()> onDelete, Options options, std::function<void()> closed)
{
    auto* sheet = newSheetWindow(anchor, L(isNew ? "Nouvelle chaîne" : "Modifier la chaîne"), "vn-channel-editor-sheet");
    auto* editor = Gtk::make_managed<ChannelEditor>(std::move(channel), isNew, std::move(save), std::move(onDelete), [sheet] { sheet->close(); },
        std::move(options));
    presentSheetWindow(*sheet, *Gtk::make_managed<VnSheetChrome>(*editor, false, false), std::move(closed));
    // Focus is moved after the sheet is presented, when the entry is part of a window, so typing
    // starts in the name.
    editor->nameField().grab_focus();
    return sheet;
}

ChannelEditor* ChannelEditor::content(Gtk::Window& sheet)
{
    return sheetContent<ChannelEditor>(sheet);
}

}
