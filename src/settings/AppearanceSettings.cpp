/*
 * Builds the appearance pane as a column of cards under a live preview and ties each control to a
 * setting. Most controls write through a Binding, and the settings' changed() signals then run the
 * update methods, which refresh what depends on several values: the restart banner, the preset
 * chips, the swatches, the glass colour line and the start page rows. Clicks therefore never
 * restyle a widget directly. Wallpaper files take a longer path, from chooser to background copy
 * to setting. installAppearanceSettings plugs the pane and the icon functions into the program's
 * hooks and has to run before the stored language can change.
 */
#include "settings/AppearanceSettings.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/GlassPreset.h"
#include "design/HorizonWallpaper.h"
#include "design/PressableStyle.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "platform/Date.h"
#include "platform/Localize.h"
#include "platform/SpeechInput.h"
#include "settings/AppIcon.h"
#include "settings/AppIconPicker.h"
#include "settings/AppearancePreview.h"
#include "settings/AppearanceRules.h"
#include "settings/Row.h"
#include "settings/SettingsBindings.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSwitch.h"
#include "shell/LaunchHooks.h"
#include "shell/RootView.h"
#include "storage/AppHelpers.h"
#include "storage/DataFolders.h"
#include "storage/MediaCopy.h"
#include "storage/SettingsStore.h"

#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include <cmath>

