// The detail behind the update badge: the release's header, its title, its
// highlights (or else its notes), what went wrong, the security note, the
// download's progress, and the footer with the running version, "Plus tard"
// and "Installer" (or "Redémarrer"). Follows the updater's state, offer and
// progress while it is open.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>

#include <functional>

namespace Gtk {
class Button;
class Label;
class ProgressBar;
}

namespace vantrel {

class Updater;
class UpdateHero;
class UpdateHighlights;

class UpdateDetail : public Gtk::Box {
public:
    static constexpr int width = 340;
    static constexpr double heroHeight = 130;

    // `close` closes the popover that holds the detail.
    UpdateDetail(Updater& updater, std::function<void()> close);
    ~UpdateDetail() override;

    UpdateHero* hero() const { return m_hero; }
    // The rows shown now; null when their condition does not hold.
    Gtk::Label* titleLabel() const { return m_title; }
    UpdateHighlights* highlights() const { return m_highlights; }
    Gtk::Label* notesLabel() const { return m_notes; }
    Gtk::Label* failureLabel() const { return m_failure; }
    Gtk::Label* securityNote() const { return m_securityNote; }
    Gtk::ProgressBar* progressBar() const { return m_progress; }
    Gtk::Label& versionLabel() const { return *m_version; }
    Gtk::Label* verifiedLabel() const { return m_verified; }
    Gtk::Button* laterButton() const { return m_later; }
    Gtk::Button& primaryButton() const { return *m_primary; }

private:
    void rebuildHero();
    void rebuildRows();
    void scheduleRebuild();
    void updateProgress();
    void install();

    Updater& m_updater;
    std::function<void()> m_close;
    UpdateHero* m_hero { nullptr };
    Gtk::Box* m_rows { nullptr };
    Gtk::Label* m_title { nullptr };
    UpdateHighlights* m_highlights { nullptr };
    Gtk::Label* m_notes { nullptr };
    Gtk::Label* m_failure { nullptr };
    Gtk::Label* m_securityNote { nullptr };
    Gtk::ProgressBar* m_progress { nullptr };
    Gtk::Label* m_version { nullptr };
    Gtk::Label* m_verified { nullptr };
    Gtk::Button* m_later { nullptr };
    Gtk::Button* m_primary { nullptr };
    Connections m_connections;
    sigc::connection m_rebuild;
    bool m_heroChanged { false };
};

}
