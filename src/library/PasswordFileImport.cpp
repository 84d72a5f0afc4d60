/*
 * Reads a browser's CSV export and saves its logins in the password store. The text is checked as
 * UTF-8, split by parseCSV() into rows of fields, and the first row is normalised so that
 * columnIndex() can locate the three needed columns. Each later row is then filtered, its address
 * reduced to a host and port, and handed to PasswordStore::save(), whose answer decides which
 * counter grows.
 */
#include "library/PasswordFileImport.h"

#include "library/ImportReaders.h"
#include "library/PasswordStore.h"
#include "platform/Url.h"

#include <glib.h>

#include <algorithm>

namespace vantrel::BrowserImporter {

// Header cells are lower-cased before the comparison, so a new alias must be written in lower case
// to match. The order within a list has no effect, since the leftmost matching column wins.
const std::vector<std::string_view> addressAliases { "url", "website", "login_uri", "origin", "web site", "site" };
const std::vector<std::string_view> userNameAliases { "username", "login_username", "user", "login", "email", "nom d'utilisateur" };
const std::vector<std::string_view> passwordAliases { "password", "login_password", "mot de passe" };

namespace {

// For two spaces, "url" and a tab, start is 2 and end is 4, which gives the three characters
// between them.
std::string_view trimmedOfSpacesAndTabs(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Expects valid UTF-8, which the import checks on the whole file first. GLib allocates the result,
// so it is copied and then freed with g_free.
std::string lowercased(std::string_view text)
{
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

}

// One pass over the bytes with a single state, inside or outside quotes. The text a,"b,""c"""
// gives two fields, a and b,"c": the inner comma is kept, each doubled quote becomes one, and the
// last quote closes the field. A quote that is never closed takes the rest of the text into its
// field.
std::vector<std::vector<std::string>> parseCSV(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool insideQuotes = false;

    // A blank line arrives here as one empty field and is dropped. The clear() calls put the
    // moved-from field and row back into a known empty state for the next row.
    auto endRow = [&] {
        row.push_back(std::move(field));
        field.clear();
        bool keep = std::any_of(row.begin(), row.end(), [](const std::string& value) { return !value.empty(); });
        if (keep)
            rows.push_back(std::move(row));
        row.clear();
    };

    size_t index = 0;
    while (index < text.size()) {
        // Working on bytes is enough for UTF-8: the separators are ASCII and cannot occur inside a
        // multi-byte character.
        char c = text[index];
        if (insideQuotes) {
            if (c == '"') {
                if (index + 1 < text.size() && text[index + 1] == '"') {
                    field.push_back('"');
                    index += 2;
                    continue;
                }
                // The closing quote: the next character is read as outside.
                insideQuotes = false;
                ++index;
                continue;
            }
            field.push_back(c);
            ++index;
            continue;
        }
        switch (c) {
        case ',':
            row.push_back(std::move(field));
            field.clear();
            break;
        case '"':
            insideQuotes = true;
            break;
        case '\n':
            endRow();
            break;
        case '\r':
            endRow();
            if (index + 1 < text.size() && text[index + 1] == '\n')
                ++index;
            break;
        default:
            field.push_back(c);
            break;
        }
        ++index;
    }
    // Text that ends without a line break still holds its last row here: after "a,b", the row has
    // a and the field has b.
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<size_t> columnIndex(const std::vector<std::string>& header, const std::vector<std::string_view>& aliases)
{
    for (size_t index = 0; index < header.size(); ++index) {
        if (std::find(aliases.begin(), aliases.end(), header[index]) != aliases.end())
            return index;
    }
    return std::nullopt;
}

PasswordFileImport importPasswordsCSV(const std::string& path)
{
    return importPasswordsCSV(path, PasswordStore::shared());
}

// Rows that are skipped as unusable appear in neither counter. A login listed twice counts as
// saved twice, the later password replacing the earlier one in the same item.
PasswordFileImport importPasswordsCSV(const std::string& path, PasswordStore& passwords)
{
    PasswordFileImport result;
    auto contents = readWholeFile(path, maximumPasswordsFileBytes);
    if (!contents || !g_utf8_validate_len(contents->data(), contents->size(), nullptr))
        return result;
    std::string_view text(*contents);
    // A spreadsheet saving "CSV UTF-8" puts a byte-order mark first; it is
    // not part of the first header name.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    auto rows = parseCSV(text);
    if (rows.empty())
        return result;
    std::vector<std::string> header;
    for (const auto& cell : rows.front())
        header.push_back(lowercased(trimmedOfSpacesAndTabs(cell)));
    auto address = columnIndex(header, addressAliases);
    auto userName = columnIndex(header, userNameAliases);
    auto password = columnIndex(header, passwordAliases);
    if (!address || !userName || !password)
        return result;
    // With the columns at 0, 2 and 3, a row needs at least four fields. Checking the highest index
    // once makes the three lookups below stay within the row.
    size_t widest = std::max({ *address, *userName, *password });

    for (size_t index = 1; index < rows.size(); ++index) {
        const auto& row = rows[index];
        if (row.size() <= widest)
            continue;
        // Only the address is trimmed. The user name and password are passed on exactly as
        // written, since spaces may belong to them.
        std::string site(trimmedOfSpacesAndTabs(row[*address]));
        if (site.find("://") == std::string::npos)
            site = "https://" + site;
        auto url = Url::parse(site);
        // Only web sites: an app's entry ("android://…@com.example.app") would
        // otherwise be offered on the web site of that name.
        if (!url || (url->scheme() != "http" && url->scheme() != "https"))
            continue;
        auto host = siteHost(*url);
        if (!host)
            continue;
        const std::string& secret = row[*password];
        if (secret.empty())
            continue;
        // The default port is passed as none, the form in which the store saves it.
        std::optional<int> port = url->port();
        if (port == 443)
            port.reset();
        if (passwords.save(*host, row[*userName], secret, port))
            ++result.saved;
        else
            ++result.refused;
    }
    return result;
}

}
