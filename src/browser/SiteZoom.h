// The per-site zoom memory: the user-defaults dictionary "siteZoom" from a
// site host (siteHost: lower-cased, one leading "www." removed) to its page
// zoom; a host at 1.0 has no entry. The store writes it, the web layer reads
// it when a page commits.
#pragma once

#include "platform/Defaults.h"

#include <optional>
#include <string>

namespace vantrel {

// Records a host's zoom, or forgets it when the zoom is within 0.01 of 1.0.
// A stored dictionary holding anything but numbers is replaced.
void saveSiteZoom(const std::optional<std::string>& host, double zoom, Defaults& defaults = Defaults::standard());

// The remembered zoom of a host; none for a missing host, a missing entry or
// a stored dictionary holding anything but numbers.
std::optional<double> readSiteZoom(const std::optional<std::string>& host, const Defaults& defaults = Defaults::standard());

// The key of a host in the zoom memory: its site host, the one used for
// every per-site memory of the program.
std::string siteZoomKey(const std::string& host);

}
