// The hidden sidebar's peek: a 10-point strip along the window's sidebar edge
// that, touched by the pointer, slides a floating copy of the sidebar over
// the page. It slides away once the pointer has left it, checked every
// 350 ms, unless a menu, popover or dialog of the program is open or the
// pointer is still within the sidebar's reach of the edge.
#pragma once

#include "design/AnimatedValue.h"
#include "platform/MainQueue.h"

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class BrowserStore;
class GlassBackground;
class SettingsStore;

class SidebarPeek : public Gtk::Widget {
public:
    static constexpr double stripWidth = 10;
    static constexpr double checkInterval = 0.35;
    static constexpr double margin = 8;
    static constexpr double cornerRadius = 14;

    SidebarPeek(BrowserStore& store, SettingsStore& settings);
    ~SidebarPeek() override;

    bool peek() const { return m_peek; }
    bool hideTaskRunning() const { return m_hideTask.has_value() && !m_hideTask->isCancelled() && !m_hideTask->hasRun(); }

    // The pointer entering the strip, entering the floating sidebar, and
    // leaving it.
    void stripEntered();
    void sidebarEntered();
    void sidebarLeft();
    // Hides at once without animation (the sidebar came back).
    void reset();

    // What keeps a leaving sidebar up; the window's real answers unless a
    // test gives its own.
    std::function<bool()> transientWindowOpen;
    std::function<bool()> pointerInPeekZone;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void setPeek(bool peek, bool animated);
    void cancelHideTask();
    void scheduleCheck();
    bool trailing() const;
    double panelWidth() const;
    bool defaultTransientWindowOpen() const;
    bool defaultPointerInPeekZone() const;

    BrowserStore& m_store;
    SettingsStore& m_settings;
    bool m_peek { false };
    std::optional<MainQueueWork> m_hideTask;
    AnimatedValue m_slide { *this, 0 };
    Gtk::Box m_strip;
    Gtk::Widget* m_panel { nullptr };
    GlassBackground* m_glass { nullptr };
    Gtk::Widget* m_sidebar { nullptr };
    std::shared_ptr<SidebarPeek*> m_self;
};

}
