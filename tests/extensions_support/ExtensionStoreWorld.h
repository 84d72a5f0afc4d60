// A fresh extension store over its own data folder, with an engine that
// records its calls, a toast sink, a confirmation that answers as the test
// says, and the availability of extensions as the test sets it.
#pragma once

#include "ExtensionTestSupport.h"
#include "TestSupport.h"

#include "extensions/ExtensionStore.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <memory>

namespace vantrel::test {

class ExtensionStoreWorld {
public:
    TemporaryFolder folder;
    RecordingEngine engine;
    std::vector<Toast> toasts;
    std::vector<PermissionRequest> prompts;
    bool accept { true };
    bool available { true };
    bool withEngine { true };
    ChromeWebStore webStore { ChromeWebStore::standard() };
    uint64_t maximumDownloadBytes { 100ull << 20 };
    // The peers the store's redirects may reach; none admits public servers
    // only, as in the program.
    HttpPeerRule redirectPeerAllowed;
    // Replaces the immediate answer (a display test's real question).
    ExtensionStore::PermissionPrompt prompt;
    std::unique_ptr<ExtensionStore> store;

    // A new store over the folder (replacing the previous one, as a new
    // run of the program would).
    // Ends the run of the store open now, its saves on disk: a write still
    // queued would land on the file the next run reads (or a test rewrites).
    void close()
    {
        store.reset();
        SerialQueue::disk().drain();
    }

    ExtensionStore& open()
    {
        close();
        store = std::make_unique<ExtensionStore>(ExtensionStore::Dependencies {
            .dataFolder = folder.path(),
            .webStore = webStore,
            .extensionsAvailable = [this] { return available; },
            .showToast = [this](const Toast& toast) { toasts.push_back(toast); },
            .languageCode = [] { return std::string("fr"); },
            .engine = withEngine ? &engine : nullptr,
            .confirm = [this](const PermissionRequest& request, std::function<void(bool)> answer) {
                prompts.push_back(request);
                if (prompt)
                    prompt(request, std::move(answer));
                else
                    answer(accept);
            },
            .maximumDownloadBytes = maximumDownloadBytes,
            .redirectPeerAllowed = redirectPeerAllowed,
        });
        return *store;
    }

    std::string extensionsFolder() const { return joinPath(folder.path(), "Extensions"); }
    std::string filePath() const { return joinPath(folder.path(), "extensions.json"); }

    // "extensions.json" once every queued write is on disk.
    std::string file()
    {
        SerialQueue::disk().drain();
        return readBytes(filePath());
    }

    // Waits for the store's file work and the replies it posts.
    void settle()
    {
        store->drainFileWork();
        runFor(0.05);
        store->drainFileWork();
        runFor(0.05);
    }
};

}
