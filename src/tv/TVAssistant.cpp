/*
 * Reads a request by fixed French keywords and builds from it a service key, a search address, a
 * play flag and an answer. The text is first folded to lower case without accents, the form in
 * which the tables are written, so plain comparison is enough. The folded text picks the service
 * and the play flag, then loses its service names and filler words; what remains is
 * percent-encoded and appended to the service's search address.
 */
#include "tv/TVAssistant.h"

#include "platform/TextTrim.h"
#include "tv/TVService.h"

#include <glib.h>

#include <array>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

struct ServiceRow {
    const char* key;
    std::vector<const char*> aliases;
};

// Walked in order: the order breaks ties when a request names several.
const std::vector<ServiceRow>& serviceRows()
{
    static const std::vector<ServiceRow> rows {
        { "youtube", { "youtube" } },
        { "netflix", { "netflix" } },
        { "prime", { "prime", "amazon" } },
        { "disney", { "disney" } },
        { "twitch", { "twitch" } },
        { "spotify", { "spotify", "musique", "chanson", "playlist" } },
        { "arte", { "arte" } },
        { "francetv", { "france.tv", "france tv", "francetv" } },
        { "crunchyroll", { "crunchyroll", "anime" } },
        { "deezer", { "deezer" } },
    };
    return rows;
}

// They pick their service but stay among the search words.
bool isKeptAlias(std::string_view alias)
{
    return alias == "musique" || alias == "chanson" || alias == "playlist" || alias == "anime";
}

// Searched as substrings of the folded request. The space in "met " keeps a word such as "metal"
// from counting as a verb.
constexpr std::array playVerbs { "lance", "joue", "mets", "met ", "play", "regarde", "ecoute", "demarre" };

constexpr std::array fillers { "cherche", "trouve", "recherche", "lance", "joue", "mets", "met", "moi", "le", "la", "les", "un",
    "une", "des", "de", "du", "sur", "et", "-le", "-la", "stp", "s'il te plait", "svp", "regarder", "regarde", "ecouter",
    "ecoute", "video", "veux", "je", "voir", "demarre", "play", "zidore", "peux", "tu" };

struct SearchTemplate {
    const char* key;
    const char* base;
};

constexpr std::array searchTemplates {
    SearchTemplate { "youtube", "https://www.youtube.com/results?search_query=" },
    SearchTemplate { "netflix", "https://www.netflix.com/search?q=" },
    SearchTemplate { "prime", "https://www.primevideo.com/search/ref=atv_nb_sug?phrase=" },
    SearchTemplate { "disney", "https://www.disneyplus.com/search?q=" },
    SearchTemplate { "twitch", "https://www.twitch.tv/search?term=" },
    SearchTemplate { "spotify", "https://open.spotify.com/search/" },
    SearchTemplate { "arte", "https://www.arte.tv/fr/search/?q=" },
    SearchTemplate { "francetv", "https://www.france.tv/recherche/?q=" },
    SearchTemplate { "crunchyroll", "https://www.crunchyroll.com/search?q=" },
    SearchTemplate { "deezer", "https://www.deezer.com/search/" },
};

// Every occurrence of " word " becomes " ", left to right without overlap.
void removeWord(std::string& text, std::string_view word)
{
    // The spaces in the needle limit it to whole words, so the caller pads the text at both ends.
    // With "du", " mets du jazz " matches at 5, the copy resumes at 5 + 4 = 9, and the result is "
    // mets jazz ".
    std::string needle = " " + std::string(word) + " ";
    std::string result;
    size_t position = 0;
    while (true) {
        size_t found = text.find(needle, position);
        if (found == std::string::npos)
            break;
        result.append(text, position, found - position);
        result += ' ';
        position = found + needle.size();
    }
    result.append(text, position, std::string::npos);
    text = std::move(result);
}

