/*
 * Pairs three LogbookPolicy values with their localised labels, in a fixed order that gives each
 * its index in a picker.
 */
#include "pages/LogbookPolicyOptions.h"

#include "platform/Localize.h"

namespace vantrel {

LogbookPolicyOption logbookPolicyOption(LogbookPolicy policy)
{
    switch (policy) {
    case LogbookPolicy::always:
        return { policy, L("Toujours enregistrer") };
    case LogbookPolicy::ask:
        return { policy, L("Toujours demander") };
    case LogbookPolicy::never:
        return { policy, L("Ne jamais enregistrer") };
    }
    // Reached only by a value outside the cases above, which gets an empty label.
    return { policy, {} };
}

std::vector<LogbookPolicyOption> logbookPolicyOptions()
{
    return { logbookPolicyOption(LogbookPolicy::always), logbookPolicyOption(LogbookPolicy::ask), logbookPolicyOption(LogbookPolicy::never) };
}

}
