// A popover attached to a widget that is not its layout child. It must be
// unparented before its owner is finalized, and GTK finalizes a widget
// before the C++ destructor of its owner runs: the popover goes when the
// owner is destroyed (its dispose), or when the holder goes first. A box's
// own teardown may have done that already (a box unparents every child it
// holds), so the holder only unparents a popover that is still alive and
// still attached.
#pragma once

#include <gtkmm/popover.h>

namespace vantrel {

template<typename PopoverType = Gtk::Popover>
class AttachedPopover {
public:
    AttachedPopover() = default;
    AttachedPopover(const AttachedPopover&) = delete;
    AttachedPopover& operator=(const AttachedPopover&) = delete;
    ~AttachedPopover() { detach(); }

    // Makes the popover and attaches it to `owner`.
    PopoverType* attach(Gtk::Widget& owner)
    {
        m_popover = Gtk::make_managed<PopoverType>();
        m_popover->set_parent(owner);
        m_object = G_OBJECT(m_popover->gobj());
        g_object_add_weak_pointer(m_object, reinterpret_cast<gpointer*>(&m_object));
        m_ownerDestroyed = owner.signal_destroy().connect([this] { detach(); });
        return m_popover;
    }

    void detach()
    {
        m_ownerDestroyed.disconnect();
        if (!m_object)
            return;
        g_object_remove_weak_pointer(m_object, reinterpret_cast<gpointer*>(&m_object));
        if (gtk_widget_get_parent(GTK_WIDGET(m_object)))
            gtk_widget_unparent(GTK_WIDGET(m_object));
        m_object = nullptr;
        m_popover = nullptr;
    }

    PopoverType* operator->() const { return m_popover; }
    PopoverType& operator*() const { return *m_popover; }
    PopoverType* get() const { return m_object ? m_popover : nullptr; }

private:
    PopoverType* m_popover { nullptr };
    GObject* m_object { nullptr };
    sigc::connection m_ownerDestroyed;
};

}
