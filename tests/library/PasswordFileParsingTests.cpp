// The CSV reading of password export files, without a keyring.
#include "library/PasswordFileImport.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace BrowserImporter;
using Rows = std::vector<std::vector<std::string>>;

// A line holding nothing but a comma is dropped when a line end closes it, so
// "a,b\n\n\r\n,\nc,d\n" gives two rows. The same lone comma at the very end of the text stays, as
// a row of two empty cells.
TEST(PasswordCSV, quotesLineEndsAndBlankLines)
{
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    };
    // A quote switches quoting on or off wherever it stands in a field: in ab"c,d"e,f the first
    // comma is text and the second one separates, giving abc,de and f.
    const Case cases[] = {
        { "plain", "a,b\nc,d\n", { { "a", "b" }, { "c", "d" } } },
        { "no final line end", "a,b\nc,d", { { "a", "b" }, { "c", "d" } } },
        { "Windows line ends", "a,b\r\nc,d\r\n", { { "a", "b" }, { "c", "d" } } },
        { "old Mac line ends", "a,b\rc,d", { { "a", "b" }, { "c", "d" } } },
        { "blank lines vanish", "a,b\n\n\r\n,\nc,d\n", { { "a", "b" }, { "c", "d" } } },
        { "quoted comma", "\"x,y\",z", { { "x,y", "z" } } },
        { "doubled quote", "\"say \"\"hi\"\"\",z", { { "say \"hi\"", "z" } } },
        { "line break inside quotes", "\"one\ntwo\",z\r\n\"three\r\nfour\",w", { { "one\ntwo", "z" }, { "three\r\nfour", "w" } } },
        { "quotes opening mid-field", "ab\"c,d\"e,f", { { "abc,de", "f" } } },
        { "empty quoted fields", "\"\",\"\",x", { { "", "", "x" } } },
        { "ends inside quotes", "a,\"bc", { { "a", "bc" } } },
        { "ends right after a quote", "a,\"bc\"", { { "a", "bc" } } },
        { "ends with a comma", "a,", { { "a", "" } } },
        { "a lone comma at the end is kept", "a,b\n,", { { "a", "b" }, { "", "" } } },
        { "empty", "", {} },
        { "semicolons are no separators", "url;user;pass\nx;y;z", { { "url;user;pass" }, { "x;y;z" } } },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(parseCSV(testCase.text), testCase.rows) << testCase.name;
}

TEST(PasswordCSV, columnsAreFoundByTheLeftmostCellNamingThem)
{
    EXPECT_EQ(columnIndex({ "name", "url", "username", "password" }, addressAliases), 1u);
    // Both website and url name the address here; the position in the header decides, so cell 0
    // wins over cell 2.
    EXPECT_EQ(columnIndex({ "website", "x", "url" }, addressAliases), 0u);
    EXPECT_EQ(columnIndex({ "site", "nom d'utilisateur", "mot de passe" }, userNameAliases), 1u);
    EXPECT_EQ(columnIndex({ "site", "nom d'utilisateur", "mot de passe" }, passwordAliases), 2u);
    // The cell pass is not among the password names, and no index comes back rather than a guess
    // such as the last column.
    EXPECT_EQ(columnIndex({ "url", "user", "pass" }, passwordAliases), std::nullopt);
    EXPECT_EQ(columnIndex({}, addressAliases), std::nullopt);
}

}
}
