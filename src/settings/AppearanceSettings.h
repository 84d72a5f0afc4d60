// The "Apparence" pane of the settings window: a live preview, then the
// cards for theme and language, glass and transparency, layout, the
// minimalist chrome, the program's icon, the new-tab page, the mini player,
// the glass colours and the start-page backdrop. Every control is bound to
// one preference of the settings store, so each change shows at once in
// every window; only the language waits for a relaunch, which the pane
// offers in a banner.
#pragma once

#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scale.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantrel {

class AppearancePreview;
class AppIconPicker;
class SettingsCard;
struct MediaCopyResult;

class AppearanceSettings : public Gtk::Box {
public:
    struct Options {
        // The language the interface runs in, and the system's languages;
        // the running program's own when empty.
        std::string runningLanguage {};
        std::optional<std::vector<std::string>> systemLanguages {};
        // What "Redémarrer" does (relaunchApp when empty).
        std::function<void()> relaunch {};
        // Where picked pictures and videos are copied (the profile's
        // "Media" folder when empty), and the clock naming the copies.
        std::string mediaFolder {};
        std::function<int64_t()> seconds {};
    };

    explicit AppearanceSettings(SettingsPanes::Context& context);
    AppearanceSettings(SettingsPanes::Context& context, Options options);
    ~AppearanceSettings() override;

    bool languageNeedsRestart() const;

    // Opens the file chooser for a picture (false) or a video (true).
    void chooseWallpaperFile(bool video);
    // What happens once a file is chosen: it is copied into "Media" off the
    // main thread, and only a successful copy is stored; a failure keeps
    // the stored path and says so in a toast. `done` runs after either.
    void importWallpaperFile(const std::string& path, bool video, std::function<void()> done = {});

    // Controls, for tests.
    AppearancePreview& preview() { return *m_preview; }
    Gtk::Box& themePicker() { return *m_theme; }
    Gtk::DropDown& languagePicker() { return *m_language; }
    Gtk::Revealer& restartBanner() { return *m_banner; }
    Gtk::Label& restartBannerLabel() { return *m_bannerLabel; }
    Gtk::Button& restartButton() { return *m_restart; }
    Gtk::Scale& transparencySlider() { return *m_transparency; }
    Gtk::Scale& sidebarWidthSlider() { return *m_sidebarWidth; }
    Gtk::Scale& pageRadiusSlider() { return *m_pageRadius; }
    Gtk::Scale& pageGapSlider() { return *m_pageGap; }
    Gtk::Button& presetChip(const std::string& name) { return *m_presetChips.at(name); }
    Gtk::Button& accentSwatch(const std::string& value) { return *m_accentSwatches.at(value); }
    Gtk::Button& minimalButton() { return *m_minimal; }
    Gtk::Button& showAllButton() { return *m_showAll; }
    AppIconPicker& iconPicker() { return *m_iconPicker; }
    Gtk::Label& greetingDetailLabel() { return *m_greetingDetail; }
    Gtk::Box& backgroundPicker() { return *m_background; }
    Gtk::Widget& mountainLine() { return *m_mountains; }
    Gtk::Button& mountainButton(const std::string& id) { return *m_mountainButtons.at(id); }
    Gtk::Widget& fileRow() { return *m_fileRow; }
    Gtk::Label& fileRowTitle() { return *m_fileTitle; }
    Gtk::Button& chooseButton() { return *m_choose; }
    Gtk::Widget& glassColorLine() { return *m_glassColorLine; }
    std::vector<SettingsCard*>& cards() { return m_cards; }

private:
    SettingsCard* makeThemeCard();
    SettingsCard* makeGlassCard();
    SettingsCard* makeLayoutCard();
    SettingsCard* makeMinimalCard();
    SettingsCard* makeIconCard();
    SettingsCard* makeHomeCard();
    SettingsCard* makePlayerCard();
    SettingsCard* makeGlassColorsCard();
    SettingsCard* makeStartPageCard();
    Gtk::Widget* makeAccentLine();
    Gtk::Widget* makeMountainLine();

    void updateBanner();
    void updatePresetChips();
    void updateAccentSwatches();
    void updateGlassColorLine();
    void updateStartPageRows();
    void updateMountainSelection();

    SettingsPanes::Context& m_context;
    Options m_options;
    std::vector<SettingsCard*> m_cards;
    AppearancePreview* m_preview = nullptr;
    Gtk::Box* m_theme = nullptr;
    Gtk::DropDown* m_language = nullptr;
    Gtk::Revealer* m_banner = nullptr;
    Gtk::Label* m_bannerLabel = nullptr;
    Gtk::Button* m_restart = nullptr;
    Gtk::Scale* m_transparency = nullptr;
    Gtk::Scale* m_sidebarWidth = nullptr;
    Gtk::Scale* m_pageRadius = nullptr;
    Gtk::Scale* m_pageGap = nullptr;
    std::map<std::string, Gtk::Button*> m_presetChips;
    std::map<std::string, Gtk::Button*> m_accentSwatches;
    Gtk::Button* m_minimal = nullptr;
    Gtk::Button* m_showAll = nullptr;
    AppIconPicker* m_iconPicker = nullptr;
    Gtk::Label* m_greetingDetail = nullptr;
    Gtk::Box* m_glassColorLine = nullptr;
    Gtk::Box* m_background = nullptr;
    Gtk::Widget* m_mountains = nullptr;
    std::map<std::string, Gtk::Button*> m_mountainButtons;
    Gtk::Widget* m_fileRow = nullptr;
    Gtk::Label* m_fileTitle = nullptr;
    Gtk::Button* m_choose = nullptr;
    Glib::RefPtr<Gtk::FileChooserNative> m_chooser;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Installs the pane into the settings window and the icon's launch and quit
// steps. Called once at start.
void installAppearanceSettings();

}
