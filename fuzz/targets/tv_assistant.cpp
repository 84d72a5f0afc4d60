// Requests to the TV assistant, typed, dictated or sent from a paired phone:
// every text gives a plan for a known service whose address is that
// service's search page on its own https host, with the words escaped so
// they stay in the query (or in the last path segment).
#include "FuzzSupport.h"
#include "tv/TVAssistant.h"

#include <glib.h>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(fuzz::text(data, size));
    auto plan = TVAssistant::plan(text);
    fuzz::check(plan.channelID.has_value(), "a plan without a service");
    const Url expected = TVAssistant::searchURL(*plan.channelID, "");
    const std::string& base = expected.absoluteString();
    const std::string& address = plan.url.absoluteString();
    fuzz::check(address.compare(0, base.size(), base) == 0, "the address left the service's search page");
    fuzz::check(plan.url.scheme() == "https" && plan.url.host() == expected.host(), "the address changed host");
    for (char c : address.substr(base.size()))
        fuzz::check(g_ascii_isalnum(c) || c == '%' || c == '-' || c == '.' || c == '_' || c == '~', "an unescaped character in the words");
    fuzz::check(g_utf8_validate(plan.summary.data(), static_cast<gssize>(plan.summary.size()), nullptr), "an answer that is not UTF-8");
    return 0;
}