namespace vantrel {

namespace {

// A small face drawn by a function, at a fixed size.
class DrawnFace : public Gtk::Widget {
public:
    using Draw = std::function<void(GtkSnapshot*, double width, double height)>;
    // The face cannot be a click target, so presses reach the button it sits in. Its size request
    // fixes the geometry the drawing functions count on, and the centred alignment keeps a larger
    // parent from stretching it.
    DrawnFace(int width, int height, Draw draw)
        : m_draw(std::move(draw))
    {
        set_size_request(width, height);
        set_halign(Gtk::Align::CENTER);
        set_valign(Gtk::Align::CENTER);
        set_can_target(false);
    }
    void redraw() { queue_draw(); }

protected:
    // The function runs anew at each drawing, so a face that reads a setting inside it shows the
    // current value, provided that someone queues a redraw when the setting changes.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override { m_draw(snapshot->gobj(), get_width(), get_height()); }

private:
    Draw m_draw;
};

void setSelected(Gtk::Widget& widget, bool selected)
{
    if (selected)
        widget.add_css_class("vn-selected");
    else
        widget.remove_css_class("vn-selected");
}

Gtk::Label* secondaryText(const std::string& text, double size)
{
    // The text is a French key looked up here, so callers pass it untranslated.
    auto* label = Gtk::make_managed<Gtk::Label>(L(text));
    label->set_wrap(true);
    label->set_xalign(0);
    label->add_css_class("vn-secondary");
    applyFont(*label, uiFontName(FontWeight::regular), size);
    return label;
}

Gtk::Scale* sizedSlider(Binding<double> value, double minimum, double maximum, double step, int width)
{
    auto* slider = makeSlider(std::move(value), minimum, maximum, step);
    // Only the width is fixed; -1 leaves the height to the slider's natural size.
    slider->set_size_request(width, -1);
    return slider;
}

// Names a colour button for screen readers, together with the button inside
// it that takes the focus and the clicks.
void nameColorButton(Gtk::ColorButton& control, const std::string& name)
{
    setAccessibleName(control, name);
    // Only direct children are looked at, and any that is itself a button gets the same name.
    for (auto* child = control.get_first_child(); child; child = child->get_next_sibling()) {
        if (dynamic_cast<Gtk::Button*>(child))
            setAccessibleName(*child, name);
    }
    control.set_title(name);
}

// A list of options written in place (the labels are looked up when shown).
template<typename T>
std::vector<Choice<T>> choices(std::initializer_list<Choice<T>> list)
{
    return std::vector<Choice<T>>(list);
}

}

AppearanceSettings::AppearanceSettings(SettingsPanes::Context& context)
    : AppearanceSettings(context, Options {})
{
}

// Empty or unset options fall back to the program's own values at the point where each is used,
// which is why the other constructor can pass a default Options.
AppearanceSettings::AppearanceSettings(SettingsPanes::Context& context, Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_context(context)
    , m_options(std::move(options))
{
    add_css_class("vn-appearance-settings");
    set_hexpand(true);

    m_preview = Gtk::make_managed<AppearancePreview>(context.settings);
    append(*m_preview);
    // The cards are created in the order of this list, which is also their order on screen. Each
    // maker connects its own signals and fills its own widgets, so a handler that serves two cards
    // must cope with the later one not being there yet.
    for (auto* card : { makeThemeCard(), makeGlassCard(), makeLayoutCard(), makeMinimalCard(), makeIconCard(), makeHomeCard(), makePlayerCard(),
             makeGlassColorsCard(), makeStartPageCard() }) {
        m_cards.push_back(card);
        append(*card);
    }
}

AppearanceSettings::~AppearanceSettings()
{
    *m_alive = false;
}

bool AppearanceSettings::languageNeedsRestart() const
{
    // An empty running language means the one captured at launch. For the system languages, unset
    // and empty differ: a list that is set but empty is passed on as it is and counts as French
    // when the choice is "system".
    std::string running = m_options.runningLanguage.empty() ? AppearanceRules::runningLanguage() : m_options.runningLanguage;
    auto system = m_options.systemLanguages ? *m_options.systemLanguages : AppearanceRules::systemLanguages();
    return AppearanceRules::languageNeedsRestart(running, m_context.settings.language.get(), system);
}

SettingsCard* AppearanceSettings::makeThemeCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Thème et langue", "circle.lefthalf.filled");
    m_theme = makeSegmented(Binding<std::string>(settings.appearanceMode),
        choices<std::string>({ { "Auto", "auto" }, { "Clair", "light" }, { "Sombre", "dark" } }));
    card->add(*Gtk::make_managed<Row>("Thème", "Auto suit le réglage du système. Les pages web suivent aussi.", *m_theme));
    m_language = makeDropDown(Binding<std::string>(settings.language),
        choices<std::string>({ { "Langue du système", "system" }, { "Français", "fr" }, { "English", "en" } }));
    card->add(*Gtk::make_managed<Row>("Langue", "Français ou anglais, pour toute l'interface de Vantrel.", *m_language));

    auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    banner->add_css_class("vn-restart-banner");
    auto* icon = Gtk::make_managed<SymbolImage>("arrow.clockwise.circle.fill", 14);
    icon->add_css_class("vn-blue");
    banner->append(*icon);
    m_bannerLabel = Gtk::make_managed<Gtk::Label>();
    m_bannerLabel->set_wrap(true);
    m_bannerLabel->set_xalign(0);
    m_bannerLabel->set_hexpand(true);
    applyFont(*m_bannerLabel, uiFontName(FontWeight::regular), 11.5);
    banner->append(*m_bannerLabel);
    m_restart = Gtk::make_managed<Gtk::Button>(L("Redémarrer"));
    m_restart->add_css_class("suggested-action");
    m_restart->set_valign(Gtk::Align::CENTER);
    // The option replaces the real relaunch when it is given, so the button can be pressed without
    // ending the program.
    m_restart->signal_clicked().connect([this] {
        if (m_options.relaunch)
            m_options.relaunch();
        else
            relaunchApp();
    });
    banner->append(*m_restart);
    m_banner = Gtk::make_managed<Gtk::Revealer>();
    m_banner->set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    m_banner->set_transition_duration(350);
    m_banner->set_child(*banner);
    card->add(*m_banner);

    // The pane is a sigc::trackable, so connections made with mem_fun are dropped when it is
    // destroyed, although the settings live on. The session setting is followed as well because it
    // decides whether the text promises to keep the tabs.
    settings.language.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateBanner));
    settings.restoreSession.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateBanner));
    // The signals report only later changes; this call gives the banner its first text and state.
    updateBanner();
    return card;
}

void AppearanceSettings::updateBanner()
{
    m_bannerLabel->set_text(L(AppearanceRules::restartBannerText(m_context.settings.restoreSession.get())));
    // Choosing the running language again makes this false, so the banner goes away without a
    // restart.
    bool needed = languageNeedsRestart();
    m_banner->set_reveal_child(needed);
    // An invisible widget is given no room in its parent, so a banner that is not needed leaves no
    // empty line in the card.
    m_banner->set_visible(needed);
}

