/*
 * Turns each new screen list into at most one action: the count kept from the previous call tells
 * whether a screen was added, and only then do the chosen screen and the policy matter.
 */
#include "tv/TVScreenWatch.h"

namespace vantrel {

std::optional<size_t> TVScreenWatch::chosenScreen(const std::vector<TVScreen>& screens)
{
    if (screens.empty())
        return std::nullopt;
    for (size_t index = screens.size(); index-- > 0;) {
        if (!screens[index].isMain)
            return index;
    }
    return screens.size() - 1;
}

std::optional<TVScreenAction> TVScreenWatch::screensChanged(const std::vector<TVScreen>& screens, bool tvOpen, TVPolicy policy)
{
    size_t count = screens.size();
    bool added = count > m_screenCount;
    // Stored before the early return, so a screen added while the mode is open is not taken for a
    // new one at the next change.
    m_screenCount = count;
    if (!added || tvOpen)
        return std::nullopt;
    auto chosen = chosenScreen(screens);
    if (!chosen)
        return std::nullopt;
    switch (policy) {
    case TVPolicy::always:
        return TVScreenAction { TVScreenAction::Kind::open, *chosen };
    case TVPolicy::never:
        return std::nullopt;
    case TVPolicy::ask:
        if (!m_asked.insert(screens[*chosen].name).second)
            return std::nullopt;
        return TVScreenAction { TVScreenAction::Kind::offer, *chosen };
    }
    return std::nullopt;
}

}
