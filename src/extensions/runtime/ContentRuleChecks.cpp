/*
 * Checks chrome.declarativeContent rules held as JSON, compares page addresses with their URL
 * filters, and turns icon pixels into PNG bytes. The functions keep no state between calls. A rule
 * has to pass ruleError before its pageUrl object goes to urlFilterMatches, which reads port
 * numbers and ranges without looking at their types again. Icon pixels are different: ruleError
 * looks only at the outer shape of imageData, and encodeImageData does the full check when the
 * icon is needed.
 */
#include "extensions/runtime/ContentRuleChecks.h"

#include "extensions/runtime/HandlerTerms.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>

namespace vantrel::contentRules {

using namespace handlerTerms;

namespace {

// These are the filter keys that take one string. Each needs its own branch in urlFilterMatches,
// because a string under a key without a branch there leaves the filter matching.
const char* const stringFilterKeys[] = { "hostContains", "hostEquals", "hostPrefix", "hostSuffix", "pathContains", "pathEquals", "pathPrefix",
    "pathSuffix", "queryContains", "queryEquals", "queryPrefix", "querySuffix", "urlContains", "urlEquals", "urlPrefix", "urlSuffix", "urlMatches",
    "originAndPathMatches" };

bool isStringFilterKey(const std::string& key)
{
    return std::any_of(std::begin(stringFilterKeys), std::end(stringFilterKeys), [&](const char* known) { return key == known; });
}

bool regexMatches(const std::string& pattern, const std::string& text)
{
    // The pattern is compiled anew for each comparison. One that does not compile counts as no
    // match, and no error is reported from here.
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, nullptr);
    if (!regex)
        return false;
    // The search is not anchored: the pattern may match anywhere in the text unless it carries its
    // own ^ or $.
    bool found = g_regex_match(regex, text.c_str(), G_REGEX_MATCH_DEFAULT, nullptr);
    g_regex_unref(regex);
    return found;
}

}

// A page address against a checked UrlFilter, as Chrome compares them: the
// address without its fragment, the host in lower case.
bool urlFilterMatches(const json& filter, const Url& url)
{
    std::string host = url.host().value_or(std::string());
    std::string path = url.path().empty() ? "/" : url.path();
    std::string query = url.query().value_or(std::string());
    // Without a '#', find gives npos and substr keeps the whole address.
    std::string bare = url.absoluteString().substr(0, url.absoluteString().find('#'));
    std::string origin = url.scheme() + "://" + host + (url.port() ? ":" + std::to_string(*url.port()) : std::string());
    auto starts = [](const std::string& text, const std::string& part) { return text.rfind(part, 0) == 0; };
    // The size comparison has to come first: with a part longer than the text, the unsigned
    // subtraction would wrap round and compare would throw.
    auto ends = [](const std::string& text, const std::string& part) { return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0; };
    // The keys are joined by "and": the first that fails ends the loop. An empty filter has
    // nothing to fail and matches every address.
    for (const auto& [key, value] : filter.items()) {
        bool matches = true;
        if (value.is_string()) {
            const std::string wanted = value.get<std::string>();
            if (key == "hostContains")
                matches = ("." + host).find(wanted) != std::string::npos;
            else if (key == "hostEquals")
                matches = host == wanted;
            else if (key == "hostPrefix")
                matches = starts(host, wanted);
            else if (key == "hostSuffix")
                matches = ends(host, wanted);
            else if (key == "pathContains")
                matches = path.find(wanted) != std::string::npos;
            else if (key == "pathEquals")
                matches = path == wanted;
            else if (key == "pathPrefix")
                matches = starts(path, wanted);
            else if (key == "pathSuffix")
                matches = ends(path, wanted);
            else if (key == "queryContains")
                matches = query.find(wanted) != std::string::npos;
            else if (key == "queryEquals")
                matches = query == wanted;
            else if (key == "queryPrefix")
                matches = starts(query, wanted);
            else if (key == "querySuffix")
                matches = ends(query, wanted);
            else if (key == "urlContains")
                matches = bare.find(wanted) != std::string::npos;
            else if (key == "urlEquals")
                matches = bare == wanted;
            else if (key == "urlPrefix")
                matches = starts(bare, wanted);
            else if (key == "urlSuffix")
                matches = ends(bare, wanted);
            else if (key == "urlMatches")
                matches = regexMatches(wanted, bare);
            else if (key == "originAndPathMatches")
                matches = regexMatches(wanted, origin + path);
        } else if (key == "schemes") {
            matches = std::find(value.begin(), value.end(), json(url.scheme())) != value.end();
        } else if (key == "ports") {
            int port = url.port().value_or(url.scheme() == "https" ? 443 : url.scheme() == "http" ? 80 : 0);
            matches = std::any_of(value.begin(), value.end(), [&](const json& entry) {
                // Both ends of a range belong to it. The unchecked reads of entry[0] and entry[1]
                // rely on ruleError having let through only pairs of integers.
                return entry.is_array() ? port >= entry[0].get<int>() && port <= entry[1].get<int>() : entry.get<int>() == port;
            });
        }
        if (!matches)
            return false;
    }
    return true;
}

