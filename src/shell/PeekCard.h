// The link peek over the primary pane: a darkened backdrop and a large card
// with the peeked page's own live web view, a header with its icon, title
// and host, and three ways out: "À côté" (into the split view), "Garder en
// onglet" (a new tab) and the close button (also Escape and a click on the
// backdrop). The card grows and fades in when it appears.
#pragma once

#include "design/AnimatedValue.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <memory>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ChromeIconButton;
class WebViewHost;
class ZelthLoadingBar;

class PeekCard : public Gtk::Widget {
public:
    static constexpr double horizontalMargin = 60;
    static constexpr double verticalMargin = 34;
    static constexpr double cornerRadius = 16;
    static constexpr Spring entranceSpring { 0.42, 0.84 };

    PeekCard(BrowserStore& store, std::shared_ptr<BrowserTab> peek);
    ~PeekCard() override;

    const std::shared_ptr<BrowserTab>& peek() const { return m_peek; }
    bool shown() const { return m_shown; }

    // The header's texts: the display title and the host without "www.".
    Glib::ustring titleText() const { return m_title.get_text(); }
    Glib::ustring hostText() const { return m_host.get_text(); }
    bool loadingBarShown() const;

    Gtk::Button& besideButton() { return *m_beside; }
    Gtk::Button& keepButton() { return *m_keep; }
    ChromeIconButton& closeButton() { return *m_close; }
    // A click on the darkened backdrop.
    void backdropClicked();

    // The card's frame inside a pane of this size: x, y, width, height.
    static Gdk::Rectangle cardFrame(int width, int height);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void updateHeader();
    void updateLoading();

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_peek;
    bool m_shown { false };
    AnimatedValue m_entrance { *this, 0 };
    Gtk::Box m_card { Gtk::Orientation::VERTICAL, 0 };
    Gtk::Box m_header { Gtk::Orientation::HORIZONTAL, 10 };
    Gtk::Box* m_iconSlot { nullptr };
    Gtk::Label m_title;
    Gtk::Label m_host;
    Gtk::Button* m_beside { nullptr };
    Gtk::Button* m_keep { nullptr };
    ChromeIconButton* m_close { nullptr };
    WebViewHost* m_page { nullptr };
    ZelthLoadingBar* m_loadingBar { nullptr };
    Connections m_connections;
};

}
