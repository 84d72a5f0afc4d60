// The profile's library as an extension reaches it: chrome.bookmarks over
// the bookmark store (Chrome's tree, root folders that stay, events for the
// person's changes too), chrome.downloads over the download store and the
// web layer (a real download from a local server, names kept inside the
// downloads folder, private downloads never shown) and the "_favicon" pages.
#include "RuntimeTestFixture.h"

#include "library/BookmarkStore.h"
#include "library/DownloadStore.h"
#include "library/FaviconCache.h"
#include "platform/Localize.h"
#include "web/WebDownloads.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <unistd.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// The default target of `outcome` and the extension that `heard` reads. The last part of the icon
// test uses the marker extension instead.
constexpr const char* libraryID = "local-rangement";

// The picture that PNG bytes hold, or none.
GObjectPtr<GdkPixbuf> decodePNG(const std::string& bytes)
{
    // Errors are not asked for: bytes that hold no picture end as a null pixbuf, which callers see
    // as an empty pointer.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Closing tells the loader that no more bytes follow and completes the picture, so it has to
    // come before the pixbuf is fetched.
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader. A reference of our own is taken before the loader is
    // released, or the picture would go with it.
    auto held = pixbuf ? GObjectPtr<GdkPixbuf>::retain(pixbuf) : GObjectPtr<GdkPixbuf>();
    g_object_unref(loader);
    return held;
}

