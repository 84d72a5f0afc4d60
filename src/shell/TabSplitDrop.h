// The drop handler that turns a tab dragged from the sidebar into a split:
// dropped on the left half of the content area it opens on the left, on the
// right half on the right. A tab travels as the text of its id; any other
// text is refused, so the drag source never believes a drop of something
// else succeeded. It reports the half under the pointer for the drop hint.
#pragma once

#include "platform/Uuid.h"

#include <gtkmm/droptarget.h>

#include <functional>
#include <optional>
#include <string_view>

namespace vantrel {

class BrowserStore;

class TabSplitDrop {
public:
    // Told true (left half), false (right half) or none (no drag over).
    using SideChanged = std::function<void(std::optional<bool> left)>;

    // `width` reads the content area's width when asked.
    TabSplitDrop(BrowserStore& store, std::function<double()> width, SideChanged side);

    // The toolkit's drop target for text, to add to the drop layer.
    const Glib::RefPtr<Gtk::DropTarget>& target() const { return m_target; }

    // Exactly the middle counts as the right half.
    static bool isLeftHalf(double x, double width) { return x < width * 0.5; }
    // The tab id a drop's text carries, or none.
    static std::optional<Uuid> tabID(std::string_view payload);

    void dropEntered(double x);
    void dropUpdated(double x);
    void dropExited();
    // Accepts a drop naming an existing tab and moves it into the split on
    // the next turn of the main queue; refuses anything else.
    bool performDrop(std::string_view payload, double x);

private:
    BrowserStore& m_store;
    std::function<double()> m_width;
    SideChanged m_side;
    Glib::RefPtr<Gtk::DropTarget> m_target;
};

}
