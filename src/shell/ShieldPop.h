// The shield notice in a pane's corner: whenever the shield blocks more
// trackers or ads on the tab's page, a capsule with a green shield badge and
// the counted sentence pops up, and fades 3.5 s after the last increase, or
// at once when clicked. It keeps no counts: the tab's counters are the
// truth, and a new page (counters back to zero) takes it away.
#pragma once

#include "design/AnimatedValue.h"
#include "platform/MainQueue.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class BrowserTab;
class SymbolImage;

class ShieldPop : public Gtk::Box {
public:
    static constexpr double hideDelay = 3.5;
    static constexpr Spring showSpring { 0.38, 0.7 };

    // Runs work after a delay; the real main queue unless a test gives its own.
    using Scheduler = std::function<MainQueueWork(double delay, std::function<void()> work)>;

    explicit ShieldPop(std::shared_ptr<BrowserTab> tab, Scheduler scheduler = MainQueue::postAfter);
    ~ShieldPop() override;

    // The two lines for the counts: "3 traqueurs bloqués", "+ 2 pubs
    // masquées"; the second only when both counts are at least 1.
    struct Sentence {
        std::string first;
        std::optional<std::string> second;
        friend bool operator==(const Sentence&, const Sentence&) = default;
    };
    static Sentence sentence(int64_t trackers, int64_t ads);

    // Whether the capsule is up (and drawn: the total is at least 1).
    bool isShown() const { return m_visible && total() >= 1; }
    // A click on the capsule.
    void dismiss();

    Glib::ustring firstLine() const { return m_first.get_text(); }
    std::optional<Glib::ustring> secondLine() const;

private:
    int64_t total() const;
    void countsChanged();
    void setVisible(bool visible, const AnimationCurve& curve);
    void update();
    void updatePresence();

    std::shared_ptr<BrowserTab> m_tab;
    Scheduler m_scheduler;
    int64_t m_lastTotal { 0 };
    int64_t m_lastTrackers { 0 };
    bool m_visible { false };
    std::optional<MainQueueWork> m_hide;
    std::shared_ptr<ShieldPop*> m_self;
    AnimatedValue m_shown { *this, 0 };
    Gtk::Widget* m_badge { nullptr };
    SymbolImage* m_symbol { nullptr };
    Gtk::Label m_first;
    Gtk::Label m_second;
    Connections m_connections;
};

}
