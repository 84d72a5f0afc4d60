// The pieces of the welcome wizard's frame: the host that lays the fixed-size
// card out scaled to the window (layout, drawing and hit testing alike), the
// bin that brings a step's header or content in with a slide or a growth and
// a fade, and the row of progress dots.
#pragma once

#include "design/AnimatedValue.h"
#include "platform/Connections.h"

#include <gtkmm/widget.h>

namespace vantrel {

class SettingsStore;

// Lays out one child at cardWidth × cardHeight, centred and scaled by
// min(w / 980, h / 620, 1) times the entrance (0.94 → 1), and fades it in
// with the entrance.
class ScaledCardHost : public Gtk::Widget {
public:
    static constexpr double cardWidth = 880;
    static constexpr double cardHeight = 520;
    static constexpr double startScale = 0.94;

    explicit ScaledCardHost(Gtk::Widget& card);
    ~ScaledCardHost() override;

    // The scale of the card in a window of this size, before the entrance.
    static double scaleFor(double width, double height);
    // The scale the card is drawn at now.
    double currentScale() const;
    // 0 before the entrance, 1 once made.
    AnimatedValue& appear() { return m_appear; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void releaseCard();

    Gtk::Widget& m_card;
    bool m_released { false };
    sigc::connection m_destroyConnection;
    AnimatedValue m_appear { *this, 0 };
};

// Holds one child; enter() replaces it and brings the new one in from a
// horizontal offset (slide) or from 0.96 of its size (grow), fading in. The
// child it replaces leaves as a still picture, fading out (and sliding the
// other way), so nothing of it can be clicked or focused while it goes.
class EntranceBin : public Gtk::Widget {
public:
    enum class Entrance { slide, grow };

    EntranceBin();
    ~EntranceBin() override;

    // `offset` is the slide's starting shift in points.
    void enter(Gtk::Widget* child, Entrance entrance, double offset = 0);
    Gtk::Widget* child() const { return m_child; }
    AnimatedValue& progress() { return m_progress; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void releaseChild();
    void dropLeaving();

    Gtk::Widget* m_child { nullptr };
    // The picture of the child that is leaving, while it fades.
    GskRenderNode* m_leaving { nullptr };
    sigc::connection m_destroyConnection;
    Entrance m_entrance { Entrance::grow };
    double m_offset { 0 };
    AnimatedValue m_progress { *this, 1 };
};

// One capsule per step: the current one 20 × 6 on the accent gradient, the
// others 6 × 6 in faint white.
class ProgressDots : public Gtk::Widget {
public:
    ProgressDots(SettingsStore& settings, int count);

    void setCurrent(int current);
    int current() const { return m_current; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void describe();

    SettingsStore& m_settings;
    int m_count;
    int m_current { 0 };
    Connections m_connections;
};

}
