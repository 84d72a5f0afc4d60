// Which look the TV backdrop takes for the "tvBackgroundZelth" setting. The
// value is compared exactly (case-sensitive): the horizon phases show the
// day's horizon picture, "sombre" a near-black fill, "photo" the user's
// picture when it can be read, and anything else the grey look. No toolkit:
// the rule tests without a display.
#pragma once

#include <string>

namespace vantrel {

enum class TVBackdropLook { horizon, dark, photo, grey };

// The look for a setting value; `photoReadable` says whether "tvPhotoPath"
// names a picture that could be decoded (read only for "photo").
TVBackdropLook tvBackdropLook(const std::string& value, bool photoReadable);

// Whether the value is one of the horizon phases ("auto", "jour", "coucher",
// "brume", "nuit").
bool isHorizonBackdrop(const std::string& value);

}
