// What a pane shows instead of the page of a tab whose audio focus is on:
// the page's web view stays in the window at 1 × 1 point and nearly
// transparent, so its sound goes on while almost nothing of it is drawn, and
// over a dark veil pulsing rings, the tab's title and "Revenir à la page".
#pragma once

#include "browser/Pane.h"
#include "design/AnimatedValue.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <memory>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class WebViewHost;

class AudioFocusPlaceholder : public Gtk::Widget {
public:
    static constexpr double pulseDuration = 2.0;

    AudioFocusPlaceholder(BrowserStore& store, std::shared_ptr<BrowserTab> tab, Pane pane);
    ~AudioFocusPlaceholder() override;

    // "Revenir à la page": the tab goes back to its own pane's focus and its
    // audio focus goes off.
    void returnToPage();

    Gtk::Button& returnButton() { return *m_return; }
    bool pulse() const { return m_pulse; }
    Glib::ustring titleText() const { return m_title->get_text(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_tab;
    Pane m_pane;
    bool m_pulse { false };
    double m_startTime { -1 };
    double m_time { 0 };
    guint m_tickID { 0 };
    WebViewHost* m_host { nullptr };
    Gtk::Widget* m_column { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Button* m_return { nullptr };
};

}
