/*
 * Turns a set of flags into the ordered list of elements that the top bar's tool row is built
 * from. Fixed elements are always pushed and the optional ones slotted between them, so the order
 * of the pushes is the order on screen. The agents' place is settled by a separate three-way
 * choice that the list then follows. Nothing here keeps state: equal flags give equal lists.
 */
#include "chrome/TopBarElements.h"

#include <algorithm>

namespace vantrel {

AgentsElement agentsElement(const TopBarFlags& flags)
{
    // showMascot governs both states: with it off the result is none, whether AI is on or off.
    // hideZidoreWhenOff counts only while AI is off.
    if (flags.aiEnabled && flags.showMascot)
        return AgentsElement::button;
    if (!flags.aiEnabled && !flags.hideZidoreWhenOff && flags.showMascot)
        return AgentsElement::sleeping;
    return AgentsElement::none;
}

std::vector<TopBarElement> topBarElements(const TopBarFlags& flags)
{
    using E = TopBarElement;
    std::vector<E> elements { E::leadingSpace };
    if (flags.showNavButtons)
        elements.insert(elements.end(), { E::back, E::forward, E::reload });
    if (flags.showHomeButton)
        elements.push_back(E::home);
    elements.push_back(E::tabChips);
    if (flags.showEssentials)
        elements.push_back(E::favorites);
    // Both dividers are unconditional, so this value occurs twice in the list and cannot serve as
    // a unique key. The default flags give 20 entries; with every show flag off, 9 remain.
    elements.push_back(E::divider);
    if (flags.showSpaceStrip)
        elements.push_back(E::spaceSwitcher);
    elements.push_back(E::themeButton);
    elements.push_back(E::divider);
    if (flags.showLibraryChips)
        elements.insert(elements.end(), { E::notebook, E::dropzone, E::split });
    if (flags.showActivity)
        elements.push_back(E::memoryChip);
    elements.push_back(E::downloads);
    elements.push_back(E::notices);
    switch (agentsElement(flags)) {
    case AgentsElement::button:
        elements.push_back(E::agentsButton);
        break;
    case AgentsElement::sleeping:
        elements.push_back(E::sleepingMascot);
        break;
    case AgentsElement::none:
        break;
    }
    elements.push_back(E::privateMode);
    elements.push_back(E::settings);
    return elements;
}

size_t topBarFavoriteCount(size_t favorites, bool showEssentials)
{
    // With 9 favourites shown the count is 6, with 4 it is 4.
    return showEssentials ? std::min<size_t>(favorites, 6) : 0;
}

std::string_view topBarElementName(TopBarElement element)
{
    switch (element) {
    case TopBarElement::leadingSpace: return "space";
    case TopBarElement::back: return "back";
    case TopBarElement::forward: return "forward";
    case TopBarElement::reload: return "reload";
    case TopBarElement::home: return "home";
    case TopBarElement::tabChips: return "chips";
    case TopBarElement::favorites: return "favorites";
    case TopBarElement::divider: return "|";
    case TopBarElement::spaceSwitcher: return "spaces";
    case TopBarElement::themeButton: return "theme";
    case TopBarElement::notebook: return "notebook";
    case TopBarElement::dropzone: return "dropzone";
    case TopBarElement::split: return "split";
    case TopBarElement::memoryChip: return "memory";
    case TopBarElement::downloads: return "downloads";
    case TopBarElement::notices: return "notices";
    case TopBarElement::agentsButton: return "agents";
    case TopBarElement::sleepingMascot: return "sleeping";
    case TopBarElement::privateMode: return "private";
    case TopBarElement::settings: return "settings";
    }
    return "?";
}

}