SettingsCard* AppearanceSettings::makeGlassCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Verre & transparence", "drop.halffull");

    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_valign(Gtk::Align::CENTER);
    auto* solid = Gtk::make_managed<SymbolImage>("square.fill", 10);
    solid->add_css_class("vn-secondary");
    line->append(*solid);
    m_transparency = sizedSlider(Binding<double>(settings.transparency), 0, 1, 0, 180);
    line->append(*m_transparency);
    auto* dashed = Gtk::make_managed<SymbolImage>("square.dashed", 10);
    dashed->add_css_class("vn-secondary");
    line->append(*dashed);
    card->add(*Gtk::make_managed<Row>("Transparence",
        "Glissez vers la droite : le bureau transparaît de plus en plus, jusqu'à un verre presque invisible.", *line));
    // The row was handed the whole line with its two symbols as its control, so the slider inside
    // is named separately.
    setAccessibleName(*m_transparency, L("Transparence"));
    card->add(*Gtk::make_managed<Row>("Flou du verre", "Désactivé : un verre parfaitement clair, sans flou.", *settingsSwitch(settings.glassBlur)));
    card->add(*Gtk::make_managed<Row>("Opacité du fond de la page de départ",
        *sizedSlider(Binding<double>(settings.wallpaperOpacity), 0, 1, 0, 180)));
    card->add(*Gtk::make_managed<Row>("Ombre sous les pages", *settingsSwitch(settings.pageShadow)));

    auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    chips->set_halign(Gtk::Align::CENTER);
    for (const auto& preset : AppearanceRules::transparencyPresets()) {
        auto* chip = Gtk::make_managed<Gtk::Button>(L(preset.name));
        chip->add_css_class("vn-preset-chip");
        chip->set_size_request(-1, 26);
        PressableStyle::apply(*chip);
        // The preset is copied into the handler. The two settings are written one after the other
        // and each has updatePresetChips connected, so the selection is right once the second is
        // stored: going from "Invisible" to "Cristal", 0.8 without blur matches no preset, and 0.8
        // with blur does.
        chip->signal_clicked().connect([&settings, preset] {
            settings.transparency.set(preset.transparency);
            settings.glassBlur.set(preset.blur);
        });
        chips->append(*chip);
        // Keyed by the untranslated name, the same string that selectedTransparencyPreset returns.
        // A translated key would never match in English.
        m_presetChips[preset.name] = chip;
    }
    card->add(*chips);
    settings.transparency.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updatePresetChips));
    settings.glassBlur.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updatePresetChips));
    updatePresetChips();
    return card;
}

void AppearanceSettings::updatePresetChips()
{
    auto selected = AppearanceRules::selectedTransparencyPreset(m_context.settings.transparency.get(), m_context.settings.glassBlur.get());
    // Between presets `selected` is empty and every chip loses its mark.
    for (auto& [name, chip] : m_presetChips)
        setSelected(*chip, selected && *selected == name);
}

SettingsCard* AppearanceSettings::makeLayoutCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Mise en page", "rectangle.3.group");
    // The limits here hold for the slider only: it offers widths from 250 to 380 in steps of 2.
    m_sidebarWidth = sizedSlider(Binding<double>(settings.sidebarWidth), 250, 380, 2, 180);
    card->add(*Gtk::make_managed<Row>("Largeur de la barre latérale", *m_sidebarWidth));
    card->add(*Gtk::make_managed<Row>("Côté de la barre", "Les volets Bibliothèque et Narvés s'ouvrent de l'autre côté.",
        *makeSegmented(Binding<bool>(settings.sidebarOnRight), choices<bool>({ { "À gauche", false }, { "À droite", true } }))));
    m_pageRadius = sizedSlider(Binding<double>(settings.pageRadius), 0, 22, 1, 180);
    card->add(*Gtk::make_managed<Row>("Arrondi des pages", *m_pageRadius));
    m_pageGap = sizedSlider(Binding<double>(settings.pageGap), 0, 16, 1, 180);
    card->add(*Gtk::make_managed<Row>("Espace autour des pages", *m_pageGap));
    card->add(*Gtk::make_managed<Row>("Couleur d'accent", *makeAccentLine()));
    return card;
}

