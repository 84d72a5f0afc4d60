// A new major version announced over the whole window: the sunset horizon
// settling behind a dark gradient, the product globe assembling, "Une
// nouvelle version arrive", the headline, the release's highlights on a
// translucent panel (or its notes), and two buttons, "Plus tard" and
// "Installer Vantrel <version>". Always dark. The install button starts the
// download and installs once it is verified; presses while a download runs
// start nothing more.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>

namespace Gtk {
class Box;
class Button;
class Label;
class ProgressBar;
}

namespace vantrel {

class DecoratedBin;
class Updater;
class UpdateHighlights;
class VantrelGlobe;

class MajorReleaseView : public Gtk::Overlay {
public:
    static constexpr double globeSize = 130;
    static constexpr Spring appearSpring { 0.9, 0.85 };
    static constexpr Spring riseSpring { 1.4, 0.85 };
    static constexpr double riseDelay = 0.3;
    static constexpr int highlightsWidth = 620;
    static constexpr int notesWidth = 560;
    static constexpr int progressWidth = 280;

    // `install` installs the staged update and relaunches; by default the
    // updater's installAndRelaunch(true).
    explicit MajorReleaseView(Updater& updater, std::function<void()> install = {});
    ~MajorReleaseView() override;

    // The headline and the install button's title for the current offer.
    static std::string headline(const Updater& updater);
    static std::string installTitle(const Updater& updater);

    Gtk::Label& headlineLabel() const { return *m_headline; }
    UpdateHighlights* highlights() const { return m_highlights; }
    Gtk::Label* notesLabel() const { return m_notes; }
    Gtk::Button& laterButton() const { return *m_later; }
    Gtk::Button& installButton() const { return *m_install; }
    Gtk::ProgressBar& progressBar() const { return *m_progress; }
    Gtk::Widget& buttons() const { return *m_buttons; }
    // Whether the wallpaper was found and drawn behind the gradient.
    bool hasWallpaper() const;
    double appearance() const { return m_appear.value(); }
    double rise() const { return m_rise.value(); }

    // The install button's action.
    void install();

private:
    class Backdrop;

    void updateState();
    void updateAppearance();

    Updater& m_updater;
    std::function<void()> m_installAction;
    Backdrop* m_backdrop { nullptr };
    DecoratedBin* m_content { nullptr };
    VantrelGlobe* m_globe { nullptr };
    Gtk::Label* m_headline { nullptr };
    UpdateHighlights* m_highlights { nullptr };
    Gtk::Label* m_notes { nullptr };
    Gtk::Box* m_buttons { nullptr };
    Gtk::Button* m_later { nullptr };
    Gtk::Button* m_install { nullptr };
    Gtk::Label* m_installLabel { nullptr };
    Gtk::ProgressBar* m_progress { nullptr };
    AnimatedValue m_appear { *this, 0 };
    AnimatedValue m_rise { *this, 0 };
    sigc::connection m_delay;
    Connections m_connections;
    // A press's download is under way (the view's own guard, beside the
    // updater's).
    std::shared_ptr<bool> m_preparing { std::make_shared<bool>(false) };
};

}
