// The content of the Media Pin window over its model: the window's web view
// on black (hidden behind a small spinner until the video is pinned), a white
// flash after a snapshot, a hint capsule after each command and, while the
// pointer is over the window, a control bar with seeking, play and pause,
// the speed menu and the snapshot. The whole content is in the dark scheme.
#pragma once

#include "platform/Connections.h"
#include "web/MediaPinModel.h"

#include <gtkmm/overlay.h>

#include <memory>

namespace Gtk {
class Button;
class Label;
class MenuButton;
class Spinner;
}

namespace vantrel {

class SymbolImage;

class MediaPinView : public Gtk::Overlay {
public:
    MediaPinView(std::shared_ptr<MediaPinModel> model, Gtk::Widget& webView);
    ~MediaPinView() override;

    bool isHovered() const { return m_hover; }
    // The pointer entered or left the window.
    void setHover(bool hover);

    Gtk::Widget& controlBar() { return *m_bar; }
    Gtk::Button& backButton() { return *m_back; }
    Gtk::Button& playButton() { return *m_play; }
    Gtk::Button& forwardButton() { return *m_forward; }
    Gtk::MenuButton& speedMenu() { return *m_speedMenu; }
    Gtk::Button& snapshotButton() { return *m_snapshot; }
    Gtk::Button& closeButton() { return *m_close; }
    Gtk::Label& hintLabel() { return *m_hint; }
    Gtk::Widget& hintCapsule() { return *m_hintCapsule; }
    Gtk::Spinner& spinner() { return *m_spinner; }
    Gtk::Widget& flash() { return *m_flash; }
    const std::string& playSymbol() const;
    // The speed menu's items, in order.
    const std::vector<Gtk::Button*>& speedItems() const { return m_speedItems; }

private:
    struct Motion;

    void update();

    std::shared_ptr<MediaPinModel> m_model;
    Gtk::Widget& m_webView;
    bool m_hover { false };
    Gtk::Widget* m_bar { nullptr };
    Gtk::Button* m_back { nullptr };
    Gtk::Button* m_play { nullptr };
    SymbolImage* m_playSymbol { nullptr };
    Gtk::Button* m_forward { nullptr };
    Gtk::MenuButton* m_speedMenu { nullptr };
    Gtk::Label* m_speedLabel { nullptr };
    std::vector<Gtk::Button*> m_speedItems;
    Gtk::Button* m_snapshot { nullptr };
    Gtk::Button* m_close { nullptr };
    Gtk::Widget* m_hintCapsule { nullptr };
    Gtk::Label* m_hint { nullptr };
    Gtk::Spinner* m_spinner { nullptr };
    Gtk::Widget* m_flash { nullptr };
    std::unique_ptr<Motion> m_motion;
    Connections m_connections;
};

}
