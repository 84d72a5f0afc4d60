#include "extensions/ExtensionStore.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionEngine.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ManifestName.h"
#include "platform/Capabilities.h"
#include "platform/FileSystem.h"
#include "platform/PathContainment.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <dirent.h>

#include <algorithm>

namespace vantrel {

namespace {

ExtensionStore*& sharedStore()
{
    static ExtensionStore* store = nullptr;
    return store;
}

// Hidden folders the installer leaves while it works: a package being
// unpacked, or the previous copy of an extension being replaced.
bool isWorkFolderName(const std::string& name)
{
    return !name.empty() && name.front() == '.' && (name.find(".partial-") != std::string::npos || name.find(".old-") != std::string::npos);
}

}

ExtensionStore& ExtensionStore::shared()
{
    if (!sharedStore()) {
        sharedStore() = new ExtensionStore({
            .dataFolder = dataRoot(),
            .webStore = ChromeWebStore::standard(),
            .extensionsAvailable = Capabilities::webExtensions,
            .showToast = [](const Toast& toast) { BrowserStore::shared().showToast(toast); },
            .languageCode = currentLanguageCode,
            .engine = ExtensionEngine::shared(),
            .confirm = {},
            .redirectPeerAllowed = {},
        });
    }
    return *sharedStore();
}

bool ExtensionStore::sharedExists()
{
    return sharedStore() != nullptr;
}

ExtensionStore::ExtensionStore(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, extensionsFileName))
    , m_extensionsFolder(joinPath(dependencies.dataFolder, "Extensions"))
    , m_dataFolder(dependencies.dataFolder)
    , m_webStore(std::move(dependencies.webStore))
    , m_extensionsAvailable(std::move(dependencies.extensionsAvailable))
    , m_showToast(std::move(dependencies.showToast))
    , m_languageCode(std::move(dependencies.languageCode))
    , m_engine(dependencies.engine)
    , m_confirm(std::move(dependencies.confirm))
    , m_maximumDownloadBytes(dependencies.maximumDownloadBytes)
    , m_maximumUnpackedBytes(dependencies.maximumUnpackedBytes)
    , m_redirectPeerAllowed(std::move(dependencies.redirectPeerAllowed))
    , m_files(std::make_unique<SerialQueue>("studio.quilm.extensions"))
    , m_alive(std::make_shared<ExtensionStore*>(this))
{
    if (auto stored = loadJSONFrom(m_filePath, decodeExtensions, maximumFileBytes))
        items.setSilently(std::move(*stored));
    removeLeftovers();
}

ExtensionStore::~ExtensionStore()
{
    m_alive.reset();
    // Waits for the file work under way; its replies find the store gone.
    m_files.reset();
}

bool ExtensionStore::extensionsAvailable() const
{
    return m_extensionsAvailable ? m_extensionsAvailable() : true;
}

ExtensionEngine* ExtensionStore::engine() const
{
    return extensionsAvailable() ? m_engine : nullptr;
}

void ExtensionStore::save()
{
    saveJSONTo(items.get(), m_filePath);
}

void ExtensionStore::post(std::function<void(ExtensionStore&)> work)
{
    MainQueue::post([alive = std::weak_ptr<ExtensionStore*>(m_alive), work = std::move(work)] {
        if (auto store = alive.lock())
            work(**store);
    });
}

void ExtensionStore::drainFileWork()
{
    m_files->drain();
}

void ExtensionStore::removeLeftovers()
{
    // An installation cut short by the end of a run leaves its hidden work
    // folder; nothing else in "Extensions" is touched.
    m_files->submit([folder = m_extensionsFolder] {
        DIR* directory = opendir(folder.c_str());
        if (!directory)
            return;
        std::vector<std::string> leftovers;
        while (dirent* entry = readdir(directory)) {
            if (isWorkFolderName(entry->d_name))
                leftovers.push_back(joinPath(folder, entry->d_name));
        }
        closedir(directory);
        for (const auto& path : leftovers)
            removeRecursively(path);
    });
}

void ExtensionStore::startEnabled(std::function<void()> done)
{
    ExtensionEngine* loader = engine();
    std::vector<InstalledExtension> enabled;
    if (loader) {
        for (const auto& extension : items.get()) {
            if (extension.enabled)
                enabled.push_back(extension);
        }
    }
    // One load after the other, in list order, as the list stood now; the
    // next begins once the one before blocks (its lists may compile on for
    // minutes).
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [loader, enabled = std::move(enabled), done = std::move(done), next](size_t index) {
        if (index >= enabled.size()) {
            if (done)
                done();
            // Breaks the cycle of the function holding itself.
            MainQueue::post([next] { *next = nullptr; });
            return;
        }
        loader->loadUntilBlocking(enabled[index], [next, index] {
            if (*next)
                (*next)(index + 1);
        });
    };
    (*next)(0);
}

void ExtensionStore::setEnabled(const InstalledExtension& given, bool enabled)
{
    // The caller's record may be an element of the list replaced below.
    InstalledExtension extension = given;
    auto list = items.get();
    auto found = std::find(list.begin(), list.end(), extension);
    if (found == list.end())
        return;
    found->enabled = enabled;
    items.set(std::move(list));
    save();
    // An earlier failure no longer describes the list; a failed start of
    // this one writes its own.
    lastError.set(std::nullopt);
    if (!engine())
        return;
    // By the time this runs the list may have changed: the record is found
    // again by its id, and loaded only while it is still switched on.
    post([id = extension.id, enabled](ExtensionStore& store) {
        ExtensionEngine* loader = store.engine();
        if (!loader)
            return;
        if (!enabled) {
            loader->unload(id);
            return;
        }
        const auto& current = store.items.get();
        auto record = std::find_if(current.begin(), current.end(), [&](const InstalledExtension& candidate) { return candidate.id == id; });
        if (record != current.end() && record->enabled)
            loader->load(*record, [] { });
    });
}

void ExtensionStore::remove(const InstalledExtension& given)
{
    // The caller's record may be an element of the list replaced below.
    InstalledExtension extension = given;
    if (ExtensionEngine* loader = engine())
        loader->unload(extension.id);
    auto list = items.get();
    std::erase_if(list, [&](const InstalledExtension& record) { return record.id == extension.id; });
    items.set(std::move(list));
    save();
    lastError.set(std::nullopt);
    ensurePrivateDirectory(m_extensionsFolder);
    // Only a folder strictly inside "Extensions", compared on canonical
    // paths: never the folder itself, a sibling that shares its name's
    // start, or a path that climbs out of it.
    m_files->submit([root = m_extensionsFolder, folder = extension.folder] {
        if (isStrictDescendant(root, folder))
            removeRecursively(canonicalPath(folder));
    });
    // Its stored data goes with it, after the writes already queued for it
    // (a reinstall keeps it: only a removal gets here). A link in the data
    // folder's place is moved aside first: the removal stays in the
    // program's own folder.
    ensurePrivateDirectory(joinPath(m_dataFolder, "ExtensionData"));
    SerialQueue::disk().submit([root = joinPath(m_dataFolder, "ExtensionData"), data = extensionDataFolder(m_dataFolder, extension.id)] {
        if (isStrictDescendant(root, data))
            removeRecursively(canonicalPath(data));
    });
}

}
