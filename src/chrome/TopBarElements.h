// Which elements the top bar's tool row shows, leading to trailing, for the
// "show…" settings and the agents' state. A pure function, so the rules are
// read and tested apart from the widgets that follow them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantrel {

enum class TopBarElement {
    leadingSpace,
    back,
    forward,
    reload,
    home,
    tabChips,
    favorites,
    divider,
    spaceSwitcher,
    themeButton,
    notebook,
    dropzone,
    split,
    memoryChip,
    downloads,
    notices,
    agentsButton,
    sleepingMascot,
    privateMode,
    settings,
};

struct TopBarFlags {
    bool showNavButtons { true };
    bool showHomeButton { true };
    bool showEssentials { true };
    bool showSpaceStrip { true };
    bool showLibraryChips { true };
    bool showActivity { true };
    bool showMascot { true };
    bool aiEnabled { true };
    bool hideZidoreWhenOff { false };
};

std::vector<TopBarElement> topBarElements(const TopBarFlags& flags);

// The agents' element: the button while AI is on, the sleeping mascot while
// it is off (unless hidden), or nothing.
enum class AgentsElement { none, button, sleeping };
AgentsElement agentsElement(const TopBarFlags& flags);

// How many favourites the bar shows: none when hidden, at most six.
size_t topBarFavoriteCount(size_t favorites, bool showEssentials);

// A short name per element, for tests and the accessibility tree.
std::string_view topBarElementName(TopBarElement element);

}
