// What the TV mode does when the screen list changes: nothing unless a
// screen was added while the mode is closed; then, by the "tvPolicy"
// preference, it opens on the added screen, offers to (once per screen name
// for the whole run), or does nothing. Keeps the screen count and the names
// already offered. Main thread only.
#pragma once

#include "storage/SettingsEnums.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

struct TVScreen {
    std::string name;
    // The screen of the window the user works in.
    bool isMain { false };
};

struct TVScreenAction {
    enum class Kind { open, offer };
    Kind kind;
    // The index of the chosen screen in the list given.
    size_t screen;

    friend bool operator==(const TVScreenAction&, const TVScreenAction&) = default;
};

class TVScreenWatch {
public:
    explicit TVScreenWatch(size_t screenCount = 0)
        : m_screenCount(screenCount)
    {
    }

    // The added screen a change brings: walking from the last entry to the
    // first, the first that is not the main screen; the last entry when
    // every one is (or none is marked main); none for an empty list.
    static std::optional<size_t> chosenScreen(const std::vector<TVScreen>& screens);

    // The list after a change, whether the TV mode is open, and the policy.
    std::optional<TVScreenAction> screensChanged(const std::vector<TVScreen>& screens, bool tvOpen, TVPolicy policy);

    size_t screenCount() const { return m_screenCount; }
    const std::set<std::string>& asked() const { return m_asked; }

private:
    size_t m_screenCount;
    std::set<std::string> m_asked;
};

}
