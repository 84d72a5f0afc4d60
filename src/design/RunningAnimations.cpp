/*
 * Keeps a process-wide list of ticking animations, which the helpers update and queries scan.
 * Owners are held as plain pointers, so an animation must be noted as stopped before its owner is
 * destroyed.
 */
#include "design/RunningAnimations.h"

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

struct Running {
    const void* key;
    Gtk::Widget* owner;
    AnimationKind kind;
};

// Main thread only, as the frame clocks are.
std::vector<Running>& running()
{
    static std::vector<Running> animations;
    return animations;
}

}

void noteAnimationRunning(const void* key, Gtk::Widget& owner, AnimationKind kind, bool isRunning)
{
    auto& animations = running();
    // Removing the key first keeps one entry per key, even when a start is noted twice.
    std::erase_if(animations, [key](const Running& animation) { return animation.key == key; });
    if (isRunning)
        animations.push_back({ key, &owner, kind });
}

bool animationRunningWithin(Gtk::Widget& root, AnimationKind kind)
{
    return std::any_of(running().begin(), running().end(), [&](const Running& animation) {
        GtkWidget* owner = animation.owner->gobj();
        return animation.kind == kind && owner && gtk_widget_get_mapped(owner)
            && (owner == root.gobj() || gtk_widget_is_ancestor(owner, root.gobj()));
    });
}

}
