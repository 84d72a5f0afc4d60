// The "Raccourcis" pane: every shortcut action in its group with its
// combination on a key cap. Clicking a cap records: the next key press
// anywhere in the program becomes the action's combination (taken from
// the action that held it, which is then told in a notice for 4 s); Escape
// gives up; Delete or BackSpace alone removes the shortcut; a key without
// Ctrl, Alt or Super beeps and waits for another. While it records, no menu
// accelerator runs; however the recording ends (a key, a second click, the
// pane left, the window hidden or closed), they come back. Below, the
// shortcuts the extensions declare, each under its extension's name, as
// their manifests set them (not changed here); one the browser already
// uses stays the browser's, and the pane says so.
#pragma once

#include "settings/ShortcutKeys.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Button;
class Label;
class Revealer;
}

namespace vantrel {

class KeyCapButton;
class KeyMonitor;
class Shortcuts;

class ShortcutsSettings : public Gtk::Box {
public:
    explicit ShortcutsSettings(Shortcuts& shortcuts);
    ~ShortcutsSettings() override;

    const std::optional<std::string>& recording() const { return m_recording; }
    const std::optional<std::string>& notice() const { return m_notice; }

    // Starts recording `id`, or stops when it is the one recording.
    void toggleRecording(const std::string& id);
    void stopRecording();
    // A key press while recording; returns whether it was taken.
    bool handleKeyDown(const RecordedKey& key);

    KeyCapButton& capOf(const std::string& id) { return *m_rows.at(id).cap; }
    Gtk::Button& resetOf(const std::string& id) { return *m_rows.at(id).reset; }
    Gtk::Button& resetAllButton() { return *m_resetAll; }
    Gtk::Label& noticeLabel() { return *m_noticeLabel; }
    Gtk::Revealer& noticeRevealer() { return *m_noticeRevealer; }
    // The extensions' shortcuts: a card per extension, under its name.
    Gtk::Box& extensionSection() { return *m_extensionSection; }
    // Whether a key monitor is installed now.
    bool isMonitoring() const { return m_monitor != nullptr; }

    // The system's beep, replaceable (tests count the beeps).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    // How long a conflict notice stays, in seconds.
    void setNoticeLifetime(double seconds) { m_noticeLifetime = seconds; }
    static constexpr double noticeLifetime = 4.0;

private:
    struct RowWidgets {
        Gtk::Button* reset { nullptr };
        KeyCapButton* cap { nullptr };
    };

    void refreshRows();
    void rebuildExtensionSection();
    void showNotice(std::optional<std::string> text);

    Shortcuts& m_shortcuts;
    std::optional<std::string> m_recording;
    std::unique_ptr<KeyMonitor> m_monitor;
    std::optional<std::string> m_notice;
    std::function<void()> m_beep;
    double m_noticeLifetime { noticeLifetime };
    std::map<std::string, RowWidgets> m_rows;
    Gtk::Button* m_resetAll { nullptr };
    Gtk::Box* m_extensionSection { nullptr };
    Gtk::Revealer* m_noticeRevealer { nullptr };
    Gtk::Label* m_noticeLabel { nullptr };
    // Lets a notice's clearing that outlives the pane know.
    std::shared_ptr<ShortcutsSettings*> m_self;
    Connections m_connections;
};

}
