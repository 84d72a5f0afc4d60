// The extension runtime as the store and the views see it: it loads and
// unloads installed extensions, runs an extension's action and opens its
// options page. The runtime installs its one engine at start; until one is
// installed no extension is loaded and the views offer nothing that needs
// it. The engine writes its failures and the extensions' icons back into
// the extension store. Main thread only.
#pragma once

#include "storage/Records.h"

#include <functional>
#include <string>

namespace vantrel {

class ExtensionEngine {
public:
    virtual ~ExtensionEngine() = default;

    // Loads an installed extension (nothing when it is loaded already).
    // `done` runs once, on the main thread, when the load has ended, also
    // when it failed.
    virtual void load(const InstalledExtension& extension, std::function<void()> done) = 0;
    // Loads it as load() does, and runs `blocking` once, on the main
    // thread, as soon as its network rules block in every web process:
    // possibly before its lists are compiled, at the latest when the load
    // ends.
    virtual void loadUntilBlocking(const InstalledExtension& extension, std::function<void()> blocking) { load(extension, std::move(blocking)); }
    // Unloads the extension of that id, if it is loaded, and drops its icon.
    virtual void unload(const std::string& id) = 0;
    // Runs the extension's action for the active tab.
    virtual void performAction(const std::string& id) = 0;
    // Opens the extension's options page in a new tab, if it has one.
    virtual void openOptionsPage(const std::string& id) = 0;
    // The person turned "Autoriser les scripts utilisateur" on or off for
    // the extension (the engine reads the choice again).
    virtual void userScriptsSwitched(const std::string&) { }
    // Whether the extension has a side panel for the tab in front, and
    // opens it there.
    virtual bool hasSidePanel(const std::string&) const { return false; }
    virtual void openSidePanel(const std::string&) { }

    // The installed engine, or null.
    static ExtensionEngine* shared();
    // Installs the process's engine (once, at start; kept for the run).
    static void install(ExtensionEngine* engine);
};

}