std::string fromBase64(const std::string& text)
{
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    std::string decoded(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return decoded;
}

// Builds real stores over the test's temporary folder and hands them to the runtime. Tests act
// through the extension and check the stores, or change the stores and check what the extension
// hears. Opening a file, revealing it and asking the person are replaced by lists that record the
// request.
class ExtensionLibraryTest : public ExtensionRuntimeTest {
protected:
    ExtensionLibraryTest()
    {
        // Only a path at this point. The folder is not created here, so a test that needs it
        // before a download has to create it.
        downloadsFolder = joinPath(m_folder.path(), "Téléchargements");
        bookmarks = std::make_unique<BookmarkStore>(BookmarkStore::Dependencies { m_folder.path(), nullptr });
        downloads = std::make_unique<DownloadStore>(DownloadStore::Dependencies { m_folder.path() });
        // Holds a reference to the download store, which therefore has to exist first. The folder
        // is given as a function that reads the member when called.
        webDownloads = std::make_unique<WebDownloads>(*downloads, [this] { return downloadsFolder; });
        favicons = std::make_unique<FaviconCache>(FaviconCache::Dependencies { joinPath(m_folder.path(), "Favicons") });
        // The runtime gets functions that return plain pointers, while the fixture keeps
        // ownership. They capture `this`, so the runtime must be gone before these stores are.
        adjustDependencies = [this](ExtensionRuntime::Dependencies& dependencies) {
            dependencies.bookmarks = [this] { return bookmarks.get(); };
            dependencies.downloads = [this] { return downloads.get(); };
            dependencies.webDownloads = [this] { return webDownloads.get(); };
            dependencies.favicons = [this] { return favicons.get(); };
            dependencies.openFile = [this](const std::string& path) { opened.push_back(path); };
            dependencies.revealFile = [this](const std::string& path) { revealed.push_back(path); };
            // Answers at once with the current value of allowOpening and notes who asked for which
            // file, so a test can count the questions.
            dependencies.confirmOpen = [this](const std::string& extension, const std::string& file, std::function<void(bool)> answer) {
                questions.push_back(extension + " / " + file);
                answer(allowOpening);
            };
        };
        openStores();
        server.handle("/rapport.txt", [](const TestServer::Request&) {
            TestServer::Response response;
            response.contentType = "text/plain";
            // 18 characters, all ASCII, and so the 18 bytes that the download test expects to have
            // received.
            response.body = "Contenu du rapport";
            return response;
        });
    }

    ~ExtensionLibraryTest() override
    {
        // The runtime is a member of the base class and would outlive the stores declared here,
        // whose pointers its dependencies return. It is therefore reset in this body, after the
        // tabs are closed and the attacher is cleared, while the stores still exist.
        closeAllTabs();
        setExtensionControllerAttacher({});
        runtime.reset();
    }

    bool start()
    {
        extensions->items.set({ record, library });
        return loadExtension(library) && backgroundReady(libraryID, "Array.isArray(globalThis.heard)");
    }

    // The outcome of a call that answers a promise: the value, or
    // {"error": message}.
    json outcome(const std::string& call, const std::string& id = libraryID)
    {
        // The call runs inside a then, so an exception thrown at once becomes a rejection and is
        // reported like any other error. The previous outcome is cleared first so that it cannot
        // be taken for the new one. Undefined becomes null, which the tests check with is_null().
        evaluateIn(runtime->backgroundView(id), "globalThis.outcome = undefined; Promise.resolve().then(() => " + call
                + ").then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        EXPECT_TRUE(backgroundReady(id, "globalThis.outcome !== undefined"));
        json result = backgroundValue(id, "globalThis.outcome");
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    // The events heard so far named `name`.
    json heard(const std::string& name)
    {
        // An entry is an array with the event's name first and its arguments after it, so entry[1]
        // is the first argument. The order of arrival is kept.
        json all = backgroundValue(libraryID, "globalThis.heard");
        json some = json::array();
        for (const auto& entry : all) {
            if (entry.is_array() && !entry.empty() && entry[0] == name)
                some.push_back(entry);
        }
        return some;
    }

    [[nodiscard]] bool hears(const std::string& name, size_t count)
    {
        // Returns as soon as `count` events have arrived and does not exclude more. Tests that
        // need an exact number check the size afterwards.
        return runUntil([&] { return heard(name).size() >= count; }, pageTimeout);
    }

    // The store as a flat list of "title@folder" in its own order. It shows what was really kept,
    // independently of the tree the extension is given.
    std::vector<std::string> folders()
    {
        std::vector<std::string> names;
        for (const auto& bookmark : bookmarks->items.get())
            names.push_back(bookmark.title + "@" + bookmark.folder);
        return names;
    }

    InstalledExtension library { libraryID, "Rangement", true, fixture("library-extension") };
    std::string downloadsFolder;
    std::unique_ptr<BookmarkStore> bookmarks;
    // Declared before webDownloads, which refers to it. Members are destroyed in reverse order, so
    // the store outlives its user.
    std::unique_ptr<DownloadStore> downloads;
    std::unique_ptr<WebDownloads> webDownloads;
    std::unique_ptr<FaviconCache> favicons;
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
    std::vector<std::string> questions;
    // The person refuses until a test says otherwise.
    bool allowOpening { false };
};

TEST_F(ExtensionLibraryTest, bookmarksAreChromesTreeThatTheExtensionChangesAndItsRootsStay)
{
    // The folder name decides the place in the tree. The localized bar name puts a bookmark under
    // the root "1", "Vantrel" puts it directly under "2", and another name such as "Recettes"
    // becomes a folder inside "2".
    bookmarks->merge(std::vector<Bookmark> {
        { Uuid::random(), "Accueil", *Url::parse(server.url("/")), L("Barre des signets"), "Vantrel" },
        { Uuid::random(), "Tarte", *Url::parse("https://cuisine.example/tarte"), "Recettes", "Vantrel" },
        { Uuid::random(), "Deux", *Url::parse(server.url("/two")), "Vantrel", "Vantrel" },
    });
    ASSERT_TRUE(start());

    json tree = outcome("chrome.bookmarks.getTree()");
    ASSERT_TRUE(tree.is_array() && tree.size() == 1) << tree.dump();
    json root = tree[0];
    EXPECT_EQ(root["id"], "0");
    ASSERT_EQ(root["children"].size(), 2u);
    json bar = root["children"][0], other = root["children"][1];
    EXPECT_EQ(bar["id"], "1");
    EXPECT_EQ(bar["title"], "Barre des signets");
    EXPECT_EQ(other["id"], "2");
    EXPECT_EQ(other["title"], "Autres signets");
    ASSERT_EQ(bar["children"].size(), 1u);
    EXPECT_EQ(bar["children"][0]["title"], "Accueil");
    EXPECT_EQ(bar["children"][0]["url"], server.url("/"));
    EXPECT_EQ(bar["children"][0]["parentId"], "1");
    // Two children from two stored bookmarks: "Tarte" shows up through its folder "Recettes" at
    // index 0, and "Deux" follows at index 1.
    ASSERT_EQ(other["children"].size(), 2u);
    EXPECT_EQ(other["children"][0]["title"], "Recettes");
    EXPECT_EQ(other["children"][0]["children"][0]["title"], "Tarte");
    EXPECT_EQ(other["children"][1]["title"], "Deux");
    EXPECT_EQ(other["children"][1]["index"], 1);

    // A bookmark on the bar, a folder and a bookmark in it, in callback
    // form too.
    json made = outcome("chrome.bookmarks.create({ parentId: '1', title: 'Nouveau', url: 'https://exemple.fr/' })");
    EXPECT_EQ(made["parentId"], "1");
    // "Accueil" already has index 0 on the bar, so a bookmark created without an index goes after
    // it.
    EXPECT_EQ(made["index"], 1);
    std::string madeID = made.value("id", "");
    // The callback form is wrapped in a promise by hand, with resolve as the callback, so that
    // `outcome` can wait for it too.
    json folder = outcome("new Promise((resolve) => chrome.bookmarks.create({ parentId: '2', title: 'Lectures' }, resolve))");
    ASSERT_TRUE(folder.is_object()) << folder.dump();
    // The missing address is what marks the new node as a folder.
    EXPECT_FALSE(folder.contains("url"));
    std::string folderID = folder.value("id", "");
    json article = outcome("chrome.bookmarks.create({ parentId: '" + folderID + "', title: 'Article', url: 'https://journal.example/article' })");
    EXPECT_EQ(article["parentId"], folderID);
    // "Nouveau" is stored next to its neighbour on the bar and not at the end. The folder
    // "Lectures" has no line of its own and appears only through "Article".
    EXPECT_EQ(folders(), std::vector<std::string>({ "Accueil@Barre des signets", "Nouveau@Barre des signets", "Tarte@Recettes", "Deux@Vantrel", "Article@Lectures" }));

    // Moved into the folder, first.
    json moved = outcome("chrome.bookmarks.move('" + madeID + "', { parentId: '" + folderID + "', index: 0 })");
    EXPECT_EQ(moved["parentId"], folderID);
    EXPECT_EQ(moved["index"], 0);
    // Index 0 places the moved bookmark just before "Article" in the flat list, while the others
    // keep their order.
    EXPECT_EQ(folders(), std::vector<std::string>({ "Accueil@Barre des signets", "Tarte@Recettes", "Deux@Vantrel", "Nouveau@Lectures", "Article@Lectures" }));
    json children = outcome("chrome.bookmarks.getChildren('" + folderID + "')");
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]["title"], "Nouveau");
    EXPECT_EQ(children[1]["title"], "Article");

    json found = outcome("chrome.bookmarks.search('exemple')");
    // The word matches the address exemple.fr, as the title is still "Nouveau". The other test
    // addresses are spelled "example" and do not match.
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["id"], madeID);
    EXPECT_EQ(outcome("chrome.bookmarks.search({ title: 'Article' })").size(), 1u);
    EXPECT_EQ(outcome("chrome.bookmarks.search({ url: 'https://journal.example/article' })").size(), 1u);
    json recent = outcome("chrome.bookmarks.getRecent(1)");
    ASSERT_EQ(recent.size(), 1u);
    // "Article" was created last. Moving "Nouveau" afterwards does not make it more recent.
    EXPECT_EQ(recent[0]["title"], "Article");

    json renamed = outcome("chrome.bookmarks.update('" + madeID + "', { title: 'Renommé' })");
    EXPECT_EQ(renamed["title"], "Renommé");

    // A folder keeps its id under its new name; it has no address.
    json folderRenamed = outcome("chrome.bookmarks.update('" + folderID + "', { title: 'Lectures du soir' })");
    EXPECT_EQ(folderRenamed["id"], folderID);
    EXPECT_EQ(folderRenamed["title"], "Lectures du soir");
    EXPECT_EQ(outcome("chrome.bookmarks.update('" + folderID + "', { url: 'https://exemple.fr/' })").value("error", ""), "Can't set URL of a bookmark folder.");
    // The folder's bookmarks have followed the new name: both are still found under the unchanged
    // id.
    EXPECT_EQ(outcome("chrome.bookmarks.getChildren('" + folderID + "')").size(), 2u);

    EXPECT_EQ(outcome("chrome.bookmarks.remove('" + folderID + "')").value("error", ""), "Can't remove non-empty folder (use recursive to force).");
    EXPECT_TRUE(outcome("chrome.bookmarks.removeTree('" + folderID + "')").is_null());
    // The two bookmarks went with their folder, and the three from the start are untouched.
    EXPECT_EQ(folders(), std::vector<std::string>({ "Accueil@Barre des signets", "Tarte@Recettes", "Deux@Vantrel" }));
    EXPECT_EQ(outcome("chrome.bookmarks.get('" + folderID + "')").value("error", ""), "Can't find bookmark for id.");

    // The roots are neither removed, changed, moved nor given a bookmark.
    for (const char* call : { "chrome.bookmarks.remove('0')", "chrome.bookmarks.remove('1')", "chrome.bookmarks.removeTree('2')",
             "chrome.bookmarks.update('1', { title: 'Autre' })", "chrome.bookmarks.move('2', { parentId: '1' })",
             "chrome.bookmarks.create({ parentId: '0', title: 'Racine', url: 'https://exemple.fr/' })" })
        EXPECT_EQ(outcome(call).value("error", ""), "Can't modify the root bookmark folders.") << call;
    EXPECT_EQ(outcome("chrome.bookmarks.getTree()")[0]["children"].size(), 2u);

    // What it did, it heard, in Chrome's shapes.
    ASSERT_TRUE(hears("bookmarks.onRemoved", 1));
    json created = heard("bookmarks.onCreated");
    // "Nouveau", "Lectures" and "Article". The bookmarks merged before the extension started are
    // not announced, nor is the refused creation under the root "0".
    ASSERT_EQ(created.size(), 3u) << created.dump();
    EXPECT_EQ(created[0][1], madeID);
    EXPECT_EQ(created[0][2]["title"], "Nouveau");
    EXPECT_EQ(created[1][1], folderID);
    json movedEvents = heard("bookmarks.onMoved");
    ASSERT_EQ(movedEvents.size(), 1u);
    // The bookmark stood second on the bar, hence the old index 1 under the old parent "1".
    EXPECT_EQ(movedEvents[0][2], (json { { "parentId", folderID }, { "index", 0 }, { "oldParentId", "1" }, { "oldIndex", 1 } }));
    json removedEvents = heard("bookmarks.onRemoved");
    // Removing a folder with two bookmarks is heard as one event for the folder, with none for its
    // contents.
    ASSERT_EQ(removedEvents.size(), 1u) << removedEvents.dump();
    EXPECT_EQ(removedEvents[0][1], folderID);
    EXPECT_EQ(removedEvents[0][2]["parentId"], "2");
    // One for the renamed bookmark and one for the renamed folder. The refused change of address
    // adds none.
    EXPECT_EQ(heard("bookmarks.onChanged").size(), 2u);
}

