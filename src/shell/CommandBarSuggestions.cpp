/*
 * Turns the text of the command bar into a list of rows, each holding a closure that does its work
 * when the row is chosen. The trimmed text picks the mode in a fixed order: a leading "?" while
 * the AI setting is on, a leading ">", an empty text, and everything else. The small builders
 * above the public functions make the closures, which capture the stores by reference, so both
 * stores must outlive any list built from them. Tabs, favorites, addresses and texts are captured
 * by value and do not depend on the list's sources staying unchanged.
 */
#include "shell/CommandBarSuggestions.h"

#include "browser/BrowserStore.h"
#include "browser/UrlForInput.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "platform/Localize.h"
#include "shell/CommandActions.h"
#include "storage/SettingsStore.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

// Returned by reference, so that setAgentAsker() can replace the function and askAction() can look
// it up at the moment a row runs. An asker installed after a list was built still serves that
// list's rows.
AgentAsker& installedAsker()
{
    static AgentAsker asker;
    return asker;
}

constexpr Animation commandSpring = Animation::spring(0.45, 0.84);
constexpr Animation recordInsertionSpring = Animation::spring(0.42, 0.82);

bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

bool isASCII(std::string_view text)
{
    // The loop variable has to be unsigned: where char is signed, a UTF-8 byte such as 0xC3 would
    // be negative and pass for ASCII.
    for (unsigned char character : text) {
        if (character >= 0x80)
            return false;
    }
    return true;
}

// Whether the lower-cased `text` contains `needle` (already lower-cased).
// Runs for every tab and favorite on every keystroke, so an ASCII needle is
// looked for without building the lower-cased copy: only two characters
// lower-case into ASCII letters ("İ" into "i̇", the Kelvin sign into "k"), and
// a text holding either takes the full path.
bool lowercasedContains(std::string_view text, std::string_view needle)
{
    if (!isASCII(needle) || text.find("\xC4\xB0") != std::string_view::npos || text.find("\xE2\x84\xAA") != std::string_view::npos)
        return contains(lowercasedForSearch(text), needle);
    if (needle.empty())
        return true;
    if (needle.size() > text.size())
        return false;
    // The bound is a sum because the sizes are unsigned. "bc" in "abc" is tried at 0 and 1. The
    // bytes of a multi-byte UTF-8 character are all 0x80 or above and g_ascii_tolower leaves them
    // as they are, so an ASCII needle cannot match inside one.
    for (size_t start = 0; start + needle.size() <= text.size(); ++start) {
        size_t index = 0;
        while (index < needle.size() && g_ascii_tolower(text[start + index]) == needle[index])
            ++index;
        if (index == needle.size())
            return true;
    }
    return false;
}

// The emptiness test has to come first, as front() on an empty view is undefined.
bool startsWith(std::string_view text, char character)
{
    return !text.empty() && text.front() == character;
}

// "t", "f", "b" or "h" followed by the record's id.
std::string recordID(const char* kind, const Uuid& id)
{
    std::string text(kind);
    text.append(id.text());
    return text;
}

std::string withoutWww(std::string host)
{
    for (size_t at = host.find("www."); at != std::string::npos; at = host.find("www.", at))
        host.erase(at, 4);
    return host;
}

// A missing address and an address without a host give the same empty result; callers that need
// text replace it with an empty string.
std::optional<std::string> hostOf(const std::optional<Url>& url)
{
    if (!url)
        return std::nullopt;
    return url->host();
}

bool showsWebPage(const BrowserTab& tab)
{
    return !tab.internalPage.get().has_value();
}

// A web page that a page command can act on: the active tab shows no
// internal page and has its web view.
bool webPageIsActive(BrowserStore& browser)
{
    auto tab = browser.activeTab();
    return tab && showsWebPage(*tab) && tab->controller;
}

// Tests for a usable web page before the command is run and shows the browser's notice otherwise.
// A temporary CommandActions is enough here, because handlers are installed through static
// functions and do not belong to one object.
void runPageCommand(BrowserStore& browser, SettingsStore& settings, const char* action)
{
    if (!webPageIsActive(browser)) {
        browser.notifyNoWebPage();
        return;
    }
    // The capture and Media Pin work is installed by their subsystem; until
    // then the command says so.
    CommandActions(browser, settings).run(action);
}

