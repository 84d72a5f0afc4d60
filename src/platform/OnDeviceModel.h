// The system's built-in language model. Linux has none: the model is never
// available, and the reason says so plainly. The generation errors such a
// model reports are named here so the backends can translate them.
#pragma once

#include <string>

namespace vantrel {

class OnDeviceModel {
public:
    // Whether the system offers a built-in model that can answer now.
    static bool isAvailable();

    // Why it cannot answer, in French, for the user.
    static std::string unavailableReason();
};

// A failure of the built-in model while it generates.
struct GenerationError {
    enum class Kind { exceededContextWindowSize, guardrailViolation, unsupportedLanguageOrLocale, other };
    Kind kind { Kind::other };
    // The model's own description, used for the other kinds.
    std::string description;
};

}
