// Installing: from a store link (download, signature check, unpacking) or
// from a developer's folder (a copy). Both fill a hidden work folder inside
// "Extensions" off the main thread, check it, ask the user to confirm the
// extension's access, and only then move it into place and save the record.
#include "extensions/ExtensionStore.h"

#include "extensions/CrxPackage.h"
#include "extensions/ExtensionArchive.h"
#include "extensions/ExtensionEngine.h"
#include "extensions/ExtensionErrors.h"
#include "extensions/ExtensionFolder.h"
#include "extensions/ExtensionManifest.h"
#include "extensions/ManifestName.h"
#include "platform/FileSystem.h"
#include "platform/PathContainment.h"
#include "platform/Http.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/Url.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace vantrel {

// Handed from the file queue to the main thread. Whoever holds it owes the work folder an end:
// placeStaged renames it into place, and the decline and failure paths delete it.
struct ExtensionStore::Staged {
    std::string id;
    // The checked copy, in its hidden work folder.
    std::string folder;
    std::string name;
    RequestedAccess access;
};

namespace {

// Each 32-bit number is padded to eight hex digits, so 0x1f gives 0000001f; two of them and the
// closing null fill the 17 bytes exactly. The suffix keeps work folders of the same id apart.
std::string randomSuffix()
{
    char text[17];
    std::snprintf(text, sizeof(text), "%08x%08x", g_random_int(), g_random_int());
    return text;
}

// lstat does not follow links, so a link whose target is gone still counts as present and
// placeStaged moves it aside.
bool pathExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Callers may pass no callback; calling an empty std::function would throw.
void finish(const ExtensionStore::InstallDone& done, ExtensionStore::InstallOutcome outcome)
{
    if (done)
        done(outcome);
}

}

// Refusals known before the download set lastError and return at once, leaving busy untouched. An
// id already in the list is refused here, whereas installFromFolder lets it through and
// finishInstall replaces it.
void ExtensionStore::installFromLink(const std::string& link, InstallDone done)
{
    if (!extensionsAvailable()) {
        lastError.set(extensionsUnavailableText());
        return finish(done, InstallOutcome::failed);
    }
    auto id = extensionIDInText(trimmedLink(link));
    if (!id) {
        lastError.set(unrecognisedLinkText());
        return finish(done, InstallOutcome::failed);
    }
    const auto& list = items.get();
    if (std::any_of(list.begin(), list.end(), [&](const InstalledExtension& record) { return record.id == *id; })) {
        lastError.set(alreadyInstalledText());
        return finish(done, InstallOutcome::failed);
    }
    // The id stays busy until receivePackage, or the callback it gives finishInstall, clears it,
    // so a new exit path must clear it too.
    busy.set(*id);
    lastError.set(std::nullopt);

    HttpRequest request;
    request.url = m_webStore.packageURL(*id);
    request.timeoutSeconds = 60;
    request.maximumBodyBytes = static_cast<size_t>(m_maximumDownloadBytes);
    // The store's own address, then wherever it sends the download: never
    // this computer or the local network.
    request.reach = HttpReach::publicRedirects;
    request.peerAllowed = m_redirectPeerAllowed;
    // The reply may come after the store is destroyed. The weak pointer then fails to lock, the
    // response is dropped and done is not called.
    Http::send(std::move(request), [alive = std::weak_ptr<ExtensionStore*>(m_alive), id = *id, done = std::move(done)](Expected<HttpResponse> response) mutable {
        if (auto store = alive.lock())
            (*store)->receivePackage(id, std::move(response), std::move(done));
    });
}