// Maps a position in commandBarCommands() to its action. The two are tied by order alone:
// inserting or moving a table entry means renumbering the cases here, or a title would run another
// command's work. The last entry, index 10, is the one that reaches the default case.
std::function<void()> commandAction(size_t index, BrowserStore& browser, SettingsStore& settings)
{
    switch (index) {
    case 0:
        return [&browser] { browser.perform(commandSpring, [&browser] { browser.toggleSplit(); }); };
    case 1:
        return [&browser, &settings] { runPageCommand(browser, settings, "shot"); };
    case 2:
        return [&browser, &settings] { runPageCommand(browser, settings, "shotFull"); };
    case 3:
        return [&browser, &settings] { runPageCommand(browser, settings, "mediaPin"); };
    case 4:
        return [&browser] { browser.toggleAudioFocus(); };
    case 5:
        // The active tab is looked up when the row runs, not when the list is built, so a tab
        // change in between is respected.
        return [&browser] { browser.openGhostTab(browser.activeTab()); };
    case 6:
    case 7:
    case 8: {
        static constexpr LibrarySection sections[] = { LibrarySection::notebook, LibrarySection::logbook, LibrarySection::history };
        // Index 7, the Logbook, gives sections[1]. The section is then captured by value, since
        // the index means nothing once the row exists.
        LibrarySection section = sections[index - 6];
        return [&browser, section] { browser.perform(commandSpring, [&browser, section] { browser.toggleLibrary(section); }); };
    }
    case 9:
        return [&browser] { browser.showDropzone.set(!browser.showDropzone.get()); };
    default:
        return [&browser, &settings] { CommandActions(browser, settings).run("layout"); };
    }
}

// Opens the agent panel before passing the question on, so the panel shows even when no asker is
// installed. An empty question, from a lone "?", does nothing at all.
std::function<void()> askAction(BrowserStore& browser, std::string question)
{
    return [&browser, question = std::move(question)] {
        if (question.empty())
            return;
        browser.showAgents.set(true);
        if (auto& asker = installedAsker())
            asker(question, browser);
    };
}

// The address row and the search row both use this action with the text as typed; how to read that
// text is left to openCommandBarText(). The closure owns its copy, as the field may have changed
// by the time it runs.
std::function<void()> openTextAction(BrowserStore& browser, std::string text, bool newTab)
{
    return [&browser, text = std::move(text), newTab] { browser.openCommandBarText(text, newTab); };
}

// A bookmark or a history entry. Without an active tab the record opens in
// a new tab, as typed text does, rather than going nowhere.
std::function<void()> openRecordAction(BrowserStore& browser, Url url, bool newTab)
{
    return [&browser, url = std::move(url), newTab] {
        if (!newTab) {
            // The active tab is reused when no new tab was asked for; without one, control falls
            // through to the creation below.
            if (auto active = browser.activeTab()) {
                active->load(url);
                return;
            }
        }
        // Private mode is read when the row runs, so the new tab follows the mode in force at that
        // moment rather than the one the list was built in.
        auto tab = BrowserTab::create({ .url = url, .isPrivate = browser.privateMode.get(), .createdAt = browser.currentTime() });
        tab->store = browser.weakHandle();
        // The inner closure captures the local tab by reference, so this relies on perform()
        // calling it before it returns. Selecting the tab and scheduling the session save come
        // after the insertion, outside the spring.
        browser.perform(recordInsertionSpring, [&browser, &tab] { browser.insertTab(nullptr, tab); });
        browser.select(tab);
        browser.scheduleSessionSave();
    };
}

// The caller chooses the second line: a fixed phrase for recent tabs, the host for matching ones.
// The action holds a shared pointer, which keeps the tab object alive for as long as the row's
// closure exists.
Suggestion tabSuggestion(BrowserStore& browser, const std::shared_ptr<BrowserTab>& tab, std::string subtitle)
{
    auto host = hostOf(tab->url.get());
    return Suggestion {
        .id = recordID("t", tab->id),
        .icon = "square.on.square",
        .host = host,
        .title = tab->displayTitle(),
        .subtitle = std::move(subtitle),
        .badge = std::string(L("Onglet")),
        .run = [&browser, tab] { browser.select(tab); },
    };
}

void appendRecentTabs(std::vector<Suggestion>& list, BrowserStore& browser)
{
    auto tabs = BrowserStore::flattenTabs(browser.currentTabs());
    // Sorts a local copy, most recently active first, leaving the browser's own order alone. The
    // stable sort keeps tabs with equal times in tree order.
    std::stable_sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a->lastActive > b->lastActive; });
    if (tabs.size() > 5)
        tabs.resize(5);
    // Internal pages are left out after the cut to five, so they use up places: two of them among
    // the five leave three rows.
    for (const auto& tab : tabs) {
        if (showsWebPage(*tab))
            list.push_back(tabSuggestion(browser, tab, L("Aller à l'onglet")));
    }
}

