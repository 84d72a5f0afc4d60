// The first start after an update: the window darkens and a card presents
// the release just installed (its header, title, highlights or notes) with
// the reassurance that everything is where it was. "C'est parti", Return or
// a click on the darkened window closes it for good.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"
#include "updates/UpdateInfo.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

namespace Gtk {
class Box;
class Button;
class Label;
class Window;
}

namespace vantrel {

class Updater;
class UpdateHero;
class UpdateHighlights;
class VnPanel;

class WhatsNewView : public Gtk::Overlay {
public:
    static constexpr int cardWidth = 560;
    static constexpr double heroHeight = 170;
    static constexpr double entranceDelay = 0.4;
    static constexpr Spring entranceSpring { 0.6, 0.82 };
    static constexpr double veilOpacity = 0.4;

    WhatsNewView(Updater& updater, UpdateInfo info);
    ~WhatsNewView() override;

    const UpdateInfo& info() const { return m_info; }
    Gtk::Widget& veil() const { return *m_veil; }
    VnPanel& card() const { return *m_card; }
    UpdateHero& hero() const { return *m_hero; }
    Gtk::Label& titleLabel() const { return *m_title; }
    UpdateHighlights* highlights() const { return m_highlights; }
    Gtk::Label* notesLabel() const { return m_notes; }
    Gtk::Button& startButton() const { return *m_start; }
    double appearance() const { return m_appear.value(); }

    // Forgets the release for good and lets the layer take the card away.
    void close();

private:
    void updateAppearance();
    void releaseKeys();

    Updater& m_updater;
    UpdateInfo m_info;
    Gtk::Widget* m_veil { nullptr };
    VnPanel* m_card { nullptr };
    UpdateHero* m_hero { nullptr };
    Gtk::Label* m_title { nullptr };
    UpdateHighlights* m_highlights { nullptr };
    Gtk::Label* m_notes { nullptr };
    Gtk::Button* m_start { nullptr };
    bool m_closed { false };
    AnimatedValue m_appear { *this, 0 };
    sigc::connection m_delay;
    Glib::RefPtr<Gtk::EventControllerKey> m_keys;
    Gtk::Window* m_keysWindow { nullptr };
};

}
