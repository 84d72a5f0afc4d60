// Builds the backend chosen in the settings, afresh at every call, so a
// settings change takes effect at the next question. Main thread only.
#pragma once

#include "ai/LLMBackend.h"

#include <memory>

namespace vantrel {

class SettingsStore;

// Fails with AIError::notLocal when the OpenAI-compatible server's address
// is not this computer's loopback.
AIResult<std::shared_ptr<LLMBackend>> makeBackend(SettingsStore& settings);

}