// Expects a trimmed, non-empty text. The order of the blocks is both the display order and the
// priority, because the cut at the end drops rows from the back. Tabs and favorites are matched
// against the lower-cased copy, while titles and actions keep the text as typed.
void appendGeneral(std::vector<Suggestion>& list, const CommandBarSources& sources, bool newTab, const std::string& q)
{
    BrowserStore& browser = sources.browser;
    SettingsStore& settings = sources.settings;
    std::string ql = lowercasedForSearch(q);
    SearchEngine engine = settings.searchEngine.get();

    // A dot and no space make the text look like an address: "example.com" gets this row, "version
    // 2.0" and "localhost" do not.
    if (!contains(q, " ") && contains(q, ".")) {
        Url url = urlForInput(q, engine);
        list.push_back(Suggestion {
            .id = "url",
            .icon = "globe",
            .host = url.host(),
            .title = url.absoluteString(),
            .subtitle = L("Ouvrir l'adresse"),
            .run = openTextAction(browser, q, newTab),
        });
    }
    // Added whatever the text is, so this mode cannot give an empty list. Without an address row
    // it comes first.
    list.push_back(Suggestion {
        .id = "search",
        .icon = "magnifyingglass",
        .title = q,
        .subtitle = L("Rechercher avec ") + searchEngineLabel(engine),
        .run = openTextAction(browser, q, newTab),
    });

    // Tabs in tree order, until the list holds five rows.
    for (const auto& tab : BrowserStore::flattenTabs(browser.currentTabs())) {
        // The five include the rows already there: "news" leaves room for four tabs, "news.org",
        // which also has an address row, for three.
        if (list.size() >= 5)
            break;
        const auto& url = tab->url.get();
        // A tab without an address can still match by its title. Unlike the recent tabs, internal
        // pages are not filtered out here.
        bool matches = lowercasedContains(tab->displayTitle(), ql) || (url && lowercasedContains(url->absoluteString(), ql));
        if (matches)
            list.push_back(tabSuggestion(browser, tab, withoutWww(hostOf(url).value_or(std::string()))));
    }

    // Favorites have no limit of their own; the final cut is what bounds them, so many matches
    // push out the records that follow.
    for (const auto& favorite : browser.favorites.get()) {
        if (!lowercasedContains(favorite.title, ql) && !lowercasedContains(favorite.url.absoluteString(), ql))
            continue;
        auto host = favorite.url.host();
        list.push_back(Suggestion {
            .id = recordID("f", favorite.id),
            .icon = "star",
            .host = host,
            .title = favorite.title,
            .subtitle = host.value_or(std::string()),
            .badge = std::string(L("Favori")),
            .run = [&browser, favorite] { browser.openFavorite(favorite); },
        });
    }

    // Private browsing leaves the profile's records alone.
    if (!browser.privateMode.get()) {
        // The store gets the text as typed, not the lower-cased copy, and is asked for three
        // records at most.
        if (sources.bookmarks) {
            for (const auto& bookmark : sources.bookmarks->search(q, 3)) {
                auto host = bookmark.url.host();
                list.push_back(Suggestion {
                    .id = recordID("b", bookmark.id),
                    .icon = "bookmark",
                    .host = host,
                    .title = bookmark.title,
                    .subtitle = host.value_or(std::string()),
                    .badge = std::string(L("Signet")),
                    .run = openRecordAction(browser, bookmark.url, newTab),
                });
            }
        }
        if (sources.history) {
            // An entry without a title shows its full address instead, so that the row is not
            // blank. These rows carry no badge.
            for (const auto& entry : sources.history->search(q, 5)) {
                auto host = entry.url.host();
                list.push_back(Suggestion {
                    .id = recordID("h", entry.id),
                    .icon = "clock",
                    .host = host,
                    .title = entry.title.empty() ? entry.url.absoluteString() : entry.title,
                    .subtitle = host.value_or(std::string()),
                    .run = openRecordAction(browser, entry.url, newTab),
                });
            }
        }
    }

    // Offered for texts that read like a question: more than one word and over 12 characters as a
    // reader counts them. "météo demain" has 12 and is not offered, though it takes 14 bytes in
    // UTF-8; "météo à Paris" has 13 and is.
    if (settings.aiEnabled.get() && contains(q, " ") && userPerceivedLength(q) > 12) {
        list.push_back(Suggestion {
            .id = "askai",
            .icon = "sparkles",
            .title = std::string(L("Demander aux Narvés : « ")) + q + " »",
            .subtitle = L("Recherche invisible, réponse locale avec sources"),
            .run = askAction(browser, q),
        });
    }

    // One search row, four tabs, three bookmarks, five history entries and the question make 14;
    // the cut to nine keeps the first history entry and drops everything after it.
    if (list.size() > commandBarGeneralLimit)
        list.resize(commandBarGeneralLimit);
}

}