TEST_F(ExtensionLibraryTest, thePersonsBookmarkChangesReachTheExtension)
{
    ASSERT_TRUE(start());
    Bookmark page { Uuid::random(), "Ajouté à la main", *Url::parse("https://main.example/"), "Vantrel", "Vantrel" };
    // The change goes through the store and not through chrome.bookmarks, as one made by the
    // person would. The extension is already listening, so it has to be told.
    bookmarks->merge(std::vector<Bookmark> { page });
    ASSERT_TRUE(hears("bookmarks.onCreated", 1));
    json created = heard("bookmarks.onCreated")[0];
    // A bookmark's id in the API is the text of its Uuid in the store, so an id read on one side
    // finds the bookmark on the other.
    EXPECT_EQ(created[1], page.id.text());
    EXPECT_EQ(created[2]["parentId"], "2");
    EXPECT_EQ(created[2]["url"], "https://main.example/");

    // The list is copied, edited and set as a whole. The bookmark keeps its id, so the difference
    // is heard as a change and not as a removal followed by a creation.
    auto list = bookmarks->items.get();
    list[0].title = "Renommé à la main";
    bookmarks->setItems(list);
    ASSERT_TRUE(hears("bookmarks.onChanged", 1));
    // Both fields are present although only the title changed.
    EXPECT_EQ(heard("bookmarks.onChanged")[0][2], (json { { "title", "Renommé à la main" }, { "url", "https://main.example/" } }));

    bookmarks->remove(page.id);
    ASSERT_TRUE(hears("bookmarks.onRemoved", 1));
    json removed = heard("bookmarks.onRemoved")[0];
    EXPECT_EQ(removed[1], page.id.text());
    // The store no longer has the bookmark, so the event has to carry it, with its latest title.
    EXPECT_EQ(removed[2]["node"]["title"], "Renommé à la main");
}

