// Addresses another program hands over (the command line, the desktop's
// open request): only web addresses, files and about: pages open; the rest
// are refused with a toast that says so.
#include "BrowserTestSupport.h"

#include "browser/OutsideAddresses.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;

// The mixed-case entries check that case in a scheme makes no difference to the verdict.
TEST(OutsideAddressesTest, onlyWebFileAndAboutAddressesOpen)
{
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        { "https://example.com/", true },
        { "http://example.com/page?q=1", true },
        { "HTTPS://EXAMPLE.COM/", true },
        { "file:///home/ana/page.html", true },
        { "about:blank", true },
        { "javascript:alert(document.cookie)", false },
        { "JavaScript:alert(1)", false },
        { "data:text/html,<script>alert(1)</script>", false },
        { "vbscript:msgbox(1)", false },
        { "blob:https://example.com/1234", false },
        { "ftp://example.com/file", false },
        { "quilm://history", false },
        { "mailto:ana@example.com", false },
        { "not an address", false },
        { "", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        // Each address is sorted alone, so it must land on exactly one side. Text without a
        // scheme, even the empty string, still has to yield one refused entry.
        auto sorted = sortOutsideAddresses({ test.address });
        EXPECT_EQ(sorted.accepted.size(), test.opens ? 1u : 0u);
        EXPECT_EQ(sorted.refusedSchemes.size(), test.opens ? 0u : 1u);
    }
}

class OutsideAddressesStoreTest : public BrowserStoreTest {
protected:
    // Makes the store before each test body, which dereferences it straight away.
    void SetUp() override { makeStore(); }
};

// Accepted addresses keep their order although refused ones sit between them. The toast counts
// both refusals in its title, but its subtitle names only the first scheme.
TEST_F(OutsideAddressesStoreTest, refusedAddressesAreNamedInOneToastAndTheOthersStillOpen)
{
    auto opened = admitOutsideAddresses(*store, { "https://one.example/", "javascript:alert(1)", "file:///tmp/page.html", "data:text/html,x" });
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].absoluteString(), "https://one.example/");
    EXPECT_EQ(opened[1].absoluteString(), "file:///tmp/page.html");
    ASSERT_EQ(store->toasts.get().size(), 1u);
    const auto& toast = store->toasts.get().front();
    EXPECT_EQ(toast.title, "2 adresses refusées");
    EXPECT_EQ(toast.subtitle, std::optional<std::string>("Les adresses « javascript: » ne s'ouvrent pas depuis un autre programme."));

    // Toasts are cleared between steps so that each count covers one call. A single refusal takes
    // the singular title, and a call with nothing refused must leave the list empty.
    store->toasts.set({});
    EXPECT_EQ(admitOutsideAddresses(*store, { "javascript:alert(1)" }).size(), 0u);
    ASSERT_EQ(store->toasts.get().size(), 1u);
    EXPECT_EQ(store->toasts.get().front().title, "Adresse refusée");

    store->toasts.set({});
    EXPECT_EQ(admitOutsideAddresses(*store, { "https://two.example/", "about:blank" }).size(), 2u);
    EXPECT_TRUE(store->toasts.get().empty());
}

// An empty scheme falls back to the general sentence, and one of 200 letters must be cut with an
// ellipsis. The limit of 120 is in bytes, so accented letters, guillemets and the ellipsis each
// count for more than one.
TEST(OutsideAddressesTest, aStrangeSchemeIsNeverShownAsItCame)
{
    EXPECT_EQ(refusedOutsideAddressesToast({ "" }).subtitle, std::optional<std::string>("Seules les adresses web, les fichiers et les pages about: s'ouvrent depuis un autre programme."));
    auto longScheme = refusedOutsideAddressesToast({ std::string(200, 'x') }).subtitle.value_or("");
    EXPECT_LT(longScheme.size(), 120u);
    EXPECT_NE(longScheme.find("…"), std::string::npos);
}

}
}
