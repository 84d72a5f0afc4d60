// The one record a mutation of the browser store hands its views: which tabs
// entered, left or moved in the trees, the selection before and after, and
// the animation the views should use. Per-tab changes (title, loading …)
// travel through the tab's own observed fields instead.
#pragma once

#include "browser/Animation.h"
#include "browser/Pane.h"
#include "platform/Uuid.h"

#include <optional>
#include <vector>

namespace vantrel {

struct BrowserStoreChange {
    // Tabs put into a tree, taken out of the store, or moved to another
    // place (detached and re-attached, promoted children).
    std::vector<Uuid> inserted;
    std::vector<Uuid> removed;
    std::vector<Uuid> moved;
    // A tab list was rewritten without a tab entering or leaving (a list
    // written back unchanged, a tab appended elsewhere by a caller).
    bool treeChanged { false };
    bool toastsChanged { false };
    // The list of spaces, the current space or private mode changed.
    bool spacesChanged { false };
    bool favoritesChanged { false };
    // A peek was shown, replaced or hidden.
    bool peekChanged { false };

    std::optional<Uuid> selectedBefore;
    std::optional<Uuid> selectedAfter;
    std::optional<Uuid> secondaryBefore;
    std::optional<Uuid> secondaryAfter;
    Pane focusedBefore { Pane::primary };
    Pane focusedAfter { Pane::primary };

    // Absent: the views apply the change without animation.
    std::optional<Animation> animation;

    bool selectionChanged() const
    {
        return selectedBefore != selectedAfter || secondaryBefore != secondaryAfter || focusedBefore != focusedAfter;
    }
    bool isEmpty() const
    {
        return inserted.empty() && removed.empty() && moved.empty() && !treeChanged && !toastsChanged && !spacesChanged
            && !favoritesChanged && !peekChanged && !selectionChanged();
    }
};

}