TEST_F(ExtensionLibraryTest, aDownloadOfALocalFileEndsCompleteInsideTheDownloadsFolder)
{
    ASSERT_TRUE(start());
    json id = outcome("chrome.downloads.download({ url: '" + server.url("/rapport.txt") + "', filename: 'rapports/essai.txt' })");
    ASSERT_TRUE(id.is_number_integer()) << id.dump();
    // The promise gives the id and not the end of the transfer, so completion is awaited through
    // the events. A change may lack "state", which is why the key is looked for before it is read.
    ASSERT_TRUE(runUntil([&] {
        for (const auto& change : heard("downloads.onChanged")) {
            if (change[1]["id"] == id && change[1].contains("state") && change[1]["state"]["current"] == "complete")
                return true;
        }
        return false;
    }, pageTimeout));
    std::string path = joinPath(joinPath(downloadsFolder, "rapports"), "essai.txt");
    // A missing file reads as "?" and fails the comparison instead of stopping the test on an
    // empty optional. The test created neither the downloads folder nor "rapports" itself.
    EXPECT_EQ(readFile(path).value_or("?"), "Contenu du rapport");
    json created = heard("downloads.onCreated");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0][1]["id"], id);
    EXPECT_EQ(created[0][1]["url"], server.url("/rapport.txt"));
    EXPECT_EQ(created[0][1]["filename"], path);
    EXPECT_EQ(created[0][1]["byExtensionName"], "Rangement");
    // Keeps the last change that carries a state, leaving out those that report other fields.
    json change;
    for (const auto& entry : heard("downloads.onChanged")) {
        if (entry[1].contains("state"))
            change = entry[1];
    }
    EXPECT_EQ(change["state"], (json { { "previous", "in_progress" }, { "current", "complete" } }));

    json found = outcome("chrome.downloads.search({ id: " + id.dump() + " })");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["state"], "complete");
    EXPECT_EQ(found[0]["bytesReceived"], 18);
    EXPECT_EQ(found[0]["exists"], true);

    // The same name again gets a free one; "overwrite" replaces it.
    json second = outcome("chrome.downloads.download({ url: '" + server.url("/rapport.txt") + "', filename: 'rapports/essai.txt' })");
    // The id and the state are both given to the search, so the result is empty until this very
    // download is complete.
    ASSERT_TRUE(runUntil([&] { return outcome("chrome.downloads.search({ id: " + second.dump() + ", state: 'complete' })").size() == 1; }, pageTimeout));
    EXPECT_EQ(outcome("chrome.downloads.search({ id: " + second.dump() + " })")[0]["filename"], joinPath(joinPath(downloadsFolder, "rapports"), "essai 2.txt"));

    // Opening asks the person; a no opens nothing.
    EXPECT_EQ(outcome("chrome.downloads.open(" + id.dump() + ")").value("error", ""), "The person did not allow opening the file.");
    // The refusal must come before the file is handed over, so the list of opened paths is still
    // empty.
    EXPECT_TRUE(opened.empty());
    allowOpening = true;
    EXPECT_TRUE(outcome("chrome.downloads.open(" + id.dump() + ")").is_null());
    EXPECT_EQ(opened, std::vector<std::string>({ path }));
    // Two calls, two questions: the first no was not remembered as an answer to the second.
    EXPECT_EQ(questions, std::vector<std::string>({ "Rangement / essai.txt", "Rangement / essai.txt" }));

    // Only the file goes. The entry stays in the list, which is why a second removal can answer
    // that the file is already deleted.
    EXPECT_TRUE(outcome("chrome.downloads.removeFile(" + id.dump() + ")").is_null());
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(outcome("chrome.downloads.removeFile(" + id.dump() + ")").value("error", ""), "Download file already deleted");
    // Erasing drops the entry and answers with the ids it dropped. From then on the id is unknown,
    // as the search and the pause below show.
    EXPECT_EQ(outcome("chrome.downloads.erase({ id: " + id.dump() + " })"), json::array({ id }));
    ASSERT_TRUE(hears("downloads.onErased", 1));
    // This event carries the bare id, where onCreated and onChanged carry an object.
    EXPECT_EQ(heard("downloads.onErased")[0][1], id);
    EXPECT_EQ(outcome("chrome.downloads.search({ id: " + id.dump() + " })"), json::array());
    EXPECT_EQ(outcome("chrome.downloads.pause(" + id.dump() + ")").value("error", ""), "Invalid downloadId");
}