Gtk::Widget* AppearanceSettings::makeAccentLine()
{
    auto& settings = m_context.settings;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
    line->set_valign(Gtk::Align::CENTER);
    for (const auto& value : AppearanceRules::accentSwatches()) {
        auto* swatch = Gtk::make_managed<Gtk::Button>();
        swatch->add_css_class("flat");
        swatch->add_css_class("vn-accent-swatch");
        // The value is copied because the face outlives the loop, while the settings are taken by
        // reference and read at drawing time. In the 22 × 22 face the disc is 18 wide, which
        // leaves a border of 2 for the selection ring.
        auto* face = Gtk::make_managed<DrawnFace>(22, 22, [value, &settings](GtkSnapshot* snapshot, double width, double height) {
            auto circle = drawing::rect(2, 2, width - 4, height - 4);
            auto rounded = drawing::roundedRect(circle, circle.size.width / 2);
            // The conic gradient fills a rectangle, so the round clip is what makes it a disc.
            gtk_snapshot_push_rounded_clip(snapshot, &rounded);
            if (value == "system") {
                graphene_point_t centre { float(width / 2), float(height / 2) };
                GskColorStop stops[6];
                // The first and last colours are the same, so the wheel closes without a visible
                // seam. The six stops sit at 0, 0.2, 0.4, 0.6, 0.8 and 1.
                const char* colors[6] = { "#FF3B30", "#FFCC00", "#34C759", "#007AFF", "#AF52DE", "#FF3B30" };
                for (int index = 0; index < 6; ++index) {
                    auto color = Color::fromHex(colors[index]);
                    stops[index] = { float(index / 5.0), { float(color.r), float(color.g), float(color.b), 1 } };
                }
                gtk_snapshot_append_conic_gradient(snapshot, &circle, &centre, 0, stops, 6);
            } else {
                drawing::fillRounded(snapshot, circle, circle.size.width / 2, Color::fromHex(value));
            }
            // The clip ends before the ring is drawn; the ring lies outside the disc and would be
            // cut away otherwise.
            gtk_snapshot_pop(snapshot);
            if (settings.accent.get() == value)
                drawing::strokeInside(snapshot, drawing::rect(0, 0, width, height), width / 2, 1.5, Color { 0.1, 0.1, 0.1, 0.8 });
        });
        swatch->set_child(*face);
        setTooltip(*swatch, L(AppearanceRules::accentSwatchHelp(value)));
        setAccessibleName(*swatch, L(AppearanceRules::accentSwatchHelp(value)));
        PressableStyle::apply(*swatch);
        swatch->signal_clicked().connect([&settings, value] { settings.accent.set(value); });
        line->append(*swatch);
        m_accentSwatches[value] = swatch;
    }
    // The getter goes through accentButtonHex because the stored value may be the word "system",
    // which is no colour. A picked colour is stored as its hex, and when it equals none of the
    // table's values no swatch stays selected.
    auto* picker = makeColorButton(Binding<std::string>(
        [&settings] { return AppearanceRules::accentButtonHex(settings.accent.get()); },
        [&settings](std::string hex) { settings.accent.set(hex); }, settings.accent.changed()));
    setTooltip(*picker, L("Votre couleur"));
    nameColorButton(*picker, L("Votre couleur"));
    line->append(*picker);
    settings.accent.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateAccentSwatches));
    updateAccentSwatches();
    return line;
}

void AppearanceSettings::updateAccentSwatches()
{
    for (auto& [value, swatch] : m_accentSwatches) {
        // The class alone is not enough: the ring is painted by the face, which reads the accent
        // only when drawn, so each face is also asked to redraw. This clears the ring of the old
        // swatch as well as adding the new one.
        setSelected(*swatch, m_context.settings.accent.get() == value);
        if (auto* face = swatch->get_child())
            face->queue_draw();
    }
}

SettingsCard* AppearanceSettings::makeMinimalCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Minimaliste", "circle.dashed");
    card->add(*secondaryText("Masquez tout ce dont vous ne vous servez pas. Tout reste accessible au clavier et dans les menus.", 11.5));
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::CENTER);
    m_minimal = Gtk::make_managed<Gtk::Button>(L("Mode épuré"));
    VnPrimaryButtonStyle::apply(*m_minimal, true);
    // Both buttons only write the settings, and through the same table that builds the rows below,
    // so the buttons and the switches always cover the same flags.
    m_minimal->signal_clicked().connect([&settings] { AppearanceRules::setChromeVisibility(settings, false); });
    buttons->append(*m_minimal);
    m_showAll = Gtk::make_managed<Gtk::Button>(L("Tout réafficher"));
    VnQuietButtonStyle::apply(*m_showAll);
    m_showAll->signal_clicked().connect([&settings] { AppearanceRules::setChromeVisibility(settings, true); });
    buttons->append(*m_showAll);
    card->add(*buttons);
    for (const auto& flag : AppearanceRules::chromeFlags()) {
        // `flag.property` is a pointer to a member, and `.*` binds less tightly than the dot: the
        // expression picks, in this store, the setting that the flag names.
        auto* row = Gtk::make_managed<Row>(flag.title, AppearanceRules::chromeFlagDetail(flag), *settingsSwitch(settings.*flag.property));
        card->add(*row);
        // Only a flag that names a command has a detail that can change while the pane is open.
        // The connection is tied to the row by track_obj, so it ends with the row, and the handler
        // copies the flag for itself.
        if (!flag.detailAction.empty() && row->detailLabel()) {
            // The shortcut named under the row follows the user's edits.
            ShortcutLabels::changed().connect(sigc::track_obj(
                [row, flag] { row->detailLabel()->set_text(AppearanceRules::chromeFlagDetail(flag).value_or("")); }, *row));
        }
    }
    return card;
}

