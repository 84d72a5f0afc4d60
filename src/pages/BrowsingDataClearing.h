// The erasure behind "Tout effacer…": the chosen library stores at once, then
// the chosen website data of the profile's network session, then the toast.
#pragma once

#include "browser/Toast.h"

#include <functional>

namespace vantrel {

struct PageEnvironment;

struct BrowsingDataChoices {
    bool history { true };
    bool cookies { true };
    bool cache { true };
    bool logbook { true };

    bool any() const { return history || cookies || cache || logbook; }
};

struct BrowsingDataClearing {
    // The website data types (WebKitWebsiteDataTypes bits) each choice erases.
    static unsigned cookieTypes();
    static unsigned cacheTypes();
    static unsigned websiteDataTypes(const BrowsingDataChoices& choices);

    // "C'est effacé", or the failure toast when WebKit could not remove the
    // website data.
    static Toast doneToast();
    static Toast failureToast();

    // Erases what `choices` ticks and posts the toast on the browser store;
    // `finished` (optional) then runs with whether everything went.
    static void clear(PageEnvironment& environment, const BrowsingDataChoices& choices, std::function<void(bool succeeded)> finished = {});
};

}
