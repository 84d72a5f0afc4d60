// The profile views' stylesheet (resources/css/profiles.css), loaded once
// by the first profile view that is built.
#pragma once

namespace vantrel {

bool installProfilesStylesheet();

}