SettingsCard* AppearanceSettings::makeIconCard()
{
    auto* card = Gtk::make_managed<SettingsCard>("Icône de Vantrel", "app.badge");
    // No function is passed, so a click runs applyAppIcon: windows first, then the desktop entry
    // in the background.
    m_iconPicker = Gtk::make_managed<AppIconPicker>(m_context.settings);
    card->add(*m_iconPicker);
    card->add(*secondaryText("Les fenêtres changent tout de suite ; le bureau suit au prochain lancement.", 11));
    return card;
}

SettingsCard* AppearanceSettings::makeHomeCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Page d'accueil", "house");
    card->add(*Gtk::make_managed<Row>("Barre de recherche", *settingsSwitch(settings.homeSearch)));
    auto* greeting = Gtk::make_managed<Row>("Salutation", std::string(" "), *settingsSwitch(settings.homeGreeting));
    m_greetingDetail = greeting->detailLabel();
    auto updateGreeting = [this] { m_greetingDetail->set_text(AppearanceRules::greetingDetail(m_context.settings.userName.get())); };
    // A lambda, unlike mem_fun, does not show sigc which object it uses. track_obj names the pane,
    // so the handler is dropped with it and never reaches a destroyed label.
    settings.userName.changed().connect(sigc::track_obj(updateGreeting, *this));
    updateGreeting();
    card->add(*greeting);
    card->add(*Gtk::make_managed<Row>("Grande horloge", *settingsSwitch(settings.homeClock)));
    card->add(*Gtk::make_managed<Row>("Favoris sous la recherche", *settingsSwitch(settings.homeFavorites)));
    card->add(*Gtk::make_managed<Row>("Logo au milieu", *settingsSwitch(settings.homeZidore)));
    return card;
}

SettingsCard* AppearanceSettings::makePlayerCard()
{
    // The system-glass row needs a glass this desktop does not offer; the
    // card holds only the mini player.
    auto* card = Gtk::make_managed<SettingsCard>("Verre & lecteur", "drop.fill");
    card->add(*Gtk::make_managed<Row>("Mini-lecteur", "Quand une musique ou une vidéo joue, elle s'affiche en bas à gauche avec ses commandes.",
        *settingsSwitch(m_context.settings.miniPlayer)));
    return card;
}

SettingsCard* AppearanceSettings::makeGlassColorsCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Verre", "drop.fill");
    card->add(*Gtk::make_managed<Row>("Couleur",
        *makeSegmented(Binding<GlassMode>(settings.glassMode),
            choices<GlassMode>({ { "Couleurs Vantrel", GlassMode::preset }, { "Mon dégradé", GlassMode::custom }, { "Suit le jour", GlassMode::dayCycle } }))));
    // Created empty and placed between the two rows now; updateGlassColorLine fills it according
    // to the mode, so it must exist before that method is first called.
    m_glassColorLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    m_glassColorLine->set_halign(Gtk::Align::CENTER);
    card->add(*m_glassColorLine);
    card->add(*Gtk::make_managed<Row>("Matière",
        *makeSegmented(Binding<GlassStyle>(settings.glassStyle),
            choices<GlassStyle>({ { "Verre clair", GlassStyle::clear }, { "Verre", GlassStyle::standard }, { "Verre dépoli", GlassStyle::frosted } }))));
    // The slider stops at 0.6; the preview adds 0.1 to this setting, so it shows at most 0.7 for
    // values set here.
    card->add(*Gtk::make_managed<Row>("Teinte", *sizedSlider(Binding<double>(settings.glassTint), 0, 0.6, 0, 220)));
    card->add(*Gtk::make_managed<Row>("Grain", *sizedSlider(Binding<double>(settings.glassGrain), 0, 0.15, 0, 220)));
    settings.glassMode.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateGlassColorLine));
    settings.glassPreset.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateGlassColorLine));
    // The swatches' ring takes the accent colour when they are built, so a new accent means
    // building them again.
    settings.accent.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateGlassColorLine));
    // The chosen horizon's border uses the accent too. Its buttons belong to a card made later;
    // until then m_mountainButtons is empty and the method does nothing.
    settings.accent.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateMountainSelection));
    updateGlassColorLine();
    return card;
}

