#include "extensions/ExtensionsInstallation.h"

#include "extensions/ChromeStoreBanner.h"
#include "extensions/ExtensionBar.h"
#include "extensions/ExtensionCommandKeys.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionSidePanel.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionsSettings.h"
#include "extensions/ExtensionsStylesheet.h"
#include "extensions/NetRuleCompiler.h"
#include "extensions/PermissionPrompt.h"
#include "platform/AppLifecycle.h"
#include "platform/Capabilities.h"
#include "settings/SettingsPanes.h"
#include "shell/LaunchHooks.h"
#include "shell/Shortcuts.h"
#include "shell/WindowSlots.h"
#include "web/FirstLoadGate.h"
#include "web/RuleListCompiler.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr const char* firstLoadHolder = "extensions";
// The enabled extensions hold the first loads until they block: a blocker
// whose rules are read afresh (a first start after its install, a changed
// ruleset) blocks once the form of its rules is written, which takes a
// store-size blocker 3 s on a calm machine and several times longer on one
// whose every core is busy. The bound is only a safety net for a reading
// that never ends; until then a tracker would pass.
constexpr double firstLoadBound = 60.0;

// The shared store, with the question its installations put to the person.
ExtensionStore& sharedStore()
{
    auto& store = ExtensionStore::shared();
    static bool prompting = [&store] {
        store.setPermissionPrompt([](const PermissionRequest& request, std::function<void(bool)> answer) {
            installExtensionsStylesheet();
            PermissionPrompt::open(request, std::move(answer));
        });
        return true;
    }();
    (void)prompting;
    return store;
}

}

void installExtensions()
{
    // The runtime is the store's engine from its creation on, and runs the
    // loaded extensions in every ordinary view made from now on.
    if (Capabilities::webExtensions() && !ExtensionEngine::shared()) {
        auto& runtime = ExtensionRuntime::shared();
        ExtensionEngine::install(&runtime);
        if (ExtensionStore::sharedExists())
            ExtensionStore::shared().setEngine(&runtime);
        runtime.installAsAttacher();
    }
    // Quitting does not wait for rules being read, translated or compiled:
    // the next start builds them again (nothing half-made is kept).
    AppLifecycle::addQuitFlush("NetRules.stop", [] {
        NetRuleCompiler::stopShared();
        RuleListCompiler::shared().stopAll();
    });
    SettingsPanes::extensions = [](SettingsPanes::Context& context) -> Gtk::Widget* {
        installExtensionsStylesheet();
        return Gtk::make_managed<ExtensionsSettings>(context, sharedStore());
    };
    WindowSlots::chromeStoreBanner = [](const std::shared_ptr<BrowserTab>& tab) -> Gtk::Widget* {
        if (!tab)
            return nullptr;
        installExtensionsStylesheet();
        return Gtk::make_managed<ChromeStoreBanner>(tab, sharedStore());
    };
    WindowSlots::extensionBar = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* {
        installExtensionsStylesheet();
        return Gtk::make_managed<ExtensionBar>(sharedStore());
    };
    WindowSlots::extensionPanel = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* {
        auto* runtime = dynamic_cast<ExtensionRuntime*>(ExtensionEngine::shared());
        if (!runtime)
            return nullptr;
        installExtensionsStylesheet();
        return Gtk::make_managed<ExtensionSidePanel>(*runtime);
    };
    LaunchHooks::loadExtensionList = [] {
        // The first page loads wait (a bounded time) until the enabled
        // extensions block: with the lists a start takes from WebKit's
        // store or, for rules read afresh, with the form of their rules the
        // web processes decide with while the lists compile (seconds, not
        // the minutes of compiling).
        auto& store = sharedStore();
        const auto items = store.items.get();
        bool enabled = std::any_of(items.begin(), items.end(), [](const InstalledExtension& extension) { return extension.enabled; });
        if (!enabled || !store.extensionsAvailable())
            return;
        FirstLoadGate::hold(firstLoadHolder, firstLoadBound);
    };
    LaunchHooks::loadEnabledExtensions = [] {
        // The extensions' shortcuts join the windows' accelerators.
        if (auto* runtime = dynamic_cast<ExtensionRuntime*>(ExtensionEngine::shared())) {
            if (auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
                static auto* keys = new ExtensionCommandKeys(application, &Shortcuts::shared(), [runtime](const std::string& id, const std::string& command) {
                    runtime->runCommand(id, command);
                });
                (void)keys;
            }
        }
        auto& store = sharedStore();
        if (store.extensionsAvailable())
            store.startEnabled([] { FirstLoadGate::release(firstLoadHolder); });
        else
            FirstLoadGate::release(firstLoadHolder);
    };
}

}
