// Where the updater shows itself inside a window: a transparent layer over
// the whole window that holds, back to front, the update badge in the
// bottom-left corner (while the sidebar, which shows its own, is hidden),
// the major-release screen, the what's-new card (never over the major
// screen) and the security-restart screen. It keeps no state: everything
// follows the updater's flags and the sidebar's visibility. Where it shows
// nothing it takes no input, so the page under it stays usable.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"
#include "platform/Connections.h"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>

namespace vantrel {

class BrowserStore;
class SettingsStore;
class Updater;
class UpdateBadge;
class WhatsNewView;

class UpdateLayer : public Gtk::Widget {
public:
    static constexpr int badgeLeading = 12;
    static constexpr int badgeBottom = 52;
    static constexpr Spring spring { 0.5, 0.86 };

    // The full-window screens built elsewhere; until one is installed its
    // flag shows nothing.
    struct Screens {
        static inline std::function<Gtk::Widget*(Updater&)> majorRelease;
        static inline std::function<Gtk::Widget*(Updater&)> securityRestart;
    };

    UpdateLayer(Updater& updater, BrowserStore& browser, SettingsStore& settings);
    ~UpdateLayer() override;

    // The badge condition: an offer worth a badge, and no sidebar activity
    // area on screen to show it.
    bool badgeWanted() const;
    // The surfaces up now (a leaving badge or screen is no longer counted).
    UpdateBadge* badge() const;
    WhatsNewView* whatsNew() const;
    Gtk::Widget* majorRelease() const { return m_major.leaving ? nullptr : m_major.widget; }
    Gtk::Widget* securityRestart() const { return m_security.leaving ? nullptr : m_security.widget; }
    // The surfaces in the layer, back to front, leaving ones included.
    std::vector<Gtk::Widget*> stack() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    // The layer itself is never hit: only its surfaces are.
    bool contains_vfunc(double x, double y) const override;

private:
    // One surface and its entrance (0 gone, 1 in place).
    struct Slot {
        Gtk::Widget* widget { nullptr };
        std::unique_ptr<AnimatedValue> presence;
        bool leaving { false };
    };

    void update();
    AnimationCurve currentCurve() const;
    void show(Slot& slot, const std::function<Gtk::Widget*()>& make);
    void hide(Slot& slot);
    void settle(Slot& slot);
    void scheduleSettle();
    void snapshotSlot(Slot& slot, const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool slides);
    void release();

    Updater& m_updater;
    BrowserStore& m_browser;
    SettingsStore& m_settings;
    Slot m_badge;
    Slot m_major;
    Slot m_whatsNew;
    Slot m_security;
    Connections m_connections;
    sigc::connection m_destroyConnection;
    sigc::connection m_settleIdle;
};

}