// Checks a rule the extension gave and answers its error, naming the field.
std::optional<std::string> ruleError(const json& rule)
{
    // Fields are checked in a fixed order and the first error ends the check, so a rule with
    // several mistakes reports one at a time. An empty optional means the rule is accepted.
    const std::string api = "Error in invocation of declarativeContent.onPageChanged.addRules: ";
    auto wrong = [&](const std::string& field, const std::string& wanted) { return api + "'" + field + "' must be " + wanted + "."; };
    if (!rule.is_object())
        return wrong("rules", "an array of rules");
    // Null is accepted for id, priority and tags, as addRules fills them in afterwards.
    if (!member(rule, "id").is_null() && !member(rule, "id").is_string())
        return wrong("id", "a string");
    if (!member(rule, "priority").is_null() && !member(rule, "priority").is_number_integer())
        return wrong("priority", "an integer");
    if (!member(rule, "tags").is_null()) {
        const json& tags = member(rule, "tags");
        if (!tags.is_array() || !std::all_of(tags.begin(), tags.end(), [](const json& tag) { return tag.is_string(); }))
            return wrong("tags", "an array of strings");
    }
    const json& conditions = member(rule, "conditions");
    if (!conditions.is_array() || conditions.empty())
        return wrong("conditions", "a non-empty array of declarativeContent.PageStateMatcher");
    for (const auto& condition : conditions) {
        // The type is checked before the properties, so the loop below can pass over instanceType;
        // otherwise that key would be reported as unknown.
        if (member(condition, "instanceType") != "declarativeContent.PageStateMatcher")
            return wrong("conditions", "a non-empty array of declarativeContent.PageStateMatcher");
        for (const auto& [key, value] : condition.items()) {
            if (key == "instanceType")
                continue;
            if (key == "pageUrl") {
                if (!value.is_object())
                    return wrong("pageUrl", "an object");
                for (const auto& [filterKey, filterValue] : value.items()) {
                    std::string field = "pageUrl." + filterKey;
                    if (isStringFilterKey(filterKey)) {
                        if (!filterValue.is_string())
                            return wrong(field, "a string");
                        if ((filterKey == "urlMatches" || filterKey == "originAndPathMatches")) {
                            GError* error = nullptr;
                            // The flags are the same as in regexMatches, so a pattern accepted
                            // here also compiles when a page is compared.
                            GRegex* regex = g_regex_new(filterValue.get<std::string>().c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, &error);
                            if (!regex) {
                                // The text is copied before g_clear_error frees the GError that
                                // owns it.
                                std::string message = error ? error->message : "invalid";
                                g_clear_error(&error);
                                return api + "'" + field + "' is not a valid regular expression: " + message;
                            }
                            g_regex_unref(regex);
                        }
                    } else if (filterKey == "schemes") {
                        if (!filterValue.is_array() || !std::all_of(filterValue.begin(), filterValue.end(), [](const json& entry) { return entry.is_string(); }))
                            return wrong(field, "an array of strings");
                    } else if (filterKey == "ports") {
                        // The range is tested on 64-bit values, so a huge number is refused
                        // instead of being cut down to a valid port. It also keeps the later reads
                        // as int within bounds.
                        auto port = [](const json& entry) { return entry.is_number_integer() && entry.get<int64_t>() >= 0 && entry.get<int64_t>() <= 65535; };
                        if (!filterValue.is_array() || !std::all_of(filterValue.begin(), filterValue.end(), [&](const json& entry) {
                                return port(entry) || (entry.is_array() && entry.size() == 2 && port(entry[0]) && port(entry[1]));
                            }))
                            return wrong(field, "an array of ports or port ranges");
                    } else {
                        // Unknown keys are refused because urlFilterMatches would pass over them,
                        // and the rule would then match more pages than its author asked for.
                        return api + "'" + field + "' is not a known URL filter.";
                    }
                }
            } else if (key == "css") {
                // Only the type is checked, not the selector syntax. A selector the page cannot
                // parse is later treated as not found.
                if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const json& entry) { return entry.is_string(); }))
                    return wrong("css", "an array of strings");
            } else if (key == "isBookmarked") {
                if (!value.is_boolean())
                    return wrong("isBookmarked", "a boolean");
                // The check sees the rule alone and not the extension's grants: true is refused
                // and false passes.
                if (value.get<bool>())
                    return std::string("Property 'isBookmarked' requires 'bookmarks' permission.");
            } else {
                return api + "'" + key + "' is not a property of declarativeContent.PageStateMatcher.";
            }
        }
    }
    const json& actions = member(rule, "actions");
    if (!actions.is_array() || actions.empty())
        return wrong("actions", "a non-empty array of declarativeContent actions");
    for (const auto& action : actions) {
        // A missing or non-string type becomes an empty string, which fits no branch and ends at
        // the error below the loop.
        std::string type = member(action, "instanceType").is_string() ? member(action, "instanceType").get<std::string>() : std::string();
        if (type == "declarativeContent.ShowAction" || type == "declarativeContent.ShowPageAction")
            continue;
        if (type == "declarativeContent.SetIcon") {
            const json& image = member(action, "imageData");
            const json& path = member(action, "path");
            // One source is enough, and both may be given; contentRuleIcon then prefers an
            // imageData object to the path.
            if (image.is_null() && path.is_null())
                return std::string("Either the path or imageData property must be specified.");
            if (!path.is_null() && !path.is_string() && !path.is_object())
                return wrong("path", "a string or an object");
            if (!image.is_null() && !image.is_object())
                return wrong("imageData", "an ImageData or an object of ImageData");
            continue;
        }
        if (type == "declarativeContent.RequestContentScript") {
            // Both lists may be null. An action that names no files is accepted and later injects
            // nothing.
            for (const char* key : { "css", "js" }) {
                const json& files = member(action, key);
                if (!files.is_null() && (!files.is_array() || !std::all_of(files.begin(), files.end(), [](const json& entry) { return entry.is_string(); })))
                    return wrong(key, "an array of strings");
            }
            for (const char* key : { "allFrames", "matchAboutBlank" }) {
                if (!member(action, key).is_null() && !member(action, key).is_boolean())
                    return wrong(key, "a boolean");
            }
            continue;
        }
        return wrong("actions", "a non-empty array of declarativeContent actions");
    }
    return std::nullopt;
}

