// What a results page gives the web research, as the page script hands it
// over: any text reads as a list of results (none for anything but an array
// of records of texts), each on an address that parses, never on the search
// service's own domain, and never more results than records.
#include "FuzzSupport.h"
#include "agents/ResearchTools.h"

#include <algorithm>
#include <cctype>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    auto results = ResearchTools::parseResults(nlohmann::json(std::string(text)));
    auto records = nlohmann::json::parse(text, nullptr, false);
    fuzz::check(results.empty() || (records.is_array() && results.size() <= records.size()), "more results than records");
    for (const auto& result : results) {
        fuzz::check(Url::parse(result.url.absoluteString()).has_value(), "a result whose address does not parse");
        std::string host = result.url.host().value_or("");
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        fuzz::check(host.find(ResearchTools::serviceDomain) == std::string::npos, "a result on the search service's own domain");
    }
    std::string observation = ResearchTools::searchObservation(results);
    fuzz::check(!observation.empty(), "an empty observation");
    return 0;
}