void AppearanceSettings::updateGlassColorLine()
{
    auto& settings = m_context.settings;
    // The line is rebuilt from nothing each time, so what is added below never has to be matched
    // with what an earlier mode left. No pointer to these children is kept in a member.
    while (auto* child = m_glassColorLine->get_first_child())
        m_glassColorLine->remove(*child);
    switch (settings.glassMode.get()) {
    case GlassMode::preset:
        for (const auto& preset : GlassPreset::all()) {
            auto* swatch = Gtk::make_managed<Gtk::Button>();
            swatch->add_css_class("flat");
            swatch->add_css_class("vn-glass-swatch");
            // Fixed for the life of this swatch, which is enough because a change of preset, mode
            // or accent rebuilds the line.
            bool selected = settings.glassPreset.get() == preset.id;
            setSelected(*swatch, selected);
            auto start = Color::fromHex(preset.start);
            auto end = Color::fromHex(preset.end);
            auto ring = RootView::tint(settings.accent.get());
            swatch->set_child(*Gtk::make_managed<DrawnFace>(32, 32, [start, end, selected, ring](GtkSnapshot* snapshot, double width, double height) {
                // The disc is 28 wide in a face of 32. The ring runs along the outer edge and is
                // 2.5 thick, so it covers the border of 2 and touches the disc.
                auto circle = drawing::rect(2, 2, width - 4, height - 4);
                drawing::fillRoundedGradient(snapshot, circle, circle.size.width / 2,
                    LinearGradient::evenlySpaced({ start, end }, UnitPoint::topLeading(), UnitPoint::bottomTrailing()));
                if (selected)
                    drawing::strokeInside(snapshot, drawing::rect(0, 0, width, height), width / 2, 2.5, ring);
            }));
            setTooltip(*swatch, L(preset.name));
            setAccessibleName(*swatch, L(preset.name));
            std::string id = preset.id;
            swatch->signal_clicked().connect([&settings, id] { settings.glassPreset.set(id); });
            m_glassColorLine->append(*swatch);
        }
        break;
    case GlassMode::custom:
        // The pairs hold pointers so that each button is bound to the store's own setting. This
        // method is not connected to customStart or customEnd, so picking a colour does not
        // replace the button in use.
        for (auto [title, preference] : { std::pair { "Début", &settings.customStart }, std::pair { "Fin", &settings.customEnd } }) {
            auto* well = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* button = makeColorButton(Binding<std::string>(*preference));
            nameColorButton(*button, L(title));
            well->append(*button);
            well->append(*Gtk::make_managed<Gtk::Label>(L(title)));
            m_glassColorLine->append(*well);
        }
        break;
    // The colours follow the clock here, so there is nothing to choose and the line stays empty.
    case GlassMode::dayCycle:
        break;
    }
    // An empty line is hidden, so it takes no room between the mode and the material.
    m_glassColorLine->set_visible(m_glassColorLine->get_first_child() != nullptr);
}

SettingsCard* AppearanceSettings::makeStartPageCard()
{
    auto& settings = m_context.settings;
    auto* card = Gtk::make_managed<SettingsCard>("Page de départ", "rectangle.on.rectangle");
    m_background = makeSegmented(Binding<BackgroundKind>(settings.backgroundKind),
        choices<BackgroundKind>({ { "Horizon", BackgroundKind::mountain }, { "Verre", BackgroundKind::none }, { "Blanc", BackgroundKind::white },
            { "Ma photo / GIF", BackgroundKind::image }, { "Ma vidéo", BackgroundKind::video } }));
    card->add(*Gtk::make_managed<Row>("Fond", *m_background));
    m_mountains = makeMountainLine();
    card->add(*m_mountains);

    m_choose = Gtk::make_managed<Gtk::Button>(L("Choisir…"));
    // The kind is read at the moment of the click, so one button serves both photos and videos.
    m_choose->signal_clicked().connect([this] { chooseWallpaperFile(m_context.settings.backgroundKind.get() == BackgroundKind::video); });
    // The title starts empty and is kept in m_fileTitle; updateStartPageRows puts the file's name
    // there.
    auto* row = Gtk::make_managed<Row>("", *m_choose);
    m_fileTitle = &row->titleLabel();
    m_fileRow = row;
    card->add(*row);

    // The two paths are followed as well as the kind, because a copy may end long after the choice
    // and the row's title must then show the new file.
    for (auto* signal : { &settings.backgroundKind.changed(), &settings.customImagePath.changed(), &settings.customVideoPath.changed() })
        signal->connect(sigc::mem_fun(*this, &AppearanceSettings::updateStartPageRows));
    settings.mountain.changed().connect(sigc::mem_fun(*this, &AppearanceSettings::updateMountainSelection));
    updateStartPageRows();
    updateMountainSelection();
    return card;
}