TEST_F(ExtensionLibraryTest, aDownloadNeverFollowsALinkedFolderOutOfTheDownloadsFolder)
{
    ASSERT_TRUE(start());
    // A link already in the downloads folder, to a folder elsewhere.
    test::TemporaryFolder elsewhere;
    // No download has created the folder yet, and the link below needs it to exist.
    ensureDirectory(downloadsFolder, FileAccess::shared);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), joinPath(downloadsFolder, "liens").c_str()), 0);
    json id = outcome("chrome.downloads.download({ url: '" + server.url("/rapport.txt") + "', filename: 'liens/essai.txt' })");
    // The name contains no "..", so its text gives no reason for refusal. The link shows only on
    // disk, and the download is accepted but lands elsewhere than asked.
    ASSERT_TRUE(id.is_number_integer()) << id.dump();
    ASSERT_TRUE(runUntil([&] { return outcome("chrome.downloads.search({ id: " + id.dump() + ", state: 'complete' })").size() == 1; }, pageTimeout));
    // The file stays in the downloads folder, under its own name.
    EXPECT_FALSE(g_file_test(joinPath(elsewhere.path(), "essai.txt").c_str(), G_FILE_TEST_EXISTS));
    // The "liens" part is dropped, and the file is saved directly in the downloads folder.
    EXPECT_EQ(readFile(joinPath(downloadsFolder, "essai.txt")).value_or("?"), "Contenu du rapport");
}

