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
void removeQuitFlush(const std::string& name);

// Runs every quit flush, then drains the disk queue. Safe to call twice.
void flushForQuit();

// How the application quits; without one, quitting exits the main loop's
// owner by std::exit after flushing.
void setQuitHandler(std::function<void()> handler);
void requestQuit();

}
