// Password export files saved into a real gnome-keyring in a private D-Bus
// session (scripts/with-keyring.sh).
#include "TestSupport.h"

#include "KeyringTestSupport.h"

#include "library/PasswordFileImport.h"
#include "library/PasswordStore.h"
#include "platform/FileSystem.h"
#include "storage/ZelthProfile.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using BrowserImporter::importPasswordsCSV;
using BrowserImporter::PasswordFileImport;

std::string fixture(const std::string& name)
{
    return std::string(VANTREL_TEST_FIXTURES) + "/import/" + name;
}

// Each test gets a store under a random profile's marker, so items of other tests stay out of its
// list. The destructor body runs before the members are destroyed, so the store can still name its
// marker when the items are removed.
class PasswordFileImportTest : public testing::Test {
protected:
    ~PasswordFileImportTest() override { PasswordStore::removeAllItems(store.passwordsService()); }

    // "host|user=password" of every saved item, in the store's order.
    std::vector<std::string> saved() const
    {
        // A password that cannot be read shows as "?", so a failed read breaks the comparison
        // instead of dropping the line.
        std::vector<std::string> lines;
        for (const auto& credential : store.credentials.get())
            lines.push_back(credential.id() + "=" + store.password(credential).value_or("?"));
        return lines;
    }

    std::string file(const std::string& contents)
    {
        // Each call writes the same export.csv and replaces what the last one wrote, so import one
        // file before making the next.
        std::string path = folder.file("export.csv");
        writeAtomically(contents, path);
        return path;
    }

    test::TemporaryFolder folder;
    PasswordStore store { { ZelthProfile::passwordsServiceFor({ Uuid::random(), {}, {}, {} }) } };
};

TEST_F(PasswordFileImportTest, eachBrowsersExportFillsTheKeyring)
{
    struct Case {
        const char* file;
        int saved;
    };
    const Case cases[] = {
        { "chrome-passwords.csv", 3 },
        { "firefox-logins.csv", 2 },
        { "safari-passwords.csv", 2 },
        { "french-passwords.csv", 2 },
        { "bitwarden-passwords.csv", 1 },
        { "semicolon-passwords.csv", 0 },
    };
    // The files go into one store with no clearing in between, and the counts add up to the ten
    // lines expected below: 3 + 2 + 2 + 2 + 1 + 0. The second number of a result counts the rows
    // the keyring refused.
    for (const auto& testCase : cases)
        EXPECT_EQ(importPasswordsCSV(fixture(testCase.file), store), (PasswordFileImport { testCase.saved, 0 })) << testCase.file;

    // Hosts as sites (lower case, without a leading "www."), passwords
    // exactly as written, spaces and quotes included; the app's entry, the
    // empty password and the address without a host are left out.
    EXPECT_EQ(saved(), (std::vector<std::string> {
                           "accounts.example.com|camille@example.com=pa,ss\"word",
                           "ameli.fr|camille=ameli-secret",
                           "banque.example|camille=bank-secret",
                           "example.com|camille=apple-secret",
                           "example.org|camille=  spaced secret  ",
                           "forum.example|camille=forum-secret",
                           "impots.gouv.fr|1234567890123=impots-secret",
                           "mastodon.example|camille@example.com=toot-secret",
                           "shop.example.net:8443|=nouser-secret",
                           "wikipedia.org|Camille=wiki-secret",
                       }));
    // The port the address showed goes with the item.
    for (const auto& credential : store.credentials.get()) {
        // The host holds no port, although the id reads shop.example.net:8443, so the port is
        // checked apart.
        if (credential.host == "shop.example.net") {
            EXPECT_TRUE(PasswordStore::isForPort(credential, 8443));
        }
    }
}

TEST_F(PasswordFileImportTest, headersAreRecognisedWhateverTheirCaseAndSpaces)
{
    const std::pair<const char*, const char*> cases[] = {
        { "URL,Username,Password", "https://www.site.example/,camille,secret" },
        { " Url ,\tUSER,password ", "https://www.site.example/,camille,secret" },
        { "\xEF\xBB\xBFurl,login,mot de passe", "https://www.site.example/,camille,secret" },
        // The leftmost address column is the one read.
        { "website,login_username,url,login_password", "https://www.site.example/,camille,https://other.example/,secret" },
    };
    // All four rows come down to the same account, so each import reports one saved row while the
    // list still ends with a single entry. In the last case site.example comes from the website
    // column, and other.example from the url column must not appear.
    for (const auto& [header, row] : cases)
        EXPECT_EQ(importPasswordsCSV(file(std::string(header) + "\n" + row + "\n"), store).saved, 1) << header;
    EXPECT_EQ(saved(), (std::vector<std::string> { "site.example|camille=secret" }));
}

TEST_F(PasswordFileImportTest, filesWithoutUsableRowsSaveNothing)
{
    // "pass" is not taken for a password header, and \xE9 before a comma is an é in Latin-1 but no
    // valid UTF-8 sequence. A row that cannot be used is not counted as refused either: the result
    // equals an untouched PasswordFileImport.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "header only", "url,username,password\n" },
        { "no password column", "url,username,pass\nhttps://a.example/,u,p\n" },
        { "not UTF-8", "url,username,password\nhttps://a.example/,caf\xE9,p\n" },
        { "rows too short", "url,username,password\nhttps://a.example/,u\n" },
    };
    for (const auto& [name, contents] : cases)
        EXPECT_EQ(importPasswordsCSV(file(contents), store), (PasswordFileImport {})) << name;
    // A missing file and a folder in place of a file give the same empty result as a file without
    // rows.
    EXPECT_EQ(importPasswordsCSV(folder.file("missing.csv"), store), (PasswordFileImport {}));
    EXPECT_EQ(importPasswordsCSV(folder.path(), store), (PasswordFileImport {}));
    EXPECT_TRUE(store.credentials.get().empty());
}

TEST_F(PasswordFileImportTest, theSameAccountTwiceKeepsTheSecondPassword)
{
    auto result = importPasswordsCSV(file("url,username,password\nhttps://a.example/,u,first\nhttps://www.a.example/login,u,second\n"), store);
    // The count is of rows written, not of accounts: both addresses come down to a.example with
    // user u, so two rows go into one item and the later one wins.
    EXPECT_EQ(result.saved, 2);
    EXPECT_EQ(saved(), (std::vector<std::string> { "a.example|u=second" }));
}

TEST_F(PasswordFileImportTest, rowsTheKeyringRefusesAreNotCounted)
{
    // Declared outside the inner scope because the keyring has to be unlocked again, by the
    // destructor of the lock, before the store is read and cleaned up.
    PasswordFileImport result;
    {
        test::LockedKeyring locked;
        result = importPasswordsCSV(fixture("firefox-logins.csv"), store);
    }
    EXPECT_EQ(result, (PasswordFileImport { 0, 2 }));
    // Reading the keyring afresh shows that nothing was written, which the store's own list alone
    // could not prove.
    store.reload();
    EXPECT_TRUE(store.credentials.get().empty());
}

}
}