TEST_F(ExtensionLibraryTest, namesOutsideTheFolderAndAddressesBeyondItsSitesAreRefused)
{
    ASSERT_TRUE(start());
    // Messages are compared in full here. The options are std::string because most rows build in
    // the test server's address, known only at run time. In the control character row the
    // backslash is escaped for C++, so JavaScript is what turns it into the character.
    struct Case {
        std::string options;
        std::string error;
    } cases[] = {
        { "{ url: '" + server.url("/rapport.txt") + "', filename: '../x' }", "Invalid filename" },
        { "{ url: '" + server.url("/rapport.txt") + "', filename: '/etc/x' }", "Invalid filename" },
        { "{ url: '" + server.url("/rapport.txt") + "', filename: 'a/../../x' }", "Invalid filename" },
        { "{ url: '" + server.url("/rapport.txt") + "', filename: 'a\\u0001b' }", "Invalid filename" },
        { "{ url: '" + server.url("/rapport.txt") + "', filename: 'a//b' }", "Invalid filename" },
        { "{ url: 'file:///etc/passwd' }", "Invalid URL" },
        { "{ url: 'https://ailleurs.example/x' }", "This extension may not download from ailleurs.example: its site is not among the extension's host permissions." },
        { "{ url: '" + server.url("/rapport.txt") + "', method: 'POST', body: 'x' }", "This browser downloads an address as a plain GET: method, headers and body are not supported." },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(outcome("chrome.downloads.download(" + entry.options + ")").value("error", ""), entry.error) << entry.options;
    // A refused call leaves no entry, not even a failed one.
    EXPECT_TRUE(downloads->items.get().empty());
    // From the downloads folder, both "../x" and "a/../../x" would lead to this path, one level
    // above it.
    EXPECT_FALSE(g_file_test(joinPath(m_folder.path(), "x").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(ExtensionLibraryTest, privateDownloadsAreNeverShownAndTheFlyerHidesOnRequest)
{
    // The last field marks a download as private. This pair exists before the extension starts and
    // tests the search; the pair inserted later tests the events.
    DownloadItem shown { Uuid::random(), "public.txt", "/tmp/public.txt", "exemple.fr", now(), DownloadItem::State::Done, 4, 1.0, "https://exemple.fr/public.txt", false };
    DownloadItem hidden { Uuid::random(), "prive.txt", "/tmp/prive.txt", "secret.example", now(), DownloadItem::State::Done, 4, 1.0, "https://secret.example/prive.txt", true };
    downloads->insert(shown);
    downloads->insert(hidden);
    ASSERT_TRUE(start());
    json all = outcome("chrome.downloads.search({})");
    ASSERT_EQ(all.size(), 1u) << all.dump();
    EXPECT_EQ(all[0]["filename"], "/tmp/public.txt");
    // The private item goes in first. Once the public one has been heard, an event for the private
    // one would already be in the log.
    downloads->insert(DownloadItem { Uuid::random(), "prive2.txt", "/tmp/prive2.txt", "secret.example", now(), DownloadItem::State::Active, 0, 0, "https://secret.example/2", true });
    downloads->insert(DownloadItem { Uuid::random(), "public2.txt", "/tmp/public2.txt", "exemple.fr", now(), DownloadItem::State::Active, 0, 0, "https://exemple.fr/2", false });
    ASSERT_TRUE(hears("downloads.onCreated", 1));
    json created = heard("downloads.onCreated");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0][1]["filename"], "/tmp/public2.txt");

    EXPECT_FALSE(downloads->isFlyerHidden());
    EXPECT_TRUE(outcome("chrome.downloads.setUiOptions({ enabled: false })").is_null());
    EXPECT_TRUE(downloads->isFlyerHidden());
    EXPECT_TRUE(outcome("chrome.downloads.setUiOptions({ enabled: true })").is_null());
    EXPECT_FALSE(downloads->isFlyerHidden());
    outcome("chrome.downloads.setUiOptions({ enabled: false })");
    // The extension is unloaded while the flyer is hidden. Its request must end with it, or the
    // flyer would stay hidden with nobody left to show it again.
    runtime->unload(libraryID);
    EXPECT_FALSE(downloads->isFlyerHidden());
}

TEST_F(ExtensionLibraryTest, siteIconsAreServedAsPNGToAnExtensionWithTheFaviconPermissionOnly)
{
    // The icon the cache kept for 127.0.0.1: a red square.
    GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
    // The colour is written as red, green, blue, alpha, so this is opaque red. The pixbuf itself
    // has no alpha channel.
    gdk_pixbuf_fill(red, 0xff0000ff);
    gchar* buffer = nullptr;
    gsize length = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(red, &buffer, &length, "png", nullptr, nullptr));
    g_object_unref(red);
    ensureDirectory(joinPath(m_folder.path(), "Favicons"));
    // The file is written where the cache looks for that host, so the icon is found without a page
    // having supplied one.
    ASSERT_TRUE(writeAtomically(std::string(buffer, length), favicons->filePath("127.0.0.1")));
    g_free(buffer);
    ASSERT_TRUE(start());

    json served = outcome("fetchBase64('/_favicon/?pageUrl=' + encodeURIComponent('" + server.url("/two") + "') + '&size=32')");
    ASSERT_TRUE(served.contains("data")) << served.dump();
    EXPECT_EQ(served["type"], "image/png");
    auto picture = decodePNG(fromBase64(served["data"]));
    ASSERT_TRUE(picture);
    // The stored icon is 64 pixels wide, so a width of 32 shows that it was scaled to the size
    // asked for.
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 32);
    const guchar* pixel = gdk_pixbuf_get_pixels(picture.get());
    EXPECT_EQ(pixel[0], 0xff);
    EXPECT_EQ(pixel[1], 0x00);

    // A site without one gets the plain icon, at the size asked.
    json plain = outcome("fetchBase64('/_favicon/?pageUrl=https%3A%2F%2Finconnu.example%2F&size=16')");
    ASSERT_TRUE(plain.contains("data")) << plain.dump();
    auto globe = decodePNG(fromBase64(plain["data"]));
    ASSERT_TRUE(globe);
    EXPECT_EQ(gdk_pixbuf_get_width(globe.get()), 16);

    // The marker extension has no "favicon".
    extensions->items.set({ record, library });
    // Called without an argument, this loads the marker extension, whose background is then
    // reached through markerID.
    ASSERT_TRUE(loadExtension());
    ASSERT_TRUE(backgroundReady());
    evaluateIn(runtime->backgroundView(markerID), "globalThis.refused = undefined; fetch('/_favicon/?pageUrl=" + server.url("/") + "&size=16').then((r) => { globalThis.refused = 'status ' + r.status; }, (e) => { globalThis.refused = 'failed'; }); 0");
    ASSERT_TRUE(backgroundReady(markerID, "globalThis.refused !== undefined"));
    // The fetch itself is rejected, so the page gets no response whose status it could read.
    EXPECT_EQ(backgroundValue(markerID, "globalThis.refused"), "failed");
}

