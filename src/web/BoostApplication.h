// Puts a site's Boost into a tab's page: one style element "zelth-boost"
// whose text is the Boost's style text, and the Boost's page zoom. The tab
// controller applies an active Boost when a page commits and again when it
// finishes; the Boost panel applies every change at once. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

struct Boost;
class WebTabController;

// Applies the stored Boost of `host` (the default one when there is none or
// no host is given). The style element is made once per document and its
// text replaced each time; the user's CSS becomes its text, never markup.
// The page zoom is left alone only when both it and the Boost's are 1.
void applyBoost(WebTabController& controller, const std::optional<std::string>& host);
// Applies this Boost (what the panel shows while it edits one).
void applyBoost(WebTabController& controller, const Boost& boost);

// The script that writes `styleText` into the page's "zelth-boost" element.
std::string boostScript(const std::string& styleText);

// Hooks the Boost into the controllers' page life.
void installBoostApplication();

}