// The pixels of one ImageData ({width, height, data: [r, g, b, a, …]}) as a
// PNG, or none when they are not a whole image of a sensible size.
std::optional<std::string> encodeImageData(const json& image)
{
    const json& width = member(image, "width");
    const json& height = member(image, "height");
    const json& data = member(image, "data");
    if (!width.is_number_integer() || !height.is_number_integer() || !data.is_array())
        return std::nullopt;
    int64_t columns = width.get<int64_t>();
    int64_t rows = height.get<int64_t>();
    // The sides are bounded before they are multiplied, so the product stays small: at most 256 *
    // 256 * 4 = 262144 values. A 2 by 3 image needs exactly 24.
    if (columns <= 0 || rows <= 0 || columns > maximumIconSide || rows > maximumIconSide || static_cast<int64_t>(data.size()) != columns * rows * 4)
        return std::nullopt;
    std::vector<guchar> pixels;
    pixels.reserve(data.size());
    for (const auto& value : data) {
        if (!value.is_number_integer())
            return std::nullopt;
        // Values outside a byte are pulled to the nearest end, so -5 becomes 0 and 300 becomes
        // 255. A plain cast would wrap them round.
        pixels.push_back(static_cast<guchar>(std::clamp<int64_t>(value.get<int64_t>(), 0, 255)));
    }
    // The pixbuf borrows the vector's memory without copying it, and no release function is given,
    // so pixels must outlive the pixbuf. A row takes four bytes per pixel without padding: 128
    // bytes for 32 columns.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(columns), static_cast<int>(rows),
        static_cast<int>(columns * 4), nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    bool saved = pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    if (pixbuf)
        g_object_unref(pixbuf);
    if (!saved)
        return std::nullopt;
    // The size is passed because PNG data contains zero bytes, which would end a C string early.
    // The copy is made before the GLib buffer is freed.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

}