TEST_F(ExtensionLibraryTest, wronglyTypedArgumentsAreAnsweredWithAnErrorNamingTheField)
{
    ASSERT_TRUE(start());
    // The call and the quoted field name its error must contain. The update row names a root
    // folder, so it also shows that types are checked before the rule that protects the roots.
    struct Case {
        const char* call;
        const char* field;
    } cases[] = {
        { "chrome.bookmarks.get(5)", "'idOrIdList'" },
        { "chrome.bookmarks.getChildren({})", "'id'" },
        { "chrome.bookmarks.create({ title: 5, url: 'https://exemple.fr/' })", "'title'" },
        { "chrome.bookmarks.create({ parentId: 2 })", "'parentId'" },
        { "chrome.bookmarks.update('1', 3)", "'changes'" },
        { "chrome.bookmarks.getRecent('dix')", "'numberOfItems'" },
        { "chrome.bookmarks.search(12)", "'query'" },
        { "chrome.downloads.download({ url: 7 })", "'url'" },
        { "chrome.downloads.download({ url: 'data:,x', filename: [] })", "'filename'" },
        { "chrome.downloads.search({ limit: 'x' })", "'limit'" },
        { "chrome.downloads.search({ query: 'mot' })", "'query'" },
        { "chrome.downloads.setUiOptions({ enabled: 'non' })", "'enabled'" },
        { "chrome.downloads.cancel('1')", "'downloadId'" },
    };
    for (const auto& entry : cases) {
        std::string error = outcome(entry.call).value("error", "");
        EXPECT_NE(error.find(entry.field), std::string::npos) << entry.call << " → " << error;
        // The common opening sets a refused argument type apart from errors the stores or the web
        // layer give, such as "Invalid URL".
        EXPECT_NE(error.find("Error in invocation of"), std::string::npos) << entry.call << " → " << error;
    }
}

}
}
