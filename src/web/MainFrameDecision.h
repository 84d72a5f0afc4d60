// Where the extension runtime hears that a tab's main frame is about to go
// to an address (the navigation policy has not answered yet): what the
// view's settings must be for that site is set there, before any of its
// document can arrive. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace vantrel {

class WebTabController;

using MainFrameDecisionHook = std::function<void(WebTabController&, const std::string& address)>;
MainFrameDecisionHook& mainFrameDecisionHook();

}
