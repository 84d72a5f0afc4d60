// The choices of the Logbook policy picker, shared by the Logbook page and
// the settings window so both list the same options in the same order.
#pragma once

#include "storage/SettingsEnums.h"

#include <string>
#include <vector>

namespace vantrel {

struct LogbookPolicyOption {
    LogbookPolicy policy;
    // Localised.
    std::string label;

    friend bool operator==(const LogbookPolicyOption&, const LogbookPolicyOption&) = default;
};

// "Toujours enregistrer", "Toujours demander", "Ne jamais enregistrer".
LogbookPolicyOption logbookPolicyOption(LogbookPolicy policy);
std::vector<LogbookPolicyOption> logbookPolicyOptions();

}
