// The "Fil" capsule that switches thread mode (searches become threads whose
// pages file under them) and says so with a toast. Follows
// SettingsStore.threadMode wherever it is changed.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/button.h>

namespace vantrel {

class BrowserStore;
class SettingsStore;

class FilToggle : public Gtk::Button {
public:
    FilToggle(BrowserStore& store, SettingsStore& settings);
    ~FilToggle() override;

    // Inverts thread mode and posts the toast that names the new state.
    static void toggle(BrowserStore& store, SettingsStore& settings);

private:
    void update();

    SettingsStore& m_settings;
    Connections m_connections;
};

}
