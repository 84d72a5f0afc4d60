// The sheet that edits one channel of the TV wall, or creates one: a live
// preview of its tile over the TV backdrop, the name, the address, the
// colours (ten ready pairs or a custom colour), the channel's own logo and
// backdrop pictures, and Supprimer / Annuler / Enregistrer (or Ajouter).
// The editor works on a copy: nothing changes outside it until the person
// confirms, when the finished copy goes to `save`. Pictures are copied into
// the profile's "Media" folder as they are picked, and the copy refers to
// one only once its copy has succeeded.
#pragma once

#include "storage/MediaCopy.h"
#include "storage/Records.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Window;
}

namespace vantrel {

class SettingsStore;

class ChannelEditor : public Gtk::Box {
public:
    enum class Picture { logo, backdrop };

    struct Options {
        // The TV backdrop behind the preview tile.
        std::function<Gtk::Widget*()> backdrop {};
        // The preview tile of a channel (focused, 260 points wide).
        std::function<Gtk::Widget*(const TVChannel&)> tile {};
        // Where picked pictures go (the profile's "Media" folder when empty).
        std::string mediaFolder {};
        // Tells the person a picture could not be copied (title, reason).
        std::function<void(const std::string&, const std::string&)> reportFailure {};
    };

    ChannelEditor(TVChannel channel, bool isNew, std::function<void(const TVChannel&)> save, std::function<void()> onDelete,
        std::function<void()> dismiss, Options options);
    ~ChannelEditor() override;

    // Shows the editor in a modal sheet over the window of `anchor`;
    // `closed` runs once the sheet is gone, whichever way it closed.
    static Gtk::Window* present(Gtk::Widget& anchor, TVChannel channel, bool isNew, std::function<void(const TVChannel&)> save,
        std::function<void()> onDelete, Options options, std::function<void()> closed = {});
    // The editor shown in a sheet made by present, or null.
    static ChannelEditor* content(Gtk::Window& sheet);

    // The working copy and the address as typed.
    const TVChannel& channel() const { return m_channel; }
    std::string addressText() const { return m_address->get_text(); }
    bool isNew() const { return m_isNew; }

    // The buttons' actions.
    void confirm();
    void cancel();
    void remove();
    void chooseSwatch(size_t index);
    void chooseCustomColor(const std::string& hex);
    void resetPictures();
    // Opens the picture chooser for the logo or the backdrop.
    void choosePicture(Picture picture);
    // Copies a picked file into "Media" (off the main thread); on success
    // the copy refers to it, on failure nothing changes and the person is
    // told. `done` runs after either.
    void importPicture(const std::string& path, Picture picture, std::function<void()> done = {});

    // Controls, for tests.
    Gtk::Entry& nameField() { return *m_name; }
    Gtk::Entry& addressField() { return *m_address; }
    Gtk::Button& confirmButton() { return *m_confirm; }
    Gtk::Button& cancelButton() { return *m_cancel; }
    // Null for a new channel.
    Gtk::Button* deleteButton() { return m_delete; }
    Gtk::Button& swatchButton(size_t index) { return *m_swatches.at(index); }
    Gtk::ColorButton& colorButton() { return *m_color; }
    Gtk::Button& logoButton() { return *m_logo; }
    Gtk::Button& backdropButton() { return *m_backdropButton; }
    Gtk::Button& resetButton() { return *m_reset; }
    Gtk::Label& logoLabel() { return *m_logoLabel; }
    Gtk::Label& backdropLabel() { return *m_backdropLabel; }
    // The name the preview tile shows now.
    std::string previewName() const;
    Gtk::Widget& previewTile() { return *m_previewTile; }

    static constexpr int width = 460;
    static constexpr int previewHeight = 210;

private:
    Gtk::Widget* makePreview();
    Gtk::Widget* makeForm();
    Gtk::Widget* makeButtonBar();
    Gtk::Widget* makeField(const std::string& title, Gtk::Entry& entry);
    Gtk::Button* makePictureButton(const std::string& symbol, Gtk::Label** label, Picture picture);
    void refresh();
    void refreshPreview();

    TVChannel m_channel;
    bool m_isNew;
    std::function<void(const TVChannel&)> m_save;
    std::function<void()> m_onDelete;
    std::function<void()> m_dismiss;
    Options m_options;
    bool m_closing = false;

    Gtk::Overlay* m_preview = nullptr;
    Gtk::Widget* m_previewTile = nullptr;
    Gtk::Entry* m_name = nullptr;
    Gtk::Entry* m_address = nullptr;
    std::array<Gtk::Button*, 10> m_swatches {};
    Gtk::ColorButton* m_color = nullptr;
    Gtk::Button* m_logo = nullptr;
    Gtk::Label* m_logoLabel = nullptr;
    Gtk::Button* m_backdropButton = nullptr;
    Gtk::Label* m_backdropLabel = nullptr;
    Gtk::Button* m_reset = nullptr;
    Gtk::Button* m_delete = nullptr;
    Gtk::Button* m_cancel = nullptr;
    Gtk::Button* m_confirm = nullptr;
    Glib::RefPtr<Gtk::FileChooserNative> m_chooser;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
