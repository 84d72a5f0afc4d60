// A clicked link whose scheme the browser does not load itself (mailto:, a
// chat or music application…): the user is asked, and the address is handed
// to the application the desktop registered for it. Nothing is remembered;
// every click asks again.
#pragma once

#include "platform/Url.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace vantrel {

// Asks "Ouvrir « <application> » ?" over `window` (or on its own without
// one) and opens the address in that application when the user agrees. An
// ignored scheme ("smb", "ssh", …) or one no application handles shows
// nothing.
void promptExternalApplication(const Url& url, const std::optional<std::string>& pageHost, GtkWindow* window);

}
