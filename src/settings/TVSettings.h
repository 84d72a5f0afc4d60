// The "Vantrel Cinéma" pane of the settings window: a live preview of the
// TV home, then the cards for the TV backdrop, the external screen and the
// game controllers (with "Lancer"), the phone remote and the channels.
// Settings are written at once through the settings store; channels through
// the channel store, whose editor sheets work on a copy until saved.
#pragma once

#include "settings/ChannelEditor.h"
#include "settings/ChannelGrid.h"
#include "settings/ChannelList.h"
#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class SettingsCard;
class TVStore;

class TVSettings : public Gtk::Box {
public:
    struct Options {
        // The channel store (the shared TVStore when null) and, when given,
        // the list the grid and the sheets act on instead of it.
        TVStore* store = nullptr;
        ChannelList* channels = nullptr;
        // What "Lancer" does (the TV mode on this window's monitor when empty).
        std::function<void()> launch {};
        // Where the picked photo is copied (the profile's "Media" folder when
        // empty), and the clock naming the copy.
        std::string mediaFolder {};
        std::function<int64_t()> seconds {};
    };

    explicit TVSettings(SettingsPanes::Context& context);
    TVSettings(SettingsPanes::Context& context, Options options);
    ~TVSettings() override;

    // The background choices, in menu order.
    static const std::vector<std::pair<std::string, std::string>>& backgroundChoices();

    // Opens the picture chooser for the TV photo.
    void choosePhoto();
    // Copies a picked photo into "Media" as "tv-fond-<seconds>.<ext>" (off
    // the main thread) and stores its path once the copy succeeded; a
    // failure keeps the stored path and says so. `done` runs after either.
    void importPhoto(const std::string& path, std::function<void()> done = {});

    // The sheets: editing a copy of a channel, or a new one.
    void editChannel(const TVChannel& channel);
    void addChannel();
    // The open sheet, or null.
    Gtk::Window* sheet() const { return m_sheet; }
    // Appends a channel saved by the new-channel sheet.
    void appendChannel(const TVChannel& channel);

    // Controls, for tests.
    Gtk::Widget& preview() { return *m_preview; }
    Gtk::Label& channelCountLabel() { return *m_count; }
    Gtk::Box& previewRow() { return *m_previewRow; }
    Gtk::DropDown& backgroundMenu() { return *m_background; }
    Gtk::Widget& photoRow() { return *m_photoRow; }
    Gtk::Label& photoRowTitle() { return *m_photoTitle; }
    Gtk::Button& choosePhotoButton() { return *m_choosePhoto; }
    Gtk::DropDown& policyMenu() { return *m_policy; }
    Gtk::Switch& voiceSwitch() { return *m_voice; }
    Gtk::Button& launchButton() { return *m_launch; }
    ChannelGrid& grid() { return *m_grid; }
    std::vector<SettingsCard*>& cards() { return m_cards; }
    Gtk::Widget& remoteCard() { return *m_remote; }

private:
    Gtk::Widget* makePreview();
    SettingsCard* makeBackgroundCard();
    SettingsCard* makeScreenCard();
    Gtk::Widget* makeRemoteCard();
    SettingsCard* makeChannelsCard();
    Gtk::Widget* makeTile(const TVChannel& channel, double width, bool focused);
    void updatePreview();
    void updatePhotoRow();
    void launch();
    void presentEditor(const TVChannel& channel, bool isNew);

    SettingsPanes::Context& m_context;
    Options m_options;
    TVStore& m_store;
    std::unique_ptr<TVStoreChannels> m_ownChannels;
    ChannelList& m_channels;
    std::vector<SettingsCard*> m_cards;
    Gtk::Widget* m_preview = nullptr;
    Gtk::Label* m_count = nullptr;
    Gtk::Box* m_previewRow = nullptr;
    Gtk::DropDown* m_background = nullptr;
    Gtk::Widget* m_photoRow = nullptr;
    Gtk::Label* m_photoTitle = nullptr;
    Gtk::Button* m_choosePhoto = nullptr;
    Gtk::DropDown* m_policy = nullptr;
    Gtk::Switch* m_voice = nullptr;
    Gtk::Button* m_launch = nullptr;
    Gtk::Widget* m_remote = nullptr;
    ChannelGrid* m_grid = nullptr;
    Gtk::Window* m_sheet = nullptr;
    Glib::RefPtr<Gtk::FileChooserNative> m_chooser;
    sigc::connection m_channelsConnection;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Installs the pane into the settings window. Called once at start.
void installTVSettings();

}
