#include "sidebar/SidebarDragState.h"

namespace vantrel {

SidebarDragState& SidebarDragState::shared()
{
    static SidebarDragState* state = new SidebarDragState();
    return *state;
}

void SidebarDragState::setDraggingTab(std::optional<Uuid> id)
{
    if (id)
        ++m_generation;
    draggingTab.set(id);
}

void SidebarDragState::setDraggingFavorite(std::optional<Uuid> id)
{
    if (id)
        ++m_generation;
    draggingFavorite.set(id);
}

void SidebarDragState::dragEnded()
{
    // A clear scheduled by one drag must not wipe the state of the next one,
    // started before the delay ran out.
    unsigned endedGeneration = m_generation;
    MainQueue::postAfter(clearDelay, [this, endedGeneration, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock() && m_generation == endedGeneration)
            endDrag();
    });
}

void SidebarDragState::endDrag()
{
    draggingFavorite.set(std::nullopt);
    draggingTab.set(std::nullopt);
}

}
