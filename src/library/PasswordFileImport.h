// Saved passwords from another browser's CSV export: the address, user-name
// and password columns are found by their header names (the English and
// French names several browsers write) and each usable row is saved in the
// profile's keyring through the password store. Main thread. No password is
// ever written anywhere else, nor logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class PasswordStore;

namespace BrowserImporter {

struct PasswordFileImport {
    // Rows the keyring now holds.
    int saved { 0 };
    // Usable rows the keyring refused (locked, unreachable).
    int refused { 0 };

    friend bool operator==(const PasswordFileImport&, const PasswordFileImport&) = default;
};

// The rows of a CSV text, each a list of fields. Quotes may open anywhere in
// a field; inside them a doubled quote is one quote and commas and line
// breaks are ordinary. Line feeds, carriage returns and both together end a
// row; rows whose fields are all empty vanish.
std::vector<std::vector<std::string>> parseCSV(std::string_view text);

// The index of the leftmost header cell equal to one of the aliases.
std::optional<size_t> columnIndex(const std::vector<std::string>& header, const std::vector<std::string_view>& aliases);

// The header names of each column, compared with a cell lower-cased and
// trimmed of spaces and tabs.
extern const std::vector<std::string_view> addressAliases;
extern const std::vector<std::string_view> userNameAliases;
extern const std::vector<std::string_view> passwordAliases;

// Reads the CSV file at `path` (UTF-8) and saves every usable row: an
// address that gives a host ("https://" assumed when it has no scheme) and a
// password that is not empty. An unreadable file, one that is not UTF-8 or
// lacks one of the three columns saves nothing.
PasswordFileImport importPasswordsCSV(const std::string& path, PasswordStore& passwords);
// With the profile's shared store.
PasswordFileImport importPasswordsCSV(const std::string& path);

}

}
