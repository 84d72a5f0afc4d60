/*
 * Fills in a channel's missing icon and backdrop through a chain of callbacks that share one Task
 * per run. The chain goes from the disk to the app store, the home page and the preview picture,
 * and stops early once both pictures are there or the store is gone. Reading, decoding and writing
 * files happen on the artwork worker, while the store is touched only from the main loop. Pending
 * callbacks are all that owns a Task, so each branch must either start the next step or call
 * end(), or `finished` would not run. The static helpers turn the locale into countries and names
 * into a form that can be compared.
 */
#include "tv/TVArtworkLoader.h"

#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/Url.h"
#include "storage/DataFolders.h"
#include "tv/PageArtworkScanner.h"
#include "tv/TVChannel.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace vantrel {

namespace {

// Goes by Unicode category, so letters of any script count, while spaces, punctuation and symbols
// such as "+" do not.
bool isLetterOrNumber(gunichar character)
{
    switch (g_unichar_type(character)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

// Finds the accents that decomposition has split from their letters: "é" becomes "e" and a
// combining acute, and the acute is the mark.
bool isMark(gunichar character)
{
    auto type = g_unichar_type(character);
    return type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK || type == G_UNICODE_ENCLOSING_MARK;
}

// Whether the text is an address whose scheme is written exactly "https".
bool isHTTPSAddress(const std::string& text)
{
    if (!text.starts_with("https:"))
        return false;
    auto url = Url::parse(text);
    return url && url->host();
}

// The pieces of a decoded picture that the main thread keeps.
using SharedDecoded = std::shared_ptr<std::optional<DecodedArtwork>>;

}

// The state of one search. Callbacks hold it through shared_from_this, so it must be created by
// make_shared and lives until the last of them is released.
struct TVArtworkLoader::Task : std::enable_shared_from_this<Task> {
    // A copy, so the search does not depend on the loader that started it.
    TVArtworkLoader loader;
    TVChannel channel;
    // Only a reference: after any wait, alive() has to be asked before it is used.
    TVStore& store;
    std::weak_ptr<bool> storeAlive;
    std::function<void()> finished;
    // Both paths are worked out once from the channel id; without one, that picture is neither
    // read from the cache nor written to it.
    std::optional<std::string> iconFile;
    std::optional<std::string> ogFile;

    Task(const TVArtworkLoader& owner, TVChannel searched, TVStore& target)
        : loader(owner)
        , channel(std::move(searched))
        , store(target)
        , storeAlive(target.lifetime())
        , iconFile(owner.iconCachePath(channel.id))
        , ogFile(owner.backdropCachePath(channel.id))
    {
    }

    // Expires with the store's lifetime token. hasIcon() and hasBackdrop() read the store, so
    // conditions that combine them test this first.
    bool alive() const { return !storeAlive.expired(); }
    bool hasIcon() const { return store.icons.get().contains(channel.id); }
    bool hasBackdrop() const { return store.backdrops.get().contains(channel.id); }

    // An entry is set once: a later source never replaces an earlier find.
    void setIcon(TVImage image)
    {
        // Checked again at the moment of setting, since the entry may have been filled while this
        // picture was being fetched.
        if (!image || !alive() || hasIcon())
            return;
        // The map is copied, extended and handed back whole through set(), not changed in place.
        auto icons = store.icons.get();
        icons.emplace(channel.id, std::move(image));
        store.icons.set(std::move(icons));
    }

    void setBackdrop(TVImage image)
    {
        if (!image || !alive() || hasBackdrop())
            return;
        auto backdrops = store.backdrops.get();
        backdrops.emplace(channel.id, std::move(image));
        store.backdrops.set(std::move(backdrops));
    }

    void end()
    {
        // The handler is moved out of the task first, so whatever it captured is released when the
        // call returns; a run without a handler does nothing here.
        if (auto handler = std::move(finished))
            handler();
    }

    // Runs `work` on the artwork worker and `then` with its result on the
    // main loop; the task is let go on the main thread only.
    template<typename Result>
    void onWorker(std::function<Result()> work, std::function<void(Result)> then)
    {
        // This reference keeps the task alive while the work runs, which is why `then` may capture
        // a plain `this`.
        auto self = shared_from_this();
        artworkQueue().submit([self, work = std::move(work), then = std::move(then)]() mutable {
            // Held by a shared pointer, so copying the closure copies a pointer and not the
            // decoded pictures.
            auto result = std::make_shared<Result>(work());
            // The moves empty the worker's closure, which is why that lambda is mutable; otherwise
            // the worker would keep a reference and might be the one to destroy the task.
            MainQueue::post([self = std::move(self), result, then = std::move(then)] { then(std::move(*result)); });
        });
    }

    // What the worker found on the disk; a member left empty sends the search on to the next
    // source.
    struct DiskArtwork {
        std::optional<DecodedArtwork> icon;
        std::optional<DecodedArtwork> backdrop;
    };

    // Steps 1 and 2: the user's files, then the cache, for what is missing.
    void start()
    {
        bool needIcon = !hasIcon();
        bool needBackdrop = !hasBackdrop();
        // These copies let the worker lambda run without touching the task or the store.
        auto logoPath = channel.logoPath;
        auto backdropPath = channel.backdropPath;
        auto cachedIcon = iconFile;
        auto cachedBackdrop = ogFile;
        auto limits = loader.m_fetcher.configuration().iconLimits;
        onWorker<DiskArtwork>(
            [=] {
                DiskArtwork found;
                // A chosen file that gives no picture leaves the icon empty, so the cache is still
                // tried below.
                if (needIcon && logoPath && !logoPath->empty())
                    found.icon = loadArtworkFile(*logoPath, limits);
                if (needBackdrop && backdropPath && !backdropPath->empty())
                    found.backdrop = loadArtworkFile(*backdropPath, ArtworkLimits::backdrop());
                // The cache holds the icon as PNG, drawn as a raster even
                // when it came from a drawing.
                if (needIcon && !found.icon && cachedIcon)
                    found.icon = loadArtworkFile(*cachedIcon, limits);
                if (needBackdrop && !found.backdrop && cachedBackdrop)
                    found.backdrop = loadArtworkFile(*cachedBackdrop, ArtworkLimits::backdrop());
                return found;
            },
            [this](DiskArtwork found) {
                // The store may have gone while the worker was reading; setIcon would notice, but
                // askAppStore reads the store straight away.
                if (!alive()) {
                    end();
                    return;
                }
                if (found.icon)
                    setIcon(makeTVImage(std::move(*found.icon)));
                if (found.backdrop)
                    setBackdrop(makeTVImage(std::move(*found.backdrop)));
                askAppStore();
            });
    }

    // Step 4: the app store, for the icon only.
    void askAppStore()
    {
        // With both pictures found on the disk, the search ends without a single request.
        if (hasIcon() && hasBackdrop()) {
            end();
            return;
        }
        if (hasIcon()) {
            scanHomePage();
            return;
        }
        auto self = shared_from_this();
        loader.appStoreArtworkURL(channel.id, channel.name, [self](std::optional<std::string> url) {
            if (!self->alive()) {
                self->end();
                return;
            }
            if (!url) {
                self->scanHomePage();
                return;
            }
            // The store's address is the only candidate. If its picture cannot be had, the icon
            // stays missing and the home page is searched for one.
            self->loader.m_fetcher.bestIconImage({ *url }, [self](TVImage image) {
                if (image)
                    self->storeIcon(std::move(image));
                // alive() comes first because the other two tests read the store. A backdrop still
                // missing is enough to go on to the home page.
                if (!self->alive() || (self->hasIcon() && self->hasBackdrop())) {
                    self->end();
                    return;
                }
                self->scanHomePage();
            });
        });
    }

    // Steps 5 to 7: the home page's icon candidates and preview picture.
    void scanHomePage()
    {
        auto self = shared_from_this();
        PageArtworkScanner::pageArtworkCandidates(loader.m_fetcher, channel.url.absoluteString(), [self](PageArtwork page) {
            if (!self->alive()) {
                self->end();
                return;
            }
            // An icon is already there, so the page's icon candidates are not downloaded and only
            // its preview is of use.
            if (self->hasIcon()) {
                self->fetchPreview(page.og);
                return;
            }
            // The preview address is copied into the closure because `page` is gone by the time
            // the icon arrives.
            self->loader.m_fetcher.bestIconImage(page.candidates, [self, og = page.og](TVImage image) {
                if (image)
                    self->storeIcon(std::move(image));
                if (!self->alive()) {
                    self->end();
                    return;
                }
                self->fetchPreview(og);
            });
        });
    }

    void fetchPreview(const std::optional<std::string>& og)
    {
        // Last step of the chain: from here each path leads to end(), whether or not a backdrop
        // was found.
        if (hasBackdrop() || !og) {
            end();
            return;
        }
        auto self = shared_from_this();
        loader.m_fetcher.fetch(*og, PageArtworkScanner::pageMinimumBytes, [self](std::optional<std::string> data) {
            if (!data || !self->alive()) {
                self->end();
                return;
            }
            auto file = self->ogFile;
            self->onWorker<std::optional<DecodedArtwork>>(
                [file, bytes = std::move(*data)] {
                    // Decoded before it is written, so bytes that are not a picture do not reach
                    // the cache and get read again at the next start.
                    auto decoded = decodeArtwork(bytes, ArtworkLimits::backdrop());
                    // The preview is kept exactly as the server sent it.
                    if (decoded && file)
                        writeAtomically(bytes, *file);
                    return decoded;
                },
                [self](std::optional<DecodedArtwork> decoded) {
                    // No alive() test is needed here, as setBackdrop makes its own and end() does
                    // not use the store.
                    if (decoded)
                        self->setBackdrop(makeTVImage(std::move(*decoded)));
                    self->end();
                });
        });
    }

    // Step 8: the icon goes to the cache as PNG (written on the worker) and
    // into the store at once, also when it could not be written.
    void storeIcon(TVImage image)
    {
        // Tested before the file is written as well, so an icon that comes too late does not
        // overwrite the cached one.
        if (!alive() || hasIcon())
            return;
        if (iconFile) {
            auto file = *iconFile;
            // Mutable, so that the picture is really moved into the posted closure; a const
            // capture would be copied and leave a reference on the worker.
            artworkQueue().submit([file, image]() mutable {
                if (auto png = iconPNGData(image))
                    writeAtomically(*png, file);
                // The picture is let go on the main thread, with the store's.
                MainQueue::post([image = std::move(image)] { });
            });
        }
        setIcon(std::move(image));
    }
};

// The fetcher is built from the member and not from the moved-from parameter, so m_dependencies
// has to stay declared before m_fetcher.
TVArtworkLoader::TVArtworkLoader(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
    , m_fetcher(m_dependencies.fetch)
{
}

void TVArtworkLoader::install()
{
    // The folder and the countries are read once, here; a later change of profile or locale
    // reaches the search only through another install().
    Dependencies dependencies;
    dependencies.faviconsFolder = faviconsFolder();
    dependencies.countries = processCountries();
    auto loader = std::make_shared<TVArtworkLoader>(std::move(dependencies));
    TVStore::setArtworkTask([loader](TVChannel channel, TVStore& store) { loader->run(channel, store); });
}

// The local pointer goes when this returns, and from then on the pending callbacks keep the task.
// `finished` is set before start() so that it is in place for any ending.
void TVArtworkLoader::run(const TVChannel& channel, TVStore& store, std::function<void()> finished) const
{
    auto task = std::make_shared<Task>(*this, channel, store);
    task->finished = std::move(finished);
    task->start();
}

std::optional<std::string> TVArtworkLoader::iconCachePath(const std::string& id) const
{
    // The id becomes part of a file name, so one that isSafeChannelID refuses gets no path; nor
    // does any id when the loader has no folder.
    if (!isSafeChannelID(id) || m_dependencies.faviconsFolder.empty())
        return std::nullopt;
    return joinPath(m_dependencies.faviconsFolder, "tv4-" + id + "-icon.png");
}

std::optional<std::string> TVArtworkLoader::backdropCachePath(const std::string& id) const
{
    if (!isSafeChannelID(id) || m_dependencies.faviconsFolder.empty())
        return std::nullopt;
    // The bytes are kept in whatever format the server sent, hence an extension that names none.
    return joinPath(m_dependencies.faviconsFolder, "tv-" + id + "-og.img");
}

// Keyed by channel id. A channel listed here is looked up directly, with no comparison of names.
const std::map<std::string, std::string>& TVArtworkLoader::appStoreIDs()
{
    static const std::map<std::string, std::string> ids {
        { "youtube", "544007664" },
        { "netflix", "363590051" },
        { "prime", "545519333" },
        { "disney", "1446075923" },
        { "twitch", "460177396" },
        { "spotify", "324684580" },
        { "appletv", "1174078549" },
        { "deezer", "292738169" },
    };
    return ids;
}

std::optional<std::string> TVArtworkLoader::localeRegion(std::string_view localeName)
{
    // Cuts off the encoding and the modifier: "fr_CH.UTF-8" becomes "fr_CH", and "C.UTF-8" becomes
    // "C", which has no separator and so no region.
    localeName = localeName.substr(0, localeName.find_first_of(".@"));
    size_t separator = localeName.find_first_of("_-");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string_view region = localeName.substr(separator + 1);
    // Everything after the first separator has to be letters or digits, so "zh_Hant_TW" leaves
    // "Hant_TW" and gives no region.
    if (region.empty() || !std::all_of(region.begin(), region.end(), [](char c) { return g_ascii_isalnum(c); }))
        return std::nullopt;
    std::string lowered(region);
    for (auto& c : lowered)
        c = static_cast<char>(g_ascii_tolower(c));
    return lowered;
}

std::vector<std::string> TVArtworkLoader::countriesForRegion(const std::optional<std::string>& region)
{
    // The region "ch" gives "ch" then "fr"; "fr" itself is listed once, so the same request is not
    // made twice.
    if (!region || *region == "fr")
        return { "fr" };
    return { *region, "fr" };
}

std::vector<std::string> TVArtworkLoader::processCountries()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even without a region: with LC_ALL
        // at "C", LANG is not looked at and the result is "fr" alone.
        if (value && *value)
            return countriesForRegion(localeRegion(value));
    }
    return countriesForRegion(std::nullopt);
}

std::string TVArtworkLoader::normalisedName(std::string_view name)
{
    // Text that is not valid UTF-8 gives an empty name, which appStoreArtworkURL then treats as
    // too short to search.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return {};
    // The compatibility form splits accents from their letters and also replaces variants, such as
    // a superscript two by "2".
    char* decomposed = g_utf8_normalize(name.data(), static_cast<gssize>(name.size()), G_NORMALIZE_NFKD);
    if (!decomposed)
        return {};
    std::string unmarked;
    for (const char* at = decomposed; *at; at = g_utf8_next_char(at)) {
        gunichar character = g_utf8_get_char(at);
        if (!isMark(character))
            unmarked.append(at, static_cast<size_t>(g_utf8_next_char(at) - at));
    }
    g_free(decomposed);
    // Case folding is the same in every locale.
    char* folded = g_utf8_casefold(unmarked.c_str(), static_cast<gssize>(unmarked.size()));
    std::string result;
    for (const char* at = folded; *at; at = g_utf8_next_char(at)) {
        if (isLetterOrNumber(g_utf8_get_char(at)))
            result.append(at, static_cast<size_t>(g_utf8_next_char(at) - at));
    }
    g_free(folded);
    return result;
}

// Tries the countries one at a time and stops at the first that gives an address; `done` gets
// nothing once all have failed.
void TVArtworkLoader::appStoreArtworkURL(const std::string& id, const std::string& name, URLHandler done) const
{
    // Holds the search between replies. Each request's callback owns it, so it goes away after the
    // last reply.
    struct Lookup : std::enable_shared_from_this<Lookup> {
        const TVArtworkLoader* loader { nullptr };
        std::string endpoint;
        std::vector<std::pair<std::string, std::string>> items;
        // Stays empty for a lookup by id, where the first https artwork is taken whatever the app
        // is called.
        std::optional<std::string> expected;
        std::vector<std::string> countries;
        size_t next { 0 };
        URLHandler done;

        void ask()
        {
            if (next >= countries.size()) {
                if (auto handler = std::move(done))
                    handler(std::nullopt);
                return;
            }
            auto self = shared_from_this();
            // `next` moves on before the request is sent, so the ask() made from the reply goes to
            // the following country.
            loader->appStoreQuery(endpoint, items, expected, countries[next++], [self](std::optional<std::string> url) {
                if (url) {
                    if (auto handler = std::move(self->done))
                        handler(std::move(url));
                    return;
                }
                self->ask();
            });
        }
    };

    auto lookup = std::make_shared<Lookup>();
    // The loader outlives its lookups: it is copied into every task.
    lookup->loader = this;
    lookup->countries = m_dependencies.countries;
    lookup->done = std::move(done);
    auto known = appStoreIDs().find(id);
    if (known != appStoreIDs().end()) {
        lookup->endpoint = "lookup";
        lookup->items = { { "id", known->second } };
    } else {
        std::string expected = normalisedName(name);
        // Counts characters after normalising, not bytes: "M6" gives "m6" and is not searched,
        // while "TF1" gives "tf1" and is.
        if (g_utf8_strlen(expected.c_str(), static_cast<gssize>(expected.size())) <= 2) {
            // Too short to tell apps apart: no request at all.
            lookup->countries.clear();
            // Posted and not called directly, so the handler does not run before this method has
            // returned.
            MainQueue::post([lookup] { lookup->ask(); });
            return;
        }
        lookup->endpoint = "search";
        lookup->items = { { "term", name }, { "entity", "software" }, { "limit", "5" } };
        lookup->expected = expected;
    }
    lookup->ask();
}

void TVArtworkLoader::appStoreQuery(const std::string& endpoint, std::vector<std::pair<std::string, std::string>> items,
    std::optional<std::string> expected, const std::string& country, URLHandler done) const
{
    items.emplace_back("country", country);
    std::string address = m_dependencies.appStoreOrigin + "/" + endpoint;
    for (size_t index = 0; index < items.size(); ++index) {
        address += index == 0 ? "?" : "&";
        address += percentEncodeQuery(items[index].first) + "=" + percentEncodeQuery(items[index].second);
    }
    m_fetcher.fetch(address, 20, [expected = std::move(expected), done = std::move(done)](std::optional<std::string> body) {
        // A failed request and a reply without a match look the same to the caller, which moves on
        // to the next country in both cases.
        done(body ? chooseStoreArtwork(*body, expected) : std::nullopt);
    });
}

std::optional<std::string> TVArtworkLoader::chooseStoreArtwork(std::string_view json, const std::optional<std::string>& expected)
{
    // Parsing is told not to throw; broken JSON comes back as a discarded value instead.
    auto document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    auto results = document.find("results");
    if (results == document.end() || !results->is_array())
        return std::nullopt;
    // One entry that is not an object refuses the whole reply. An empty list passes and falls
    // through to the end.
    if (!std::all_of(results->begin(), results->end(), [](const nlohmann::json& result) { return result.is_object(); }))
        return std::nullopt;
    for (const auto& result : *results) {
        auto artwork = result.find("artworkUrl512");
        if (artwork == result.end() || !artwork->is_string())
            continue;
        std::string url = artwork->get<std::string>();
        if (!isHTTPSAddress(url))
            continue;
        if (!expected)
            return url;
        auto track = result.find("trackName");
        // A missing track name becomes an empty string, which cannot begin with the expected name.
        std::string name = track != result.end() && track->is_string() ? normalisedName(track->get<std::string>()) : std::string();
        // With "canal" expected, "CANAL+ Live" normalises to "canallive" and is taken, while "Mon
        // Canal" gives "moncanal" and is passed over.
        if (name.starts_with(*expected))
            return url;
    }
    return std::nullopt;
}

}
