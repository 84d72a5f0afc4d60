// Puts the onboarding into the root view's place for it, at start.
#pragma once

namespace vantrel {

void installOnboarding();

}
