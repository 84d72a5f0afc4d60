// The one table of what each settings pane shows. The settings window asks
// it for the current pane's body each time that pane is chosen; each part of
// the program installs its pane's factory here once, at start, before the
// window first opens (a pane with no factory would show its header alone).
// The general pane is built in, and
// has three places of its own for cards that come with other parts.
//
//   SettingsPanes::tv = [](SettingsPanes::Context& context) -> Gtk::Widget* {
//       return Gtk::make_managed<TVSettings>(context.settings);
//   };
#pragma once

#include "settings/SettingsPane.h"

#include <functional>

namespace Gtk {
class Widget;
}

namespace vantrel {

class BrowserStore;
class SettingsStore;
class Shortcuts;

namespace SettingsPanes {

// What a pane reads and changes: the shared stores of the running program,
// or fresh ones in tests.
struct Context {
    SettingsStore& settings;
    BrowserStore& browser;
    Shortcuts& shortcuts;
};

// Every factory returns a new managed widget (or null for nothing), built
// anew each time its pane is shown, so the pane's own view state (a search
// text, an open sheet) lasts only while the pane stays chosen.
using Factory = std::function<Gtk::Widget*(Context&)>;

// Replaces the built-in general pane (leave empty to keep it).
inline Factory general;
inline Factory appearance;
inline Factory importer;
inline Factory extensions;
inline Factory shield;
inline Factory passwords;
inline Factory ai;
inline Factory tv;
inline Factory updates;
inline Factory shortcuts;
inline Factory legal;

// The general pane's cards that other parts bring, in the pane's order:
// the simple-mode card (second), the profiles card (third) and the factory
// reset (last). Empty places show nothing.
inline Factory simpleModeCard;
inline Factory profilesCard;
inline Factory factoryResetCard;

// The TV pane's phone-remote card; empty, the pane builds the remote's own
// card.
inline Factory tvRemoteCard;

// The installed factory of `pane` (possibly empty).
inline Factory& factory(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return general;
    case SettingsPane::appearance:
        return appearance;
    case SettingsPane::importer:
        return importer;
    case SettingsPane::extensions:
        return extensions;
    case SettingsPane::shield:
        return shield;
    case SettingsPane::passwords:
        return passwords;
    case SettingsPane::ai:
        return ai;
    case SettingsPane::tv:
        return tv;
    case SettingsPane::updates:
        return updates;
    case SettingsPane::shortcuts:
        return shortcuts;
    case SettingsPane::legal:
        return legal;
    }
    return general;
}

}

}