const std::vector<CommandBarCommand>& commandBarCommands()
{
    // Titles stay untranslated here and go through L() when a row is built. The row ids use the
    // untranslated form and so do not vary with the language.
    static const std::vector<CommandBarCommand> commands {
        { "rectangle.split.2x1", "Scinder la vue" },
        { "camera.aperture", "Capture propre" },
        { "doc.richtext", "Capture page entière" },
        { "pip.enter", "Media Pin" },
        { "waveform", "Focus Audio" },
        { "theatermasks", "Onglet fantôme" },
        { "book.pages", "Notebook" },
        { "archivebox", "Logbook" },
        { "clock.arrow.circlepath", "Historique" },
        { "tray.and.arrow.down", "Dropzone" },
        { "sidebar.left", "Basculer barre latérale / haut" },
    };
    return commands;
}

// Replaces any earlier asker. An empty function is accepted and brings back the state in which a
// question just opens the panel.
void setAgentAsker(AgentAsker asker)
{
    installedAsker() = std::move(asker);
}

std::vector<Suggestion> commandBarSuggestions(const CommandBarSources& sources, bool newTab, std::string_view text)
{
    std::vector<Suggestion> list;
    std::string q = trimmingWhitespace(text);

    // With the AI setting off, a text starting with "?" falls through to the general mode,
    // question mark included.
    if (startsWith(q, '?') && sources.settings.aiEnabled.get()) {
        // The prefix test has shown that the text is not empty, so cutting one byte is in range,
        // and "?" is a single byte in UTF-8.
        std::string question = trimmingWhitespace(std::string_view(q).substr(1));
        list.push_back(Suggestion {
            .id = "ask",
            .icon = "sparkles",
            .title = question.empty() ? std::string(L("Demander aux Narvés…")) : question,
            .subtitle = L("Narvés · 100 % local"),
            .badge = std::string("↩"),
            .run = askAction(sources.browser, question),
        });
        return list;
    }

    if (startsWith(q, '>')) {
        std::string key = trimmingWhitespace(lowercasedForSearch(std::string_view(q).substr(1)));
        const auto& commands = commandBarCommands();
        // The key is compared with the translated title. An empty key is contained in every title,
        // so ">" alone lists the whole table; in French, ">capt" leaves the two captures. Each row
        // gets its action by table index, not by its position in the filtered list.
        for (size_t index = 0; index < commands.size(); ++index) {
            std::string title = L(commands[index].title);
            if (!contains(lowercasedForSearch(title), key))
                continue;
            list.push_back(Suggestion {
                .id = std::string("cmd") + commands[index].title,
                .icon = commands[index].icon,
                .title = title,
                .subtitle = L("Commande"),
                .run = commandAction(index, sources.browser, sources.settings),
            });
        }
        return list;
    }

    // Text made of nothing but whitespace was trimmed to empty and ends up here too.
    if (q.empty()) {
        appendRecentTabs(list, sources.browser);
        return list;
    }

    appendGeneral(list, sources, newTab, q);
    return list;
}

std::string commandBarLeadingSymbol(std::string_view text)
{
    if (startsWith(text, '?'))
        return "sparkles";
    if (startsWith(text, '>'))
        return "command";
    return "magnifyingglass";
}

std::string searchEngineLabel(SearchEngine engine)
{
    // Each engine has its own case and there is no default, which lets the compiler warn when one
    // is added. The return after the switch covers a value outside the enum.
    switch (engine) {
    case SearchEngine::duckduckgo:
        return "DuckDuckGo";
    case SearchEngine::startpage:
        return "Startpage";
    case SearchEngine::qwant:
        return "Qwant";
    case SearchEngine::ecosia:
        return "Ecosia";
    case SearchEngine::google:
        return "Google";
    }
    return "DuckDuckGo";
}

// Counts what a reader sees as one character: "e" followed by a combining accent is two code
// points but counts once. The byte length is narrowed to 32 bits for ICU, so the text must fit in
// that range.
size_t userPerceivedLength(std::string_view text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Making the iterator costs more than using it; one per thread serves
    // every keystroke.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    // Without an iterator the count falls back to code points, which is higher for combined
    // characters. The initializer runs once per thread, so a failed creation stays in force for
    // that thread.
    if (!characters)
        return static_cast<size_t>(unicode.countChar32());
    // The iterator refers to this local string without owning it, so it has to be given the new
    // text on each call before it is moved.
    characters->setText(unicode);
    size_t count = 0;
    // It starts at position 0, and each step lands on the end of one character, so the steps are
    // the count. An empty text reports DONE at once and gives 0.
    for (int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE; boundary = characters->next())
        ++count;
    return count;
}

}
