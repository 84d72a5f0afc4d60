// What other programs drop on the Dropzone shelf (texts, addresses, pictures
// with an extension, files with any name, shelf files dragged back) followed
// by the Markdown export; each file's copy is awaited. Whatever is dropped,
// every file item lives in the shelf's session folder, and the export lands
// whole inside the chosen folder: every item exported, nothing written
// anywhere else.
#include "FuzzSupport.h"
#include "library/DropzoneStore.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <set>

using namespace vantrel;

namespace {

// The names directly in a folder, subfolders included but without "." and "..". A folder that
// cannot be opened gives an empty set.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir))
            names.insert(name);
        g_dir_close(dir);
    }
    return names;
}

// True only for a direct child: "/a/b" is inside "/a", while "/a/" and "/a/b/c" are not. The
// comparison is on text alone, so ".." or links are not resolved.
bool isInside(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path.starts_with(folder + "/") && path.find('/', folder.size() + 1) == std::string::npos;
}

}

// Each input starts from an emptied folder and a new store. Its bytes choose up to 24 operations,
// after which the shelf, the export and the folder around them are checked in that order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = joinPath(fuzz::scratchFolder(), "dropzone");
    removeRecursively(root);
    const std::string shelf = ensureDirectory(joinPath(root, "Dropzone"));
    const std::string sources = ensureDirectory(joinPath(root, "sources"));
    // Only the path is made here; the folder is left for the export to create.
    const std::string exports = joinPath(root, "exports");

    FuzzedDataProvider in(data, size);
    // One fixed time for the whole input, up to about 285 years either way, so dates before the
    // epoch are tried too.
    Date clock = Date(std::chrono::seconds(in.ConsumeIntegralInRange<int64_t>(-9000000000, 9000000000)));
    {
        DropzoneStore store(DropzoneStore::Dependencies { shelf, [clock] { return clock; }, "UTC" });
        for (int operation = 0; operation < 24 && in.remaining_bytes() > 0; ++operation) {
            switch (in.ConsumeIntegralInRange(0, 6)) {
            case 0:
                store.add(DropItem::Text { in.ConsumeRandomLengthString(512) });
                break;
            case 1:
                if (auto url = Url::parse(in.ConsumeRandomLengthString(512)))
                    store.add(DropItem::Link { *url });
                break;
            case 2: {
                // Read in a statement of its own, because C++ leaves the order of evaluating
                // arguments open and the same input must always give the same drop.
                std::string extension = in.ConsumeRandomLengthString(24);
                store.addImage(in.ConsumeRandomLengthString(64), extension);
                break;
            }
            case 3: {
                // A file of any name the file system allows, in a folder of
                // its own so two drops may share a name.
                std::string name = in.ConsumeRandomLengthString(300);
                std::string folder = ensureDirectory(joinPath(sources, std::to_string(operation)));
                std::string path = joinPath(folder, name);
                // The write comes last, so it is tried only for a name that stays inside its
                // folder. It may still fail, for instance on a name over 255 bytes, and the
                // operation is then skipped.
                if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos
                    || !writeAtomically(in.ConsumeRandomLengthString(64), path))
                    break;
                auto url = Url::fromFilePath(path);
                fuzz::check(url.has_value(), "a file path has no file URL");
                fuzz::check(store.addFile(*url), "an existing file was refused");
                // Runs the main queue until the copy has ended, so the next operation does not
                // meet it half done.
                fuzz::check(MainQueue::runUntil([&] { return store.pendingCopyCount() == 0; }, 30), "a copy did not end");
                break;
            }
            case 4: {
                // A shelf file dragged back onto the shelf.
                const auto& items = store.items.get();
                // Has to come before the choice below: with no items, size() - 1 would wrap round
                // to the largest size_t.
                if (items.empty())
                    break;
                const auto& item = items[in.ConsumeIntegralInRange<size_t>(0, items.size() - 1)];
                // Items without a file, such as texts, have no path and are passed over.
                if (auto path = item.filePath())
                    fuzz::check(store.addFile(*Url::fromFilePath(*path)), "a shelf file was refused");
                break;
            }
            case 5: {
                const auto& items = store.items.get();
                if (!items.empty())
                    store.remove(items[in.ConsumeIntegralInRange<size_t>(0, items.size() - 1)].id);
                break;
            }
            case 6:
                store.clear();
                break;
            }
        }

        // Looks at what is left after all operations, so a removal or clear that took another
        // item's file shows up here.
        for (const auto& item : store.items.get()) {
            if (auto path = item.filePath()) {
                fuzz::check(isInside(*path, store.sessionDir()), "a shelf file lies outside the session folder");
                fuzz::check(g_file_test(path->c_str(), G_FILE_TEST_IS_REGULAR), "a shelf item lost its file");
            }
        }

        auto report = store.exportMarkdown(exports);
        fuzz::check(report.markdownWritten && report.isComplete() && report.failedFiles.empty(), "the export is not whole");
        // Exactly one name in the exports folder, and the report's folder a direct child of it,
        // means that the export made a single folder and nothing next to it.
        fuzz::check(isInside(report.folder, exports) && namesIn(exports).size() == 1, "the export left its folder");
        fuzz::check(g_file_test(joinPath(report.folder, "Dropzone.md").c_str(), G_FILE_TEST_IS_REGULAR), "the export has no Markdown file");
        // Comes after the export, which needs the shelf's files.
        store.removeSessionFolder();
    }
    // The store is already destroyed here, so anything its end wrote is seen as well. Comparing
    // whole sets catches a missing folder as much as an extra name.
    fuzz::check(namesIn(root) == std::set<std::string> { "Dropzone", "exports", "sources" }, "something was written beside the shelf");
    return 0;
}
