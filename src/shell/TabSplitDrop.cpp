/*
 * Turns text dropped on the content area into a request to open a tab on one side of the split.
 * Enter, motion and leave only report the half under the pointer; a drop clears that report,
 * checks that the text names a known tab, then queues the change to the store.
 */
#include "shell/TabSplitDrop.h"

#include "browser/BrowserStore.h"
#include "browser/UrlForInput.h"
#include "platform/MainQueue.h"

namespace vantrel {

TabSplitDrop::TabSplitDrop(BrowserStore& store, std::function<double()> width, SideChanged side)
    : m_store(store)
    , m_width(std::move(width))
    , m_side(std::move(side))
    , m_target(Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY))
{
    m_target->signal_enter().connect(
        [this](double x, double) {
            dropEntered(x);
            return Gdk::DragAction::MOVE;
        },
        false);
    m_target->signal_motion().connect(
        [this](double x, double) {
            dropUpdated(x);
            return Gdk::DragAction::MOVE;
        },
        false);
    m_target->signal_leave().connect([this] { dropExited(); });
    m_target->signal_drop().connect(
        [this](const Glib::ValueBase& value, double x, double) {
            const GValue* held = value.gobj();
            // A string value can still hold null, and a string view must not be built from null,
            // so both cases are refused first.
            if (!G_VALUE_HOLDS_STRING(held) || !g_value_get_string(held)) {
                dropExited();
                return false;
            }
            return performDrop(g_value_get_string(held), x);
        },
        false);
}

std::optional<Uuid> TabSplitDrop::tabID(std::string_view payload)
{
    return Uuid::parse(trimmingWhitespaceAndNewlines(payload));
}

void TabSplitDrop::dropEntered(double x)
{
    m_side(isLeftHalf(x, m_width()));
}

void TabSplitDrop::dropUpdated(double x)
{
    m_side(isLeftHalf(x, m_width()));
}

void TabSplitDrop::dropExited()
{
    m_side(std::nullopt);
}

bool TabSplitDrop::performDrop(std::string_view payload, double x)
{
    // Cleared before the checks, so the hint goes away for refused drops too.
    m_side(std::nullopt);
    auto id = tabID(payload);
    if (!id || !m_store.tabWithID(*id))
        return false;
    // The side is fixed now, from the width at the drop: in an area 1000 wide, 499 is left and 500
    // is right.
    auto side = isLeftHalf(x, m_width()) ? BrowserStore::DropSide::left : BrowserStore::DropSide::right;
    // Captures copies and a weak handle, not this object, so the queued work does nothing if the
    // store is gone by then.
    MainQueue::post([handle = m_store.weakHandle(), id = *id, side] {
        if (auto store = handle.lock())
            store->dropTabIntoSplit(id, side);
    });
    return true;
}

}
