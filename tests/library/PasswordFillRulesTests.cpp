// What the password filling relies on, without a keyring: which pages a
// credential may be filled into, and the owner's confirmation.
#include "LibraryTestSupport.h"

#include "library/PasswordStore.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel {
namespace {

TEST(PasswordFillRules, aCredentialFillsOnlyOverHttpsOnExactlyItsSite)
{
    struct Case {
        const char* saved;
        const char* page;
        bool fills;
        std::optional<int> port {}; // Where the password was saved: none for 443.
    };
    const Case cases[] = {
        // The port is part of the place: the item's own, 443 when it has none.
        { "bank.test", "https://bank.test:8443/", false },
        { "bank.test", "https://bank.test:443/login", true },
        { "bank.test", "https://bank.test:444/", false },
        { "bank.test", "https://bank.test:8443/", true, 8443 },
        { "bank.test", "https://www.bank.test:8443/login", true, 8443 },
        { "bank.test", "https://bank.test/", false, 8443 },
        { "bank.test", "https://bank.test:443/", false, 8443 },
        { "bank.test", "https://bank.test:9443/", false, 8443 },
        { "bank.test", "http://bank.test:8443/", false, 8443 },
        { "bank.test", "https://bank.test/login", true },
        { "bank.test", "https://www.bank.test/login", true },
        { "bank.test", "https://WWW.Bank.Test/login", true },
        { "www.bank.test", "https://bank.test/", true },
        { "bank.test", "http://bank.test/login", false },
        { "bank.test", "HTTP://bank.test/login", false },
        { "bank.test", "https://bawww.nk.test/", false },
        { "bank.test", "https://bank.www.test/", false },
        { "bank.test", "https://evilbank.test/", false },
        { "bank.test", "https://bank.test.evil/", false },
        { "bank.test", "https://login.bank.test/", false },
        { "bank.test", "https://test/", false },
        { "bank.test", "file:///bank.test/login.html", false },
        { "bank.test", "about:blank", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.saved).append(":").append(std::to_string(test.port.value_or(443))).append(" on ").append(test.page));
        EXPECT_EQ(PasswordStore::mayFill({ test.saved, "alice", false, test.port }, test::makeURL(test.page)), test.fills);
    }
    // A page without an address gets nothing filled.
    EXPECT_FALSE(PasswordStore::mayFill({ "bank.test", "alice", false }, std::nullopt));
}

TEST(PasswordFillRules, withoutAnAuthenticatorTheOwnerIsNeverTakenAsConfirmed)
{
    // Empty means no reply yet, which is not the same as a reply of false: the first check below
    // tests for emptiness, the last one reads the value.
    std::optional<bool> answer;
    PasswordStore::authenticateOwner("remplir votre mot de passe pour bank.test", [&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer); // Always later, on the main queue.
    ASSERT_TRUE(test::runUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST(PasswordFillRules, theOwnersReplyReachesTheMainQueueFromAnyThread)
{
    std::string askedReason;
    std::thread worker;
    PasswordStore::setOwnerAuthenticator([&](const std::string& reason, std::function<void(bool)> reply) {
        askedReason = reason;
        // The reply is copied into the thread because the parameter ends with this call, while the
        // worker may still be running.
        worker = std::thread([reply] { reply(true); });
    });
    std::optional<bool> answer;
    bool onMainThread = false;
    PasswordStore::authenticateOwner("remplir votre mot de passe pour bank.test", [&](bool granted) {
        answer = granted;
        // Recorded inside the callback, since only there can the thread that delivers the answer
        // be seen.
        onMainThread = MainQueue::isMainThread();
    });
    ASSERT_TRUE(test::runUntil([&] { return answer.has_value(); }));
    // The worker has to be joined before it goes out of scope: destroying a joinable std::thread
    // ends the process.
    worker.join();
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(askedReason, "remplir votre mot de passe pour bank.test");
    // The authenticator is set on the class and holds references to this test's locals, so it is
    // taken out before they go. This also restores the state without an authenticator that the
    // test above relies on.
    PasswordStore::setOwnerAuthenticator(nullptr);
}

}
}
