// Which views are animating now: the animation helpers note when their frame
// clocks start and stop ticking, so that a question such as "is anything on
// this window still on its way?" has an answer (a view drawn faded by its
// own animation looks like a finished one to its widget's opacity).
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

enum class AnimationKind {
    // A value on its way to a target (a fade, a slide, a spring): it ends.
    transient,
    // A view that draws for good (a backdrop, a shimmer) while shown.
    continuous,
};

// `key` (the helper) ticks for `owner` now, or no longer.
void noteAnimationRunning(const void* key, Gtk::Widget& owner, AnimationKind kind, bool running);

// Whether an animation of this kind runs for `root` or a view inside it,
// shown now.
bool animationRunningWithin(Gtk::Widget& root, AnimationKind kind);

}
