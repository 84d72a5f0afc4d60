// What the settings window's display tests share: the toolkit set up once, a
// fresh world of stores over its own preferences file, a window to show a
// view in, and real input: pointer and keyboard events sent through the X
// server (xdotool's XTEST), as a person's would arrive.
#pragma once

#include "TestSupport.h"

#include "browser/BrowserStore.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "settings/SettingsPanes.h"
#include "shell/Shortcuts.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace vantrel::test {

// GTK, gtkmm and the stylesheets, once.
void ensureToolkit();

class SettingsWorld {
public:
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    BrowserStore browser { { folder.path(), settings, now, &defaults } };
    Shortcuts shortcuts { defaults };
    SettingsPanes::Context context { settings, browser, shortcuts };

    // The preferences file's bytes once every pending write is on disk
    // (empty when there is no file).
    std::string preferencesFile();
};

// A plain window showing one widget, closed with the test.
class ShownWidget {
public:
    ShownWidget(Gtk::Widget& widget, int width = 720, int height = 700);
    ~ShownWidget();
    Gtk::Window& window() { return *m_window; }

private:
    Gtk::Window* m_window;
};

// Waits until `widget` is drawn in its window.
[[nodiscard]] bool waitUntilDrawn(Gtk::Widget& widget);

// Every descendant of `root` (itself included) of type W, in tree order.
template<typename W>
std::vector<W*> descendants(Gtk::Widget& root)
{
    std::vector<W*> found;
    if (auto* match = dynamic_cast<W*>(&root))
        found.push_back(match);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        auto more = descendants<W>(*child);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

// The first label under `root` whose text is `text`, or null.
Gtk::Widget* findLabel(Gtk::Widget& root, const std::string& text);

// Whether the accessible label of `widget` is exactly `name`.
bool hasAccessibleName(Gtk::Widget& widget, const std::string& name);

// Real input. Each call raises and focuses the widget's own toplevel (or
// popover) surface first, then lets the main loop take the events in.
namespace input {

// `count` clicks of `button` in a row at the centre of `widget`.
bool click(Gtk::Widget& widget, int button = 1, int count = 1);
// Keys as xdotool names them ("ctrl+comma", "Return", "Right"), sent to
// the window of `widget`.
bool key(Gtk::Widget& widget, const std::string& keys);
// Text typed into the window of `widget`, character by character.
bool type(Gtk::Widget& widget, const std::string& text);
// Gives the keyboard focus to the window of `widget` (the program becomes
// the active application).
bool focusWindow(Gtk::Widget& widget);

}

}
