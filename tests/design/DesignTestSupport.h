// Shared pieces of the design tests: a settings store over fresh defaults in a
// temporary folder, and a window that puts a widget on screen under Xvfb.
#pragma once

#include "TestSupport.h"
#include "display/WidgetSearch.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

namespace vantrel::test {

// A settings store that starts from the defaults of every key.
struct FreshSettings {
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
};

// A window showing `content`; waits until it is mapped and drawn once.
class ShownWindow {
public:
    explicit ShownWindow(Gtk::Widget& content, int width = 480, int height = 320);
    ~ShownWindow();

    Gtk::Window& window() { return *m_window; }

private:
    std::unique_ptr<Gtk::Window> m_window;
};

// What a finished click on a button does (GTK's own activation waits for a
// press animation and a realised button).
void click(Gtk::Widget& button);

void forEachWidget(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& visit);

// Whether the accessible label property of `widget` is exactly `name`.
bool hasAccessibleName(Gtk::Widget& widget, const std::string& name);
bool hasAnyAccessibleLabel(Gtk::Widget& widget);

// A date in the local time zone.
Date localDate(int year, int month, int day, int hour, int minute, int second = 0);

}
