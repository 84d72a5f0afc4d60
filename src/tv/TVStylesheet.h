// The TV mode's stylesheet (resources/css/tv.css), loaded once when the
// mode first opens.
#pragma once

namespace vantrel {

bool installTVStylesheet();

}