void ExtensionStore::receivePackage(const std::string& id, Expected<HttpResponse> response, InstallDone done)
{
    auto fail = [this, done](const Error& error) {
        lastError.set(error.message);
        busy.set(std::nullopt);
        finish(done, InstallOutcome::failed);
    };
    if (!response) {
        // A download larger than any extension is not an extension archive.
        if (response.error().code == static_cast<int>(HttpErrorCode::responseTooLarge))
            return fail(extensionError(ExtensionErrorCode::unreadableArchive));
        if (response.error().code == static_cast<int>(HttpErrorCode::localNetwork))
            return fail(extensionError(ExtensionErrorCode::localNetwork));
        return fail(response.error());
    }
    // The package must come, after any redirect, from a secure address.
    auto finalURL = Url::parse(response->url);
    if (response->status != 200 || response->body.size() <= 16 || !finalURL || finalURL->scheme() != "https")
        return fail(extensionError(ExtensionErrorCode::notFound));
    // The check gets the id taken from the link, and it runs before anything is unpacked to disk.
    if (auto refused = verifyCrx3(response->body, id))
        return fail(*refused);
    auto zip = crxToZip(response->body);
    if (!zip)
        return fail(zip.error());
    // The archive now lives in zip, so the package bytes are let go before unpacking; clear alone
    // would keep the capacity.
    response->body.clear();
    response->body.shrink_to_fit();

    ExtensionArchiveLimits limits { m_maximumUnpackedBytes };
    // Held through a shared pointer so that copies of the fill callable share one buffer, and so
    // that the non-mutable lambda can empty it once the files are unpacked.
    auto archive = std::make_shared<std::string>(std::move(zip.value()));
    stage(id, [archive, limits](const std::string& partial) -> std::optional<Error> {
        if (g_mkdir(partial.c_str(), 0700) != 0)
            return extensionError(ExtensionErrorCode::fileSystem);
        auto failure = unpackExtensionArchive(*archive, partial, limits);
        archive->clear();
        return failure;
    }, [this, done, fail](Expected<Staged> staged) {
        if (!staged)
            return fail(staged.error());
        finishInstall(std::move(staged.value()), [this, done](std::optional<Error> error, InstallOutcome outcome) {
            if (error)
                lastError.set(error->message);
            busy.set(std::nullopt);
            finish(done, outcome);
        });
    });
}

