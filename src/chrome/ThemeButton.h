// The top bar's colour workshop button: "paintpalette", lit while its
// popover is open; the popover holds a fresh workshop each time it opens.
#pragma once

#include "design/ChromeIconButton.h"
#include "sidebar/AttachedPopover.h"

namespace vantrel {

class BrowserStore;
class SettingsStore;
class ThemeEditor;

class ThemeButton : public ChromeIconButton {
public:
    ThemeButton(BrowserStore& store, SettingsStore& settings);

    bool isOpen() const { return m_open; }
    Gtk::Popover& popover() { return *m_popover; }
    // The workshop in the open popover; null while closed.
    ThemeEditor* editor() const { return m_editor; }

private:
    void toggle();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    AttachedPopover<> m_popover;
    ThemeEditor* m_editor { nullptr };
    bool m_open { false };
};

}
