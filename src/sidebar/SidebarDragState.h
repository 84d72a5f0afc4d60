// What the sidebar is dragging: the tab or the favourite whose drag started
// in one of its rows or tiles. The favourites' trash zone shows while a
// favourite is dragged; the window follows draggingTab to offer its own drop
// targets. One instance for the process; observed, main thread only.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"

#include <memory>
#include <optional>

namespace vantrel {

class SidebarDragState {
public:
    // How long the dragged ids outlive the end of their drag, so that a drop
    // handler that runs late still sees them.
    static constexpr double clearDelay = 0.35;

    static SidebarDragState& shared();

    Observable<std::optional<Uuid>> draggingTab;
    Observable<std::optional<Uuid>> draggingFavorite;

    // A drag of the tab or favourite began.
    void setDraggingTab(std::optional<Uuid> id);
    void setDraggingFavorite(std::optional<Uuid> id);
    // A drag ended: both ids are cleared clearDelay later, unless another
    // drag has begun by then (that drag keeps its state).
    void dragEnded();
    // Clears both ids now.
    void endDrag();

    unsigned generation() const { return m_generation; }

private:
    unsigned m_generation { 0 };
    // Lets a pending clear see that its state is gone.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
