// The illustrated header of the update detail, the what's-new card and the
// updates pane: a night sky with a glow in the kind's colour, a star field,
// the product globe rising and assembling into place a moment after the
// header appears, the kind's picture and label, and "Vantrel" with the
// version. Every inner measure is a fraction of its height.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"
#include "updates/UpdateInfo.h"

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <string>

namespace Gtk {
class Box;
class Label;
}

namespace vantrel {

class TileStars;
class VantrelGlobe;

class UpdateHero : public Gtk::Widget {
public:
    static constexpr double riseDelay = 0.1;
    static constexpr Spring riseSpring { 1.3, 0.85 };

    UpdateHero(std::string version, UpdateKind kind, double height);
    ~UpdateHero() override;

    const std::string& version() const { return m_version; }
    UpdateKind kind() const { return m_kind; }
    double heroHeight() const { return m_height; }
    // 0 to 1: how far the globe has risen and assembled.
    double rise() const { return m_rise.value(); }
    Gtk::Label& titleLabel() const { return *m_title; }
    Gtk::Label& kindLabel() const { return *m_kindLabel; }
    VantrelGlobe& globe() const { return *m_globe; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void release();

    std::string m_version;
    UpdateKind m_kind;
    double m_height;
    TileStars* m_stars { nullptr };
    VantrelGlobe* m_globe { nullptr };
    Gtk::Box* m_texts { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_kindLabel { nullptr };
    AnimatedValue m_rise { *this, 0 };
    sigc::connection m_delay;
    sigc::connection m_destroyConnection;
};

}
