// The reset's passwords step against a real gnome-keyring: only the second
// answer deletes, and only the current profile's items.
#include "TestSupport.h"

#include "library/PasswordStore.h"
#include "platform/Uuid.h"
#include "settings/FactoryReset.h"
#include "storage/ZelthProfile.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

namespace vantrel {
namespace {

// Stands for another program's items. They carry the same server and user as a login of the
// current profile, so a deletion that went by those values alone would take them too. Without
// flags, libsecret also matches on the schema name, which keeps these lookups to this schema.
const SecretSchema& otherProgramSchema()
{
    static const SecretSchema schema = {
        "org.example.OtherBrowser.Password",
        SECRET_SCHEMA_NONE,
        {
            { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

TEST(FactoryResetPasswords, onlyTheSecondAnswerDeletesAndOnlyTheCurrentProfilesItems)
{
    PasswordStore current({ ZelthProfile::passwordsServiceFor({ Uuid::random(), {}, {}, {} }) });
    PasswordStore other({ ZelthProfile::passwordsServiceFor({ Uuid::random(), {}, {}, {} }) });
    ASSERT_TRUE(current.save("a.test", "alice", "1"));
    ASSERT_TRUE(current.save("b.test", "bob", "2"));
    ASSERT_TRUE(other.save("a.test", "alice", "3"));
    ASSERT_TRUE(secret_password_store_sync(&otherProgramSchema(), SECRET_COLLECTION_DEFAULT, "autre", "4", nullptr, nullptr, "server", "a.test",
        "user", "alice", nullptr));

    // The order matters: the first pass must leave both logins in place for the second to delete.
    // Expected counts for the current profile are 2, then 0.
    for (auto passwords : { FactoryReset::Passwords::kept, FactoryReset::Passwords::deleted }) {
        FactoryReset::Steps steps;
        steps.deletePasswords = [&] { return PasswordStore::removeAllItems(current.passwordsService()).allGone(); };
        bool exited = false;
        steps.exit = [&] { exited = true; };
        FactoryReset::run(passwords, steps);
        ASSERT_TRUE(exited);
        // The removal is given only the service name, not these store objects, so both lists are
        // read again before counting.
        current.reload();
        other.reload();
        EXPECT_EQ(current.credentials.get().size(), passwords == FactoryReset::Passwords::kept ? 2u : 0u);
        EXPECT_EQ(other.credentials.get().size(), 1u);
        auto kept = secret_password_lookup_sync(&otherProgramSchema(), nullptr, nullptr, "server", "a.test", "user", "alice", nullptr);
        ASSERT_NE(kept, nullptr) << "another program's item stays";
        secret_password_free(kept);
    }
    // The last pass emptied the current profile, which leaves the other profile and the foreign
    // item. Without attributes, the clear matches on the schema name alone.
    PasswordStore::removeAllItems(other.passwordsService());
    secret_password_clear_sync(&otherProgramSchema(), nullptr, nullptr, nullptr);
}

}
}