void ExtensionStore::installFromFolder(const std::string& folder, InstallDone done)
{
    if (!extensionsAvailable()) {
        lastError.set(extensionsUnavailableText());
        return finish(done, InstallOutcome::failed);
    }
    std::string source = canonicalPath(folder);
    struct stat info;
    if (source.empty() || stat(source.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        lastError.set(unreadableFolderText());
        return finish(done, InstallOutcome::failed);
    }
    // The id keeps the chosen folder's own name, blanks included.
    char* base = g_path_get_basename(folder.c_str());
    // The id depends on the last path component alone: folders named demo under two different
    // parents both give local-demo, and adding the second replaces the first in finishInstall.
    std::string id = std::string("local-") + base;
    g_free(base);
    // Nothing is copied from a folder that is not an extension.
    if (!holdsRegularFile(source, "manifest.json")) {
        lastError.set(extensionError(ExtensionErrorCode::noManifest).message);
        return finish(done, InstallOutcome::failed);
    }
    // An earlier failure (a link not recognised) no longer stands.
    lastError.set(std::nullopt);

    auto fail = [this, done](const Error& error) {
        lastError.set(error.message);
        finish(done, InstallOutcome::failed);
    };
    stage(id, [source, skipping = m_extensionsFolder, limits = ExtensionArchiveLimits { m_maximumUnpackedBytes }](const std::string& partial) {
        return copyExtensionFolder(source, partial, skipping, limits);
    }, [this, done, fail](Expected<Staged> staged) {
        if (!staged)
            return fail(staged.error());
        finishInstall(std::move(staged.value()), [this, done](std::optional<Error> error, InstallOutcome outcome) {
            if (error)
                lastError.set(error->message);
            finish(done, outcome);
        });
    });
}

// Runs fill and the checks on the file queue, then calls done on the main thread with either a
// checked folder or an error. fill is given a path and has to create the folder there itself. On
// an error the work folder is already gone, so callers have nothing to delete.
void ExtensionStore::stage(const std::string& id, Fill fill, std::function<void(Expected<Staged>)> done)
{
    ensurePrivateDirectory(m_extensionsFolder);
    // For local-demo this gives .local-demo.partial- and 16 hex digits. It sits beside the final
    // folder, so placing it later is a rename within one directory rather than a copy.
    std::string partial = joinPath(m_extensionsFolder, "." + id + ".partial-" + randomSuffix());
    std::string language = m_languageCode ? m_languageCode() : currentLanguageCode();
    m_files->submit([alive = std::weak_ptr<ExtensionStore*>(m_alive), id, partial, language, fill = std::move(fill), done = std::move(done)]() mutable {
        auto result = [&]() -> Expected<Staged> {
            if (auto failure = fill(partial)) {
                removeRecursively(partial);
                return *failure;
            }
            // A refused folder is deleted by the check itself.
            if (auto refused = sanitizeExtensionFolder(partial))
                return *refused;
            if (!holdsRegularFile(partial, "manifest.json")) {
                removeRecursively(partial);
                return extensionError(ExtensionErrorCode::noManifest);
            }
            // A manifest the runtime cannot read would install as a blank
            // row that never starts: refused with what is wrong in it.
            auto manifest = ExtensionManifest::read(partial);
            if (!manifest) {
                removeRecursively(partial);
                return manifest.error();
            }
            return Staged { id, partial, localizedExtensionName(partial, language).value_or(id), requestedAccess(partial) };
        }();
        // done touches the store, so it runs on the main thread and only while the store lives. If
        // the store is gone nobody will take over the folder, and it is deleted here.
        MainQueue::post([alive, partial, result = std::move(result), done = std::move(done)]() mutable {
            if (alive.lock())
                done(std::move(result));
            else
                removeRecursively(partial);
        });
    });
}

// Asks for confirmation, then unloads a copy being replaced, swaps the folders, updates the record
// and loads the extension, in that order. done gets declined without an error, failed with one, or
// installed once announce runs; it is not called if the store is gone.
void ExtensionStore::finishInstall(Staged staged, std::function<void(std::optional<Error>, InstallOutcome)> done)
{
    auto decline = [this, done](const Staged& declined) {
        m_files->submit([folder = declined.folder] { removeRecursively(folder); });
        done(std::nullopt, InstallOutcome::declined);
    };
    // With no way to ask, the install counts as declined rather than accepted.
    if (!m_confirm)
        return decline(staged);
    PermissionRequest request { staged.id, staged.name, staged.access };
    m_confirm(request, [alive = std::weak_ptr<ExtensionStore*>(m_alive), staged = std::move(staged), done, decline](bool accepted) {
        auto store = alive.lock();
        // Without the store there is no file queue to hand this to, so the folder is deleted
        // directly.
        if (!store) {
            removeRecursively(staged.folder);
            return;
        }
        ExtensionStore& self = **store;
        if (!accepted)
            return decline(staged);

        // A developer folder added again replaces its copy and its record,
        // and is loaded afresh.
        const auto& current = self.items.get();
        // A replaced extension is unloaded before placeStaged moves its folder away from under it.
        bool replacing = std::any_of(current.begin(), current.end(), [&](const InstalledExtension& record) { return record.id == staged.id; });
        if (replacing) {
            if (ExtensionEngine* loader = self.engine())
                loader->unload(staged.id);
        }
        // The record is written after the folder is in place, so a failed rename leaves the list
        // and the saved records as they were.
        if (!self.placeStaged(staged)) {
            self.m_files->submit([folder = staged.folder] { removeRecursively(folder); });
            return done(extensionError(ExtensionErrorCode::fileSystem), InstallOutcome::failed);
        }

        InstalledExtension record { staged.id, staged.name, true, joinPath(self.m_extensionsFolder, staged.id) };
        // Edits a copy and sets it in one go. A replaced record keeps its position in the list; a
        // new one goes to the end.
        auto list = self.items.get();
        auto existing = std::find_if(list.begin(), list.end(), [&](const InstalledExtension& candidate) { return candidate.id == staged.id; });
        if (existing != list.end())
            *existing = record;
        else
            list.push_back(record);
        self.items.set(std::move(list));
        self.save();

        auto announce = [alive = std::weak_ptr<ExtensionStore*>(self.m_alive), name = staged.name, done] {
            auto store = alive.lock();
            if (!store)
                return;
            if ((*store)->m_showToast) {
                (*store)->m_showToast(Toast {
                    .icon = "puzzlepiece.extension.fill",
                    .title = L("Extension ajoutée"),
                    .subtitle = name,
                    .tint = "purple",
                });
            }
            done(std::nullopt, InstallOutcome::installed);
        };
        // Said once it blocks: a store blocker's lists then compile on for
        // minutes, which its row counts.
        if (ExtensionEngine* loader = self.engine())
            loader->loadUntilBlocking(record, announce);
        else
            announce();
    });
}

// Two renames: the current folder, if there is one, goes to a hidden name, then the staged one
// takes its place. The old one has to move first because rename does not replace a directory that
// still has files in it. On false the staged folder is still in its work place, for the caller to
// delete.
bool ExtensionStore::placeStaged(const Staged& staged)
{
    std::string target = joinPath(m_extensionsFolder, staged.id);
    std::string previous;
    if (pathExists(target)) {
        previous = joinPath(m_extensionsFolder, "." + staged.id + ".old-" + randomSuffix());
        if (g_rename(target.c_str(), previous.c_str()) != 0)
            return false;
    }
    // If the new folder cannot be moved in, the old one is renamed back to its place.
    if (g_rename(staged.folder.c_str(), target.c_str()) != 0) {
        if (!previous.empty())
            g_rename(previous.c_str(), target.c_str());
        return false;
    }
    // Deleted after the new copy is in place, since until then it is the way back, and on the file
    // queue because a folder tree can be large.
    if (!previous.empty())
        m_files->submit([previous] { removeRecursively(previous); });
    return true;
}

}
