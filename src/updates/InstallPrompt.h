// The offer to install the program when it runs from an unpacked download:
// a card over a dimmed window with the mark flying along an arc into a
// folder, "Installer Vantrel dans Applications ?", "Plus tard" and
// "Installer". Installing copies the program to "~/Applications/Vantrel",
// points the desktop entry at it, starts it and quits; a failure leaves
// everything in place and says so in orange.
#pragma once

#include "design/AnimatedValue.h"
#include "updates/ApplicationsInstall.h"

#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <functional>

namespace Gtk {
class Box;
class Label;
}

namespace vantrel {

class PillButton;
class QuilmLogoMark;

class InstallPrompt : public Gtk::Overlay {
public:
    static constexpr double flight = 1.4;
    static constexpr double loop = 2.4;
    static constexpr int iconWidth = 360;
    static constexpr int iconHeight = 130;
    static constexpr int textWidth = 380;

    class Icon;

    InstallPrompt(std::function<void()> dismiss, ApplicationsInstall::Dependencies install, bool reduceMotion);
    ~InstallPrompt() override;

    // The icon's time, 0 to 1.
    double t() const;
    bool moving() const { return m_moving; }
    bool failed() const { return m_failed; }
    Icon& icon() const { return *m_icon; }
    PillButton& laterButton() const { return *m_later; }
    PillButton& installButton() const { return *m_install; }
    Gtk::Label& failureLabel() const { return *m_failure; }
    ApplicationsInstall& installation() { return m_installation; }

    // "Installer".
    void install();
    // The icon's loop, started when the card shows.
    void animate();

private:
    void update();

    std::function<void()> m_dismiss;
    ApplicationsInstall m_installation;
    bool m_reduceMotion;
    bool m_moving { false };
    bool m_failed { false };
    Icon* m_icon { nullptr };
    Gtk::Label* m_failure { nullptr };
    PillButton* m_later { nullptr };
    PillButton* m_install { nullptr };
    sigc::connection m_loop;
};

// The folder on the right and the mark that leaves from the left, rises
// along an arc and drops into it, shrinking and vanishing at the end.
class InstallPrompt::Icon : public Gtk::Widget {
public:
    Icon();
    ~Icon() override;

    AnimatedValue& time() { return m_t; }
    double t() const { return m_t.value(); }

    // Where the mark is for a time: its offset from the centre, its scale
    // and its opacity.
    struct Pose {
        double x;
        double y;
        double scale;
        double opacity;
        double folderScale;
    };
    static Pose pose(double t);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void release();

    Gtk::Widget* m_folder { nullptr };
    QuilmLogoMark* m_mark { nullptr };
    AnimatedValue m_t { *this, 0 };
    sigc::connection m_destroyConnection;
};

}
