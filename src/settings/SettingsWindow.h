// The settings window: one per application, 860 × 640 points, not
// resizable, titled after its current pane. "Réglages…" (Ctrl+,) opens it or
// brings it forward with the pane it shows; closing it drops it, and the
// next opening starts again on "Général". Its light or dark look follows the
// appearance preference like the browser windows'.
#pragma once

#include "platform/Connections.h"
#include "settings/SettingsPanes.h"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <string>

namespace vantrel {

class SettingsView;

class SettingsWindow : public Gtk::Window {
public:
    explicit SettingsWindow(SettingsPanes::Context context);
    ~SettingsWindow() override;

    SettingsView& view() { return *m_view; }

    // What a screen reader calls the window, whatever pane it shows: the
    // pane's name is heard from its row in the list, once.
    static std::string heardName();

    // The open settings window, or null.
    static SettingsWindow* current();
    // Opens the window (added to `application` when given) or brings the
    // open one forward. Returns it.
    static SettingsWindow& open(SettingsPanes::Context context, const Glib::RefPtr<Gtk::Application>& application);

private:
    void updateTitle();
    void updateScheme();

    SettingsPanes::Context m_context;
    SettingsView* m_view { nullptr };
    Connections m_connections;
};

}
