// chrome.management: what an extension may learn of itself (getSelf, with
// no permission) and, with "management", of the other installed
// extensions: their descriptions, switching one on or off, removing one
// (after the person's yes), the warnings of their access, and the store's
// changes as onInstalled, onUninstalled, onEnabled and onDisabled. The
// extensions are those of the extension store; an extension's id is the
// host of its pages, as chrome.runtime.id gives it.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionPermissions.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/PermissionPrompt.h"
#include "extensions/QuestionWindow.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::booleanField;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::wrongType;

// A value of another type reads as empty text, so callers have one case to test for "not given".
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
    // Permissions and host patterns go in separately because accessLines words them from one
    // RequestedAccess.
    RequestedAccess access;
    for (const auto& permission : manifest.permissions) {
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

// The question put when an extension asks to remove itself or another
// extension: "Supprimer « X » ?", with who asks, "Annuler" and "Supprimer".
void ExtensionRuntime::askToUninstall(const UninstallQuestion& question, std::function<void(bool accepted)> answer)
{
    auto* prompt = Gtk::make_managed<QuestionWindow>(QuestionWindow::Wording {
        .windowTitle = L("Supprimer l'extension"),
        .question = formatL("Supprimer « %@ » ?", { question.targetName }),
        .goAhead = L("Supprimer"),
        .tone = QuestionWindow::Tone::destructive,
    }, std::move(answer));
    // When an extension removes itself, asker and target are the same, so the question stands
    // without this line.
    if (!question.self)
        prompt->addLine(formatL("« %@ » souhaite supprimer « %@ ».", { question.askerName, question.targetName }));
    QuestionWindow::placeAndShow(*prompt);
}

// Extensions know each other by host while the store keeps its own ids, so each id is turned into
// its host and compared. The answer is a copy, which stays good when the store's list changes
// afterwards.
std::optional<InstalledExtension> ExtensionRuntime::installedByHost(const std::string& host) const
{
    for (const auto& item : extensions().items.get()) {
        if (extensionURLHost(item.id) == host)
            return item;
    }
    return std::nullopt;
}

// Describes an extension whether it runs or not. A loaded one is told from memory, with its
// messages and its current grants; another from the manifest in its folder, with the access that
// manifest asks for.
json ExtensionRuntime::extensionInfo(const InstalledExtension& item) const
{
    Loaded* loaded = find(item.id);
    std::optional<ExtensionManifest> manifest;
    // A folder whose manifest can't be read leaves `manifest` unset; the extension is then still
    // described, from the store's record and an empty manifest.
    if (loaded)
        manifest = loaded->manifest;
    else if (auto read = ExtensionManifest::read(item.folder))
        manifest = std::move(read.value());
    // A named object, because `described` may refer to it until the function returns.
    ExtensionManifest empty;
    const ExtensionManifest& described = manifest ? *manifest : empty;
    // The messages come with the loaded extension; without them the text is given just as the
    // manifest has it.
    auto localized = [&](const std::string& text) { return loaded ? loaded->messages.localized(text) : text; };

    std::string shortName = localized(rawText(described, "short_name"));
    json icons = json::array();
    for (const auto& [size, path] : described.icons)
        icons.push_back({ { "size", size }, { "url", extensionResourceURL(item.id, path) } });
    json permissions = json::array();
    json hosts = json::array();
    if (loaded) {
        // What the extension holds now, which can differ from what its manifest asks.
        json granted = loaded->grants->all();
        permissions = granted["permissions"];
        hosts = granted["origins"];
    } else {
        for (const auto& permission : described.apiPermissions())
            permissions.push_back(permission);
        for (const auto& pattern : described.requiredHostPatterns())
            hosts.push_back(pattern);
    }
    // The install type looks at the start of the store id alone: "local-abc" is "development",
    // "my-local-abc" is "normal". A missing short name falls back to the name, and missing options
    // or homepage addresses are given as empty text.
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
    // Present only for a disabled extension, and always with this one reason, as nothing here
    // tells who switched it off.
    if (!item.enabled)
        info["disabledReason"] = "unknown";
    // Left out when the manifest has none, unlike homepageUrl, which is then empty.
    if (std::string update = rawText(described, "update_url"); !update.empty())
        info["updateUrl"] = update;
    return info;
}

// May be called repeatedly: a second connection would send each event twice, so an existing one is
// kept.
void ExtensionRuntime::watchStore()
{
    if (m_storeWatch.connected())
        return;
    // The list as it stands is the base of the first comparison. Without it, the first change
    // would report each extension already there as installed.
    m_knownExtensions = extensions().items.get();
    m_storeWatch = extensions().items.changed().connect([this] {
        guarded("the extension list's change", [&] { storeChanged(); });
    });
}

// The store says only that its list changed, so the events are worked out by comparing the old
// list with the new by id. If A and B were on, and now A is off, B is missing and C is new, that
// gives onDisabled for A, onInstalled for C and onUninstalled for B.
void ExtensionRuntime::storeChanged()
{
    // The known list moves forward before any event goes out, so the next change is compared with
    // this one and reports nothing twice.
    auto before = std::exchange(m_knownExtensions, extensions().items.get());
    const auto& after = m_knownExtensions;
    // The pointer leads into the list given, so it is good only while that list is left alone.
    auto byID = [](const std::vector<InstalledExtension>& list, const std::string& id) -> const InstalledExtension* {
        auto found = std::find_if(list.begin(), list.end(), [&](const InstalledExtension& item) { return item.id == id; });
        return found == list.end() ? nullptr : &*found;
    };
    std::vector<std::pair<std::string, json>> events;
    for (const auto& item : after) {
        const InstalledExtension* old = byID(before, item.id);
        // A new extension gets this single event, even if it arrives switched off.
        if (!old)
            events.push_back({ "management.onInstalled", extensionInfo(item) });
        else if (old->enabled != item.enabled)
            events.push_back({ item.enabled ? "management.onEnabled" : "management.onDisabled", extensionInfo(item) });
    }
    for (const auto& item : before) {
        // Its record is gone from the store, so the event carries the bare id where the others
        // carry a whole description.
        if (!byID(after, item.id))
            events.push_back({ "management.onUninstalled", json(extensionURLHost(item.id)) });
    }
    // A change that touches neither membership nor the enabled state, a new name for example, ends
    // here.
    if (events.empty())
        return;
    // Events are sent once both lists have been walked. Their subject is either a bare id or a
    // description with an "id", hence the two ways of reading it below.
    for (auto* loaded : holdersOf("management")) {
        for (const auto& [event, subject] : events) {
            // An extension hears of the others, not of itself.
            std::string subjectID = subject.is_string() ? subject.get<std::string>() : subject.value("id", "");
            if (subjectID != loaded->host)
                dispatchToPages(*loaded, event, json::array({ subject }));
        }
    }
}

// The order of the tests is the access rule: getSelf, uninstallSelf and the calls about apps are
// answered before "management" is required, and everything after that test needs it. A call added
// above the test is open to any extension.
void ExtensionRuntime::callManagement(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (api == "management.getSelf")
        return reply(extensionInfo(loaded.record));
    if (api == "management.uninstallSelf") {
        const json& options = argument(arguments, 0);
        if (!options.is_null() && !options.is_object())
            return reply(wrongType(api, "options", "an object"));
        auto show = booleanField(options, "showConfirmDialog", api);
        if (!show)
            return reply(show.error());
        // Without showConfirmDialog an extension removes itself unasked.
        return uninstallExtension(loaded, loaded.record, show->value_or(false), std::move(reply));
    }
    if (api == "management.launchApp" || api == "management.createAppShortcut" || api == "management.setLaunchType"
        || api == "management.generateAppForLink" || api == "management.installReplacementWebApp")
        return reply(failure(api == "management.generateAppForLink" ? "Apps are not supported by this browser." : "App not found."));
    if (!loaded.grants->hasPermission("management"))
        return reply(failure("The \"management\" permission is required."));

    if (api == "management.getAll") {
        json list = json::array();
        for (const auto& item : extensions().items.get())
            list.push_back(extensionInfo(item));
        return reply(list);
    }
    // Works on the text passed in, so nothing needs to be installed. Text that doesn't parse gets
    // a fixed message, not the parser's own error.
    if (api == "management.getPermissionWarningsByManifest") {
        const json& text = argument(arguments, 0);
        if (!text.is_string())
            return reply(wrongType(api, "manifestStr", "a string"));
        auto parsed = ExtensionManifest::parse(text.get<std::string>());
        if (!parsed)
            return reply(failure("Manifest file is invalid"));
        return reply(warningsOf(parsed.value()));
    }

    // The calls from here on name an extension by their first argument, so it is resolved once for
    // them all. A call with an unknown name passes these checks too before it is refused at the
    // end.
    const json& idValue = argument(arguments, 0);
    if (!idValue.is_string())
        return reply(wrongType(api, "id", "a string"));
    std::string id = idValue.get<std::string>();
    // A copy, so it can still be used after setEnabled has changed the store's list.
    auto item = installedByHost(id);
    if (!item)
        return reply(failure("Failed to find extension with id " + id + "."));

    if (api == "management.get")
        return reply(extensionInfo(*item));
    if (api == "management.getPermissionWarningsById") {
        Loaded* other = find(item->id);
        // The loaded manifest spares a read from disk. It is wrapped so that both branches have
        // the same type and share the failure test below.
        auto manifest = other ? Expected<ExtensionManifest>(other->manifest) : ExtensionManifest::read(item->folder);
        if (!manifest)
            return reply(failure("Failed to find extension with id " + id + "."));
        return reply(warningsOf(manifest.value()));
    }
    if (api == "management.setEnabled") {
        const json& enabled = argument(arguments, 1);
        if (!enabled.is_boolean())
            return reply(wrongType(api, "enabled", "a boolean"));
        // Refused in both directions, even when the state asked for is the present one.
        if (item->id == loaded.record.id)
            return reply(failure("Cannot change the enabled state of the calling extension."));
        // When the state already fits, the call succeeds without touching the store.
        if (item->enabled != enabled.get<bool>())
            extensions().setEnabled(*item, enabled.get<bool>());
        return reply(json());
    }
    if (api == "management.uninstall") {
        const json& options = argument(arguments, 1);
        if (!options.is_null() && !options.is_object())
            return reply(wrongType(api, "options", "an object"));
        // The field's type is still checked, though its value changes nothing: the question is put
        // either way.
        auto show = booleanField(options, "showConfirmDialog", api);
        if (!show)
            return reply(show.error());
        // Removing another extension is always the person's decision.
        return uninstallExtension(loaded, *item, true, std::move(reply));
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

// Two paths to the same removal: unasked, on a later turn of the main queue, or after the person's
// answer through confirmUninstall. In both the reply goes out before the extension does.
void ExtensionRuntime::uninstallExtension(Loaded& asker, const InstalledExtension& target, bool confirm, Reply reply)
{
    // The id is copied because the removal runs later, when `target` may be gone. The extension is
    // then looked up afresh, and one already removed is passed over.
    std::string targetID = target.id;
    auto remove = [this, targetID] {
        for (const auto& item : extensions().items.get()) {
            if (item.id == targetID) {
                extensions().remove(item);
                // The loop must stop here: the list it walks has just been changed by the removal.
                return;
            }
        }
    };
    if (!confirm) {
        reply(json());
        // `remove` holds a plain pointer to the runtime, so it may run only after this has shown
        // that the runtime still exists.
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        // The caller hears its answer before it goes away.
        MainQueue::post([alive, remove] {
            if (alive.lock())
                guarded("an extension's removal", remove);
        });
        return;
    }
    // With nobody to put the question, the removal fails; it never goes ahead unconfirmed.
    if (!m_dependencies.confirmUninstall)
        return reply(failure("Extension removal was not confirmed."));
    UninstallQuestion question { asker.record.name, target.name, asker.record.id == target.id };
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    // The person may answer much later. If the runtime has gone by then, nothing is removed and no
    // reply is sent.
    m_dependencies.confirmUninstall(question, [alive, remove, reply](bool accepted) {
        if (!alive.lock())
            return;
        guarded("an extension's removal", [&] {
            if (!accepted)
                return reply(failure("User cancelled uninstall"));
            // Said first, since an extension removing itself takes its own page along.
            reply(json());
            remove();
        });
    });
}

}