Gtk::Widget* AppearanceSettings::makeMountainLine()
{
    auto& settings = m_context.settings;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    line->set_halign(Gtk::Align::CENTER);
    for (const auto& choice : AppearanceRules::mountainChoices()) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("flat");
        button->add_css_class("vn-mountain-choice");
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        // The "auto" choice has no picture of its own: its thumbnail shows the three others side
        // by side. Any other choice is drawn from the single picture that bears its id.
        std::vector<std::string> slices = choice.id == "auto" ? std::vector<std::string> { "jour", "coucher", "nuit" } : std::vector { choice.id };
        std::string id = choice.id;
        auto* thumb = Gtk::make_managed<DrawnFace>(112, 70, [slices, id, &settings](GtkSnapshot* snapshot, double width, double height) {
            auto bounds = drawing::rect(0, 0, width, height);
            auto rounded = drawing::roundedRect(bounds, 10);
            gtk_snapshot_push_rounded_clip(snapshot, &rounded);
            std::vector<Glib::RefPtr<Gdk::Texture>> pictures;
            for (const auto& slice : slices) {
                // A picture that cannot be had is skipped, so the row below may hold fewer slices
                // than were asked for, or none.
                if (auto picture = horizonWallpaperImage(slice, true))
                    pictures.push_back(picture);
            }
            // The width follows the number of slices asked for, not the number found, so a missing
            // one does not widen the others. At 112 wide each slice takes about 37.3; if only two
            // are found, x starts at about 18.7 and the pair is centred.
            double sliceWidth = slices.size() > 1 ? width / 3 : width;
            double x = (width - sliceWidth * pictures.size()) / 2;
            for (const auto& picture : pictures) {
                auto slot = drawing::rect(x, 0, sliceWidth, height);
                // The larger of the two ratios fills the slot and lets the picture overflow. A 400
                // × 200 picture in a 112 × 70 slot gets max(0.28, 0.35), is drawn 140 × 70 and
                // loses 14 on the left and on the right.
                double scale = std::max(sliceWidth / picture->get_width(), height / picture->get_height());
                double drawnWidth = picture->get_width() * scale;
                double drawnHeight = picture->get_height() * scale;
                auto area = drawing::rect(x + (sliceWidth - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight);
                // Without this clip the overflow of one slice would cover its neighbours. The
                // outer rounded clip only protects the edge of the thumbnail.
                gtk_snapshot_push_clip(snapshot, &slot);
                gtk_snapshot_append_texture(snapshot, picture->gobj(), &area);
                gtk_snapshot_pop(snapshot);
                x += sliceWidth;
            }
            gtk_snapshot_pop(snapshot);
            bool selected = settings.mountain.get() == id;
            // Drawn after the pictures so that they do not cover it. Mountain and accent are read
            // at each drawing, hence the redraws in updateMountainSelection.
            drawing::strokeInside(snapshot, bounds, 10, selected ? 2.5 : 0.7, selected ? RootView::tint(settings.accent.get()) : Color { 0.5, 0.5, 0.5, 0.25 });
        });
        // The thumbnail has to be the first child: updateMountainSelection finds it by that place.
        stack->append(*thumb);
        auto* name = Gtk::make_managed<Gtk::Label>(L(choice.name));
        applyFont(*name, uiFontName(FontWeight::regular), 11);
        stack->append(*name);
        button->set_child(*stack);
        setAccessibleName(*button, L(choice.name));
        PressableStyle::apply(*button);
        button->signal_clicked().connect([&settings, id] { settings.mountain.set(id); });
        line->append(*button);
        m_mountainButtons[choice.id] = button;
    }
    return line;
}

void AppearanceSettings::updateMountainSelection()
{
    for (auto& [id, button] : m_mountainButtons) {
        setSelected(*button, m_context.settings.mountain.get() == id);
        button->queue_draw();
        // A redraw of the button does not promise one of the face inside it, so the thumbnail is
        // asked directly for its border to change.
        if (auto* stack = button->get_child())
            if (auto* thumb = stack->get_first_child())
                thumb->queue_draw();
    }
}

void AppearanceSettings::updateStartPageRows()
{
    auto& settings = m_context.settings;
    auto kind = settings.backgroundKind.get();
    // The horizon choices and the file row are never shown together, and for the plain glass and
    // white backdrops both are hidden.
    m_mountains->set_visible(kind == BackgroundKind::mountain);
    bool file = kind == BackgroundKind::image || kind == BackgroundKind::video;
    m_fileRow->set_visible(file);
    if (file) {
        // Photo and video keep separate paths, so switching between the two kinds brings back the
        // name of each one's own file.
        std::string name = AppearanceRules::fileNameOf(kind == BackgroundKind::video ? settings.customVideoPath.get() : settings.customImagePath.get());
        // Only the placeholder is looked up for translation; a file name is shown as it is.
        m_fileTitle->set_text(name.empty() ? L("Aucun fichier choisi") : name);
    }
}

