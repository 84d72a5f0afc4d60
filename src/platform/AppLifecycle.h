// The hooks that tie the GTK-free layers to the running application: how to
// quit, and what must run before the process ends (pending debounced saves,
// the disk queue). The application shell fills them in.
#pragma once

#include <functional>
#include <string>

namespace vantrel::AppLifecycle {

// Registers work that must run before the process ends, in registration
// order (a store's pending debounced save, for instance).
void addQuitFlush(std::string name, std::function<void()> flush);
// Registers a quit flush that only writes pending changes: it runs at quit
// and also when every change is written before a quit the person asked for
// (saveEverything), which the person may still call off.
void addSaveFlush(std::string name, std::function<void()> flush);
void removeQuitFlush(const std::string& name);

// Runs every quit flush, then drains the disk queue. Safe to call twice.
void flushForQuit();
// Runs every save flush, tries once more what the disk refused, and drains
// the disk queue; nothing else of the quit runs, and the program goes on.
void saveEverything();

// How the application quits; without one, quitting exits the main loop's
// owner by std::exit after flushing.
void setQuitHandler(std::function<void()> handler);
void requestQuit();

}
