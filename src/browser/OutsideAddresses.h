// Addresses that reach the program from outside it (the command line, the
// desktop's request to open a link or a file) open only when they are web
// addresses, files or "about:" pages. Any other scheme ("javascript:",
// "data:", a custom one) could make a page run what another program chose,
// so it is refused and the user is told why in a toast. GTK-free.
#pragma once

#include "browser/Toast.h"
#include "platform/Url.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;

// Whether an address from outside may open: http, https, file or about.
bool isOpenableFromOutside(const Url& url);

struct OutsideAddresses {
    std::vector<Url> accepted;
    // The refused addresses' schemes ("javascript"), or "" for text that is
    // no address at all; in the order given.
    std::vector<std::string> refusedSchemes;
};
OutsideAddresses sortOutsideAddresses(const std::vector<std::string>& addresses);

// The toast that names what was refused.
Toast refusedOutsideAddressesToast(const std::vector<std::string>& refusedSchemes);

// The addresses that may open, in order; the refused ones get one toast in
// `store`.
std::vector<Url> admitOutsideAddresses(BrowserStore& store, const std::vector<std::string>& addresses);

}
