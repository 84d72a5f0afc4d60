// The small button of the sidebar's status row that opens the downloads
// panel. While downloads run it draws their overall progress as a ring
// around its arrow, in the accent colour; when a new download's flying icon
// lands it gives a short bump. Follows DownloadStore's items and pulse; the
// panel exists only while the popover is open.
#pragma once

#include "platform/Connections.h"
#include "sidebar/AttachedPopover.h"

#include <gtkmm/button.h>

#include <memory>

namespace vantrel {

class DownloadStore;
class DownloadsPanel;

class DownloadsButton : public Gtk::Button {
public:
    static constexpr double bumpScale = 1.35;
    // The bump starts when the flying icon arrives and lasts this long.
    static constexpr double bumpDelay = 0.65;
    static constexpr double bumpLength = 0.22;

    explicit DownloadsButton(DownloadStore& store);
    ~DownloadsButton() override;

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // The panel while the popover is open, else none.
    DownloadsPanel* panel() const { return m_panel; }
    Gtk::Popover* popover() const { return m_popover.get(); }

    // What the face shows now.
    bool showsRing() const;
    double ringProgress() const;
    bool arrowIsAccent() const;
    // Whether the bump is under way (its target is the larger scale).
    bool isBumped() const;
    double faceScale() const;

    // Every live button, so the flying icon can aim at the one on screen.
    static const std::vector<DownloadsButton*>& all();

private:
    class Face;

    void update();
    void pulsed();

    DownloadStore& m_store;
    Face* m_face { nullptr };
    AttachedPopover<> m_popover;
    DownloadsPanel* m_panel { nullptr };
    bool m_open { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    Connections m_connections;
};

}
