/*
 * Describes, switches and removes installed extensions for other extensions, and tells them when
 * the installed set changes. Functions that name an extension go through target(), which finds the
 * store's record from the page host; extensionInfo() makes the description used in answers and
 * events alike. Both ways of removing meet in uninstallExtension(), which looks the record up
 * afresh when the removal runs. Watching starts when an extension loads: watchStore() keeps a copy
 * of the store's list, and storeChanged() compares that copy with the new list to work out what
 * happened.
 */
#include "extensions/runtime/ManagementHandler.h"

#include "extensions/ExtensionPermissions.h"
#include "extensions/ExtensionResources.h"
#include "extensions/PermissionPrompt.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"

#include <algorithm>

namespace vantrel {

namespace {

using namespace handlerTerms;

// Reads the manifest's JSON as written, with no message lookup. A key that is missing or not a
// string gives an empty string, which the callers take as not given.
std::string rawText(const ExtensionManifest& manifest, const char* key)
{
    const json& value = member(manifest.raw, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Warnings as the access question words them, for what the manifest asks
// when the extension is added (optional access left out); nothing asked,
// no warning.
json warningsOf(const ExtensionManifest& manifest)
{
    RequestedAccess access;
    for (const auto& permission : manifest.permissions) {
        // Host patterns may stand among the permissions; they are left out here because the hosts
        // come from requiredHostPatterns() below. A name listed twice counts once: "tabs", "tabs",
        // "storage" gives two entries.
        if (!isHostPattern(permission) && std::find(access.permissions.begin(), access.permissions.end(), permission) == access.permissions.end())
            access.permissions.push_back(permission);
    }
    access.hostPatterns = manifest.requiredHostPatterns();
    json list = json::array();
    if (access.empty())
        return list;
    for (const auto& line : PermissionPrompt::accessLines(access))
        list.push_back(line);
    return list;
}

}

// A page names an extension by host while the store has its own ids, so each record's id is turned
// into its host and compared. The record is returned as a copy and stays valid when the store's
// list changes.
std::optional<InstalledExtension> ManagementHandler::installedByHost(const std::string& host) const
{
    for (const auto& item : core().extensions().items.get()) {
        if (extensionURLHost(item.id) == host)
            return item;
    }
    return std::nullopt;
}

// Draws on the store's record, the manifest and, for a loaded extension, its grants and messages.
// For one that is not loaded, the manifest is read from its folder at each call; if that fails, an
// empty manifest stands in and the record's fields are still given.
json ManagementHandler::extensionInfo(const InstalledExtension& item) const
{
    Loaded* loaded = core().find(item.id);
    std::optional<ExtensionManifest> manifest;
    if (loaded)
        manifest = loaded->manifest;
    else if (auto read = ExtensionManifest::read(item.folder))
        manifest = std::move(read.value());
    // Declared at this level because `described` may refer to it until the function ends.
    ExtensionManifest empty;
    const ExtensionManifest& described = manifest ? *manifest : empty;
    // Only a loaded extension has its messages at hand; the texts of another are given as its
    // manifest writes them, placeholders included.
    auto localized = [&](const std::string& text) { return loaded ? loaded->messages.localized(text) : text; };

    std::string shortName = localized(rawText(described, "short_name"));
    json icons = json::array();
    for (const auto& [size, path] : described.icons)
        icons.push_back({ { "size", size }, { "url", extensionResourceURL(item.id, path) } });
    json permissions = json::array();
    json hosts = json::array();
    // A loaded extension reports the access it has been granted; for one that is not loaded there
    // are no grants to ask, so the access its manifest requires is given.
    if (loaded) {
        json granted = loaded->grants->all();
        permissions = granted["permissions"];
        hosts = granted["origins"];
    } else {
        for (const auto& permission : described.apiPermissions())
            permissions.push_back(permission);
        for (const auto& pattern : described.requiredHostPatterns())
            hosts.push_back(pattern);
    }
    // The id is the host, so a page can pass it back to target(). rfind with position 0 tests for
    // a prefix: "local-notes" gives "development", "my-local-notes" gives "normal".
    json info = {
        { "id", extensionURLHost(item.id) },
        { "name", item.name },
        { "shortName", shortName.empty() ? item.name : shortName },
        { "description", localized(rawText(described, "description")) },
        { "version", described.version },
        { "enabled", item.enabled },
        { "mayDisable", true },
        { "mayEnable", true },
        { "isApp", false },
        { "type", "extension" },
        { "offlineEnabled", false },
        { "installType", item.id.rfind("local-", 0) == 0 ? "development" : "normal" },
        { "permissions", permissions },
        { "hostPermissions", hosts },
        { "icons", icons },
        { "optionsUrl", described.optionsPage ? extensionResourceURL(item.id, *described.optionsPage) : std::string() },
        { "homepageUrl", rawText(described, "homepage_url") },
    };
    if (!item.enabled)
        info["disabledReason"] = "unknown";
    if (std::string update = rawText(described, "update_url"); !update.empty())
        info["updateUrl"] = update;
    return info;
}

// The slot given to the store holds `this`; left connected, it would run on a destroyed handler at
// the next change of the list.
ManagementHandler::~ManagementHandler()
{
    m_storeWatch.disconnect();
}

// The app functions share one method, and the text at the end of each of their rows is the error
// it answers with.
std::vector<NamespaceHandler::Row> ManagementHandler::functions()
{
    return {
        row("management.getSelf", this, &ManagementHandler::getSelf),
        row("management.uninstallSelf", this, &ManagementHandler::uninstallSelf),
        row("management.launchApp", this, &ManagementHandler::app, "App not found."),
        row("management.createAppShortcut", this, &ManagementHandler::app, "App not found."),
        row("management.setLaunchType", this, &ManagementHandler::app, "App not found."),
        row("management.generateAppForLink", this, &ManagementHandler::app, "Apps are not supported by this browser."),
        row("management.installReplacementWebApp", this, &ManagementHandler::app, "App not found."),
        row("management.getAll", this, &ManagementHandler::getAll),
        row("management.getPermissionWarningsByManifest", this, &ManagementHandler::getPermissionWarningsByManifest),
        row("management.get", this, &ManagementHandler::get),
        row("management.getPermissionWarningsById", this, &ManagementHandler::getPermissionWarningsById),
        row("management.setEnabled", this, &ManagementHandler::setEnabled),
        row("management.uninstall", this, &ManagementHandler::uninstall),
    };
}

// Returns the refusal, or nullopt to let the call through. The set names the exceptions, so a
// function added to functions() but not here needs "management".
std::optional<Error> ManagementHandler::admit(const ExtensionCall& call)
{
    // What an extension learns of itself, and the apps it may not have,
    // need no permission.
    static const std::set<std::string> withoutPermission {
        "management.getSelf",
        "management.uninstallSelf",
        "management.launchApp",
        "management.createAppShortcut",
        "management.setLaunchType",
        "management.generateAppForLink",
        "management.installReplacementWebApp",
    };
    if (!withoutPermission.count(call.api) && !call.extension.grants->hasPermission("management"))
        return failure("The \"management\" permission is required.");
    return std::nullopt;
}

void ManagementHandler::extensionLoaded(Loaded&)
{
    watchStore();
}

// Runs for every extension that loads but connects only while unconnected; a second connection
// would send each event twice. The copy of the list is taken before connecting, so the first
// change has something to be compared with.
void ManagementHandler::watchStore()
{
    if (m_storeWatch.connected())
        return;
    m_knownExtensions = core().extensions().items.get();
    m_storeWatch = core().extensions().items.changed().connect([this] {
        guarded("the extension list's change", [&] { storeChanged(); });
    });
}

// The signal brings no details, so the change is found by comparing two lists. With A and B on
// before, and A off and C on after, the events are onDisabled for A, onInstalled for C and
// onUninstalled for B.
void ManagementHandler::storeChanged()
{
    // The new list goes in as the old one comes out, so the next change is compared with this one.
    auto before = std::exchange(m_knownExtensions, core().extensions().items.get());
    const auto& after = m_knownExtensions;
    auto byID = [](const std::vector<InstalledExtension>& list, const std::string& id) -> const InstalledExtension* {
        auto found = std::find_if(list.begin(), list.end(), [&](const InstalledExtension& item) { return item.id == id; });
        return found == list.end() ? nullptr : &*found;
    };
    // The value is a description, except for onUninstalled, where it is the bare id; the sending
    // loop below reads both forms.
    std::vector<std::pair<std::string, json>> events;
    for (const auto& item : after) {
        const InstalledExtension* old = byID(before, item.id);
        if (!old)
            events.push_back({ "management.onInstalled", extensionInfo(item) });
        else if (old->enabled != item.enabled)
            events.push_back({ item.enabled ? "management.onEnabled" : "management.onDisabled", extensionInfo(item) });
    }
    // A removed extension is given by id alone: its record is only in the old list, and its folder
    // may no longer be there to read.
    for (const auto& item : before) {
        if (!byID(after, item.id))
            events.push_back({ "management.onUninstalled", json(extensionURLHost(item.id)) });
    }
    // A change in something not compared here, such as a name or the order, sends nothing.
    if (events.empty())
        return;
    for (auto* loaded : core().holdersOf("management")) {
        for (const auto& [event, subject] : events) {
            // An extension hears of the others, not of itself.
            std::string subjectID = subject.is_string() ? subject.get<std::string>() : subject.value("id", "");
            if (subjectID != loaded->host)
                core().dispatchToPages(*loaded, event, json::array({ subject }));
        }
    }
}

void ManagementHandler::getSelf(const ExtensionCall& call, Reply reply)
{
    reply(extensionInfo(call.extension.record));
}

void ManagementHandler::uninstallSelf(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    const json& options = call.argument(0);
    if (!options.is_null() && !options.is_object())
        return reply(wrongType(api, "options", "an object"));
    // A value of the wrong type is an error, while an absent field is an empty optional, which
    // counts as false below.
    auto show = booleanField(options, "showConfirmDialog", api);
    if (!show)
        return reply(show.error());
    uninstallExtension(call.extension, call.extension.record, show->value_or(false), std::move(reply));
}

// The functions of apps, which this browser does not have.
void ManagementHandler::app(const ExtensionCall&, Reply reply, const char* error)
{
    reply(failure(error));
}

// Disabled extensions and the caller itself are listed too. Each one that is not loaded costs a
// manifest read from disk.
void ManagementHandler::getAll(const ExtensionCall&, Reply reply)
{
    json list = json::array();
    for (const auto& item : core().extensions().items.get())
        list.push_back(extensionInfo(item));
    reply(list);
}

// Works from the text alone: nothing is installed, and no store record is needed.
void ManagementHandler::getPermissionWarningsByManifest(const ExtensionCall& call, Reply reply)
{
    const json& text = call.argument(0);
    if (!text.is_string())
        return reply(wrongType(call.api, "manifestStr", "a string"));
    auto parsed = ExtensionManifest::parse(text.get<std::string>());
    if (!parsed)
        return reply(failure("Manifest file is invalid"));
    reply(warningsOf(parsed.value()));
}

// Keeps two failures apart: an argument that is not a string is a wrong call, while a string that
// matches no host is an extension not found. The result is a copy of the record.
Expected<InstalledExtension> ManagementHandler::target(const ExtensionCall& call) const
{
    const json& idValue = call.argument(0);
    if (!idValue.is_string())
        return wrongType(call.api, "id", "a string");
    std::string id = idValue.get<std::string>();
    auto item = installedByHost(id);
    if (!item)
        return failure("Failed to find extension with id " + id + ".");
    return *item;
}

void ManagementHandler::get(const ExtensionCall& call, Reply reply)
{
    auto item = target(call);
    if (!item)
        return reply(item.error());
    reply(extensionInfo(*item));
}

void ManagementHandler::getPermissionWarningsById(const ExtensionCall& call, Reply reply)
{
    auto item = target(call);
    if (!item)
        return reply(item.error());
    Loaded* other = core().find(item->id);
    // The manifest in use goes before the one on disk. One that cannot be read is answered like an
    // unknown id.
    auto manifest = other ? Expected<ExtensionManifest>(other->manifest) : ExtensionManifest::read(item->folder);
    if (!manifest)
        return reply(failure("Failed to find extension with id " + call.argument(0).get<std::string>() + "."));
    reply(warningsOf(manifest.value()));
}

void ManagementHandler::setEnabled(const ExtensionCall& call, Reply reply)
{
    auto item = target(call);
    if (!item)
        return reply(item.error());
    const json& enabled = call.argument(1);
    if (!enabled.is_boolean())
        return reply(wrongType(call.api, "enabled", "a boolean"));
    // Both sides are store ids, since target() has already turned the page's host into a record.
    if (item->id == call.extension.record.id)
        return reply(failure("Cannot change the enabled state of the calling extension."));
    // Asking for the state already set leaves the store alone, and still counts as success.
    if (item->enabled != enabled.get<bool>())
        core().extensions().setEnabled(*item, enabled.get<bool>());
    reply(json());
}

void ManagementHandler::uninstall(const ExtensionCall& call, Reply reply)
{
    auto item = target(call);
    if (!item)
        return reply(item.error());
    const json& options = call.argument(1);
    if (!options.is_null() && !options.is_object())
        return reply(wrongType(call.api, "options", "an object"));
    // The field is checked for its type only; its value has no effect, since `true` is passed
    // below.
    auto show = booleanField(options, "showConfirmDialog", call.api);
    if (!show)
        return reply(show.error());
    // Removing another extension is always the person's decision.
    uninstallExtension(call.extension, *item, true, std::move(reply));
}

// Either path may finish after this call returns, when `asker` and `target` may be gone, so the
// lambdas carry copies and the store's address instead of those references.
void ManagementHandler::uninstallExtension(Loaded& asker, const InstalledExtension& target, bool confirm, Reply reply)
{
    std::string targetID = target.id;
    ExtensionStore* store = &core().extensions();
    // Searches the store when it runs: if the extension has been removed meanwhile, nothing
    // happens. It returns straight after remove(), because the list being walked may change under
    // the loop.
    auto remove = [store, targetID] {
        for (const auto& item : store->items.get()) {
            if (item.id == targetID) {
                store->remove(item);
                return;
            }
        }
    };
    if (!confirm) {
        reply(json());
        // Expires with the handler, so a removal still queued by then is dropped.
        std::weak_ptr<char> alive = this->alive();
        // The caller hears its answer before it goes away.
        MainQueue::post([alive, remove] {
            if (!alive.expired())
                guarded("an extension's removal", remove);
        });
        return;
    }
    const auto& confirmUninstall = core().dependencies().confirmUninstall;
    // With no way to ask, the removal is refused rather than done unasked.
    if (!confirmUninstall)
        return reply(failure("Extension removal was not confirmed."));
    // The last value tells whether the extension is asking to remove itself.
    UninstallQuestion question { asker.record.name, target.name, asker.record.id == target.id };
    std::weak_ptr<char> alive = this->alive();
    confirmUninstall(question, [alive, remove, reply](bool accepted) {
        // With the handler gone there is neither an answer nor a removal.
        if (alive.expired())
            return;
        guarded("an extension's removal", [&] {
            if (!accepted)
                return reply(failure("User cancelled uninstall"));
            reply(json());
            remove();
        });
    });
}

}