void AppearanceSettings::chooseWallpaperFile(bool video)
{
    // The cast gives null while the pane is not inside a window, and the chooser is then created
    // without a parent.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    std::string title = L(video ? "Choisir une vidéo" : "Choisir une photo");
    auto chooser = window ? Gtk::FileChooserNative::create(title, *window, Gtk::FileChooser::Action::OPEN, L("Choisir"), L("Annuler"))
                          : Gtk::FileChooserNative::create(title, Gtk::FileChooser::Action::OPEN, L("Choisir"), L("Annuler"));
    auto filter = Gtk::FileFilter::create();
    filter->set_name(L(video ? "Vidéos" : "Images"));
    filter->add_mime_type(video ? "video/*" : "image/*");
    chooser->add_filter(filter);
    chooser->set_modal(false);
    // The pane keeps the chooser (the handler must not, or the two would
    // keep each other alive); a newer click or the pane's end closes it.
    auto* raw = chooser.get();
    // The weak pointer expires when the pane's m_alive is destroyed, so it is tested before
    // anything reached through `this`. Cancelling or closing the chooser gives another response
    // code and changes nothing.
    chooser->signal_response().connect([this, raw, video, alive = std::weak_ptr<bool>(m_alive)](int response) {
        if (alive.expired() || response != GTK_RESPONSE_ACCEPT)
            return;
        auto file = raw->get_file();
        // A file that has no local path, such as one on a remote mount, gives an empty path here,
        // and the copy needs a path to read from.
        if (!file || file->get_path().empty())
            return;
        importWallpaperFile(file->get_path(), video);
    });
    m_chooser = chooser;
    chooser->show();
}

void AppearanceSettings::importWallpaperFile(const std::string& path, bool video, std::function<void()> done)
{
    // The stores outlive the pane; the pane itself may be gone when the copy
    // of a large video ends.
    auto& settings = m_context.settings;
    auto& browser = m_context.browser;
    // The handler captures the two stores and the kind but not the pane. `video` is the kind at
    // the time of the request, so a change of backdrop during the copy cannot send the path to the
    // wrong setting.
    auto finish = [&settings, &browser, video, done = std::move(done)](MediaCopyResult result) {
        // The setting is written only after a successful copy and takes the copy's path, not the
        // path the user picked. After a failure the earlier wallpaper stays and a toast gives the
        // reason.
        if (result.succeeded()) {
            (video ? settings.customVideoPath : settings.customImagePath).set(*result.path);
        } else {
            browser.showToast(Toast {
                .icon = "exclamationmark.triangle.fill",
                .title = L(video ? "La vidéo n'a pas pu être copiée" : "La photo n'a pas pu être copiée"),
                .subtitle = result.error,
                .tint = "orange",
            });
        }
        // Runs after a success and after a failure alike, once the setting or the toast has been
        // dealt with.
        if (done)
            done();
    };
    // The options are read here, before the copy starts, because the pane may no longer exist when
    // it ends. The time is rounded down to whole seconds and handed to the copy with the
    // "wallpaper" prefix.
    std::string folder = m_options.mediaFolder.empty() ? mediaFolder() : m_options.mediaFolder;
    int64_t seconds = m_options.seconds ? m_options.seconds() : static_cast<int64_t>(std::floor(secondsSince1970(now())));
    MediaCopy::copyInBackground(path, folder, "wallpaper", seconds, std::move(finish));
}

void installAppearanceSettings()
{
    // The language the interface starts in is read now, before any choice
    // in the pane changes the stored one.
    AppearanceRules::runningLanguage();
    // The hook answers with the captured language, so the interface keeps one language for the
    // whole run even after another has been stored.
    interfaceLanguage = [] { return AppearanceRules::runningLanguage(); };
    SettingsPanes::appearance = [](SettingsPanes::Context& context) -> Gtk::Widget* { return Gtk::make_managed<AppearanceSettings>(context); };
    // The stored id is read when the hook is called, not now, so the windows get the choice
    // current at that moment.
    LaunchHooks::applyAppIcon = [] { applyAppIcon(SettingsStore::shared().appIcon.get()); };
    LaunchHooks::setInstalledIcon = [] {
        // During a factory reset the shipped icon is put back on the desktop entry; writing the
        // chosen one here would undo that.
        if (LaunchHooks::factoryResetRunning)
            return;
        // The waiting form is used so that the program does not end with the write still in the
        // queue. As it also waits for earlier writes, the stored choice is the last one to land.
        AppIconWriter::writeInstalledIconNow(checkedAppIconID(SettingsStore::shared().appIcon.get()));
    };
    LaunchHooks::removeInstalledIcon = [] { AppIconWriter::restoreShippedIcon(); };
}

}
