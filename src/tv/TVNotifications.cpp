/*
 * Builds the shared object on first use and never destroys it.
 */
#include "tv/TVNotifications.h"

namespace vantrel {

TVNotifications& TVNotifications::shared()
{
    static TVNotifications* instance = new TVNotifications();
    return *instance;
}

}
