// Link cleaning: well-known tracking parameters taken out of an address's
// query. The navigation policy cleans main-frame navigations when the
// setting asks for it; copying a link cleans it always. Pure and GTK-free.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string_view>

namespace vantrel {

// Whether a query item named `name` (any case) is a tracking parameter on a
// page of `host` (as the address writes it).
bool isTrackingParameter(std::string_view name, std::string_view host);

// The address without its tracking parameters, or none when there is
// nothing to remove. Every other part of the address, and every kept item
// (name, value, case, order, repeats), stays exactly as written; a query
// left empty is removed with its "?".
std::optional<Url> cleanTrackingParameters(const Url& url);

}
