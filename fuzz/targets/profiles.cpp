// The profile list ("zelthProfiles" in the preferences): a damaged record is
// left out without losing the others, the damage is reported, and the
// records kept write back to the same list.
#include "FuzzSupport.h"
#include "storage/ZelthProfile.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool damaged = false;
    auto profiles = ZelthProfile::decodeList(fuzz::text(data, size), &damaged);
    std::string encoded = ZelthProfile::encodeList(profiles);
    bool damagedAgain = true;
    auto again = ZelthProfile::decodeList(encoded, &damagedAgain);
    fuzz::check(!damagedAgain, "a written profile list reads as damaged");
    fuzz::check(again == profiles, "profiles changed through encoding and decoding");
    fuzz::check(ZelthProfile::encodeList(again) == encoded, "the second encoding differs from the first");
    return 0;
}
