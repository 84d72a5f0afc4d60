// The owner check against PAM, with service files from a folder of the
// test's own (never the machine's policy): pam_permit grants, pam_deny
// refuses, and a policy PAM cannot run leaves the check unavailable.
#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "web/OwnerAuthentication.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

const char* outcomeName(OwnerCheck outcome)
{
    switch (outcome) {
    case OwnerCheck::granted:
        return "granted";
    case OwnerCheck::refused:
        return "refused";
    case OwnerCheck::unavailable:
        return "unavailable";
    }
    return "?";
}

TEST(OwnerAuthenticationTest, thePamPolicyDecidesGrantedRefusedOrUnavailable)
{
    struct Case {
        const char* name;
        // The "vantrel" service file; none leaves the folder without one.
        std::optional<std::string> policy;
        OwnerCheck outcome;
    };
    const Case cases[] = {
        { "both steps permit", "auth required pam_permit.so\naccount required pam_permit.so\n", OwnerCheck::granted },
        { "the password is refused", "auth required pam_deny.so\naccount required pam_permit.so\n", OwnerCheck::refused },
        { "the account is refused", "auth required pam_permit.so\naccount required pam_deny.so\n", OwnerCheck::refused },
        { "a module PAM cannot load", "auth required pam_vantrel_no_such_module.so\naccount required pam_permit.so\n", OwnerCheck::unavailable },
        { "no policy at all", std::nullopt, OwnerCheck::unavailable },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        if (test.policy) {
            ASSERT_TRUE(writeAtomically(*test.policy, folder.file("vantrel")));
        }
        EXPECT_STREQ(outcomeName(checkOwnerPassword("mot de passe", folder.path())), outcomeName(test.outcome));
    }
}

TEST(OwnerAuthenticationTest, thePolicyOfTheTestFolderIsTheOnlyOneRead)
{
    // A folder with an "other" policy that denies and a "vantrel" one that
    // permits: the service's own file wins; without it, "other" applies.
    TemporaryFolder folder;
    ASSERT_TRUE(writeAtomically("auth required pam_deny.so\naccount required pam_deny.so\n", folder.file("other")));
    EXPECT_EQ(checkOwnerPassword("x", folder.path()), OwnerCheck::refused);
    ASSERT_TRUE(writeAtomically("auth required pam_permit.so\naccount required pam_permit.so\n", folder.file("vantrel")));
    EXPECT_EQ(checkOwnerPassword("x", folder.path()), OwnerCheck::granted);
}

}
}
