// The installed Chrome extensions of the current profile: their list and
// its file "extensions.json", their folders under "Extensions", and what
// the extension views show (the store install under way, the last failure,
// the icons). It installs from a store link or a developer's folder, and
// switches and removes extensions; the engine (when one is installed) loads
// them and writes icons and failures back here. The settings pane, the
// store banner and the extension bar observe it. Main thread only.
#pragma once

#include "browser/Toast.h"
#include "extensions/ChromeWebStore.h"
#include "extensions/ExtensionPermissions.h"
#include "platform/Error.h"
#include "platform/Http.h"
#include "platform/Observable.h"
#include "storage/Records.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class ExtensionEngine;
class SerialQueue;
struct HttpResponse;

// What the user is asked before an extension is added.
struct PermissionRequest {
    std::string id;
    std::string name;
    RequestedAccess access;
};

// Where an extension's network rules stand, as its row in the settings
// pane says it.
struct ExtensionRulesState {
    // The rules being read, the lists ready out of how many, then the
    // rules in effect; empty for an extension without network rules.
    std::string progress;
    // The rules left out, or WebKit's refusal; empty when every rule
    // applies.
    std::string problem;
    bool operator==(const ExtensionRulesState&) const = default;
};

class ExtensionStore {
public:
    // Shows the request and answers once, on the main thread: true adds the
    // extension, false adds nothing.
    using PermissionPrompt = std::function<void(const PermissionRequest& request, std::function<void(bool accepted)> answer)>;

    struct Dependencies {
        // The current profile's data folder ("extensions.json" and
        // "Extensions" lie in it).
        std::string dataFolder;
        ChromeWebStore webStore { ChromeWebStore::standard() };
        // Whether extensions can be installed and run.
        std::function<bool()> extensionsAvailable;
        // Where "Extension ajoutée" goes; none shows nothing.
        std::function<void(const Toast&)> showToast;
        // The user's language, for extension names.
        std::function<std::string()> languageCode;
        // The engine that loads extensions; none loads nothing.
        ExtensionEngine* engine { nullptr };
        // Asks the user to confirm an extension's access; none refuses
        // every installation.
        PermissionPrompt confirm;
        // The longest package download and the largest unpacked extension.
        uint64_t maximumDownloadBytes { 100ull << 20 };
        uint64_t maximumUnpackedBytes { 512ull << 20 };
        // Which addresses the store's redirects may lead to; none admits
        // public servers only (Http::isPublicPeer).
        HttpPeerRule redirectPeerAllowed;
    };

    // The largest "extensions.json" read: a record is an id, a name, a flag
    // and a folder name, well under 4 KiB, and a thousand extensions is far
    // more than anyone installs. A larger file is refused unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(1000) * 4096;

    // The process-wide store of the current profile, created on first use.
    static ExtensionStore& shared();
    // Whether the shared store has been created (the launch creates it).
    static bool sharedExists();

    // Reads the list at once; a damaged file is set aside and the list
    // starts empty.
    explicit ExtensionStore(Dependencies dependencies);
    ~ExtensionStore();

    ExtensionStore(const ExtensionStore&) = delete;
    ExtensionStore& operator=(const ExtensionStore&) = delete;

    // Observed state.
    Observable<std::vector<InstalledExtension>> items;
    // The id of the extension being downloaded from the store.
    Observable<std::optional<std::string>> busy;
    // The last failure or warning to show; views never clear it.
    Observable<std::optional<std::string>> lastError;
    // Each loaded extension's icon, as the encoded image bytes, by id.
    Observable<std::map<std::string, std::string>> icons;
    // Each loaded extension's network rules, by id (written by the engine).
    Observable<std::map<std::string, ExtensionRulesState>> rulesStates;
    // The loaded extensions whose action is switched off in the tab in
    // front (by the extension or its page rules).
    Observable<std::set<std::string>> actionsOff;

    const std::string& extensionsFolder() const { return m_extensionsFolder; }
    // The profile's data folder the list and the extensions lie in.
    const std::string& dataFolder() const { return m_dataFolder; }
    const std::string& filePath() const { return m_filePath; }
    const ChromeWebStore& webStore() const { return m_webStore; }
    bool extensionsAvailable() const;
    // The engine when extensions can run, else null.
    ExtensionEngine* engine() const;
    void setEngine(ExtensionEngine* engine) { m_engine = engine; }
    void setPermissionPrompt(PermissionPrompt prompt) { m_confirm = std::move(prompt); }
    void setToastSink(std::function<void(const Toast&)> sink) { m_showToast = std::move(sink); }

    // Loads every enabled extension, one after the other; `done` runs when
    // the last load has ended.
    void startEnabled(std::function<void()> done = {});
    // Switches the record (equal in all four fields) on or off and saves.
    void setEnabled(const InstalledExtension& extension, bool enabled);
    // Removes every record of the extension's id and deletes its folder when
    // that lies inside "Extensions", and its data under "ExtensionData".
    void remove(const InstalledExtension& extension);

    enum class InstallOutcome {
        installed,
        // The user declined the extension's access.
        declined,
        failed,
    };
    using InstallDone = std::function<void(InstallOutcome)>;
    // Installs the extension whose id the text holds, from the store.
    void installFromLink(const std::string& link, InstallDone done = {});
    // Installs a copy of a developer's unpacked extension folder.
    void installFromFolder(const std::string& folder, InstallDone done = {});

    // Waits until every file task queued so far (unpacking, copying,
    // deleting) has ended; their replies still come on the main loop.
    void drainFileWork();

private:
    struct Staged;
    void save();
    // Fills a new hidden folder inside "Extensions" off the main thread,
    // checks it and reads its name and access; a failure leaves nothing.
    using Fill = std::function<std::optional<Error>(const std::string& partial)>;
    void stage(const std::string& id, Fill fill, std::function<void(Expected<Staged>)> done);
    void receivePackage(const std::string& id, Expected<HttpResponse> response, InstallDone done);
    void finishInstall(Staged staged, std::function<void(std::optional<Error>, InstallOutcome)> done);
    bool placeStaged(const Staged& staged);
    void removeLeftovers();
    void post(std::function<void(ExtensionStore&)> work);

    std::string m_filePath;
    std::string m_extensionsFolder;
    std::string m_dataFolder;
    ChromeWebStore m_webStore;
    std::function<bool()> m_extensionsAvailable;
    std::function<void(const Toast&)> m_showToast;
    std::function<std::string()> m_languageCode;
    ExtensionEngine* m_engine { nullptr };
    PermissionPrompt m_confirm;
    uint64_t m_maximumDownloadBytes;
    uint64_t m_maximumUnpackedBytes;
    HttpPeerRule m_redirectPeerAllowed;
    std::unique_ptr<SerialQueue> m_files;
    // Expires with the store: delayed work and replies check it.
    std::shared_ptr<ExtensionStore*> m_alive;
};

}