bool isPunctuation(gunichar character)
{
    switch (g_unichar_type(character)) {
    case G_UNICODE_CONNECT_PUNCTUATION:
    case G_UNICODE_DASH_PUNCTUATION:
    case G_UNICODE_CLOSE_PUNCTUATION:
    case G_UNICODE_FINAL_PUNCTUATION:
    case G_UNICODE_INITIAL_PUNCTUATION:
    case G_UNICODE_OTHER_PUNCTUATION:
    case G_UNICODE_OPEN_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

bool isTrimmed(gunichar character)
{
    return character == ' ' || character == '\t' || isPunctuation(character);
}

// Trims punctuation, spaces and tabs at both ends (valid UTF-8 in).
std::string trimEnds(const std::string& text)
{
    return trimmedEnds(text, isTrimmed);
}


}

std::string TVAssistant::fold(std::string_view text)
{
    // Invalid bytes are replaced first because the GLib calls below need valid UTF-8. The repaired
    // copy passes this check, so the recursion goes one level deep.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
        return fold(valid.get());
    }
    std::unique_ptr<char, decltype(&g_free)> lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), g_free);
    std::unique_ptr<char, decltype(&g_free)> decomposed(g_utf8_normalize(lower.get(), -1, G_NORMALIZE_NFD), g_free);
    if (!decomposed)
        return lower.get();
    std::string folded;
    // Decomposed, "é" is "e" followed by a combining accent; skipping the mark leaves "e", so
    // "Écoute" becomes "ecoute".
    for (const char* cursor = decomposed.get(); *cursor; cursor = g_utf8_next_char(cursor)) {
        gunichar character = g_utf8_get_char(cursor);
        if (g_unichar_ismark(character))
            continue;
        char buffer[6];
        folded.append(buffer, static_cast<size_t>(g_unichar_to_utf8(character, buffer)));
    }
    // Recomposing restores characters that were split into parts other than marks, such as Korean
    // syllables.
    std::unique_ptr<char, decltype(&g_free)> composed(g_utf8_normalize(folded.c_str(), -1, G_NORMALIZE_NFC), g_free);
    return composed ? std::string(composed.get()) : folded;
}

Url TVAssistant::searchURL(const std::string& key, const std::string& encodedQuery)
{
    // The first template is the default for an unknown key, so YouTube has to stay at the front of
    // the table.
    const char* base = searchTemplates.front().base;
    for (const auto& entry : searchTemplates) {
        if (key == entry.key)
            base = entry.base;
    }
    if (auto url = Url::parse(std::string(base) + encodedQuery))
        return *url;
    return *Url::parse(base);
}

TVAssistant::Plan TVAssistant::plan(std::string_view text)
{
    const std::string normalized = fold(text);

    std::string key = "youtube";
    bool found = false;
    // The first row with a match wins, whatever the word order: "Lance une musique relaxante sur
    // YouTube" stops at "youtube" before "musique" can select Spotify.
    for (const auto& row : serviceRows()) {
        for (const char* alias : row.aliases) {
            if (normalized.find(alias) != std::string::npos) {
                key = row.key;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }

    bool play = false;
    for (const char* verb : playVerbs)
        play = play || normalized.find(verb) != std::string::npos;

    std::string words = " " + normalized + " ";
    // Names of all the services go, not just the chosen one's. "Mets du lo-fi sur Spotify" is "
    // mets du lo-fi sur " after this loop and " lo-fi " after the fillers.
    for (const auto& row : serviceRows()) {
        for (const char* alias : row.aliases) {
            if (!isKeptAlias(alias))
                removeWord(words, alias);
        }
    }
    for (const char* filler : fillers)
        removeWord(words, filler);
    std::string joined;
    size_t start = 0;
    // Runs of spaces collapse to one. At start == size the search finds nothing, the empty tail is
    // skipped and start moves past the end, which stops the loop.
    while (start <= words.size()) {
        size_t space = words.find(' ', start);
        if (space == std::string::npos)
            space = words.size();
        if (space > start) {
            if (!joined.empty())
                joined += ' ';
            joined.append(words, start, space - start);
        }
        start = space + 1;
    }
    // Trimmed after the join, so a lone "!" at the end goes too. A request made of removed words
    // alone, such as "Lance YouTube", leaves nothing here and is searched with its original text.
    const std::string cleaned = trimEnds(joined);

    // The words are escaped outside the unreserved set, so "&", "/" and "?"
    // in a title neither start a parameter nor a path segment.
    const std::string query = cleaned.empty() ? std::string(text) : cleaned;
    Plan result;
    result.channelID = key;
    result.url = searchURL(key, percentEncodeQuery(query));
    result.play = play;
    const TVService* service = TVService::find(key);
    result.summary = std::string(play ? "Je lance « " : "Je cherche « ") + cleaned + " » sur " + (service ? service->name : "YouTube") + ".";
    return result;
}

}
