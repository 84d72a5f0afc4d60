// A release's highlight lines, each beside a small picture: five in the
// detail, six in the large variant of the full screens. When the list
// appears its lines fade in and rise 8 points one after another, 70 ms
// apart.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Label;
}

namespace vantrel {

class UpdateHighlights : public Gtk::Box {
public:
    static constexpr Spring lineSpring { 0.55, 0.85 };
    static constexpr double lineRise = 8;

    // One shown line: its picture, its text and its entrance.
    class Line : public Gtk::Box {
    public:
        Line(size_t index, const std::string& text, bool large);
        ~Line() override;

        Gtk::Widget& picture() const { return *m_picture; }
        Gtk::Label& label() const { return *m_label; }
        // 0 hidden and 8 points low, 1 in place.
        double appearance() const { return m_appear.value(); }
        double delay() const { return m_delay; }

        void start();
        void reset();

    protected:
        void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

    private:
        Gtk::Widget* m_picture { nullptr };
        Gtk::Label* m_label { nullptr };
        void stopWaiting();

        size_t m_index;
        double m_delay;
        AnimatedValue m_appear { *this, 0 };
        guint m_tick { 0 };
        std::optional<gint64> m_firstFrame;
    };

    UpdateHighlights(const std::vector<std::string>& items, bool large);

    // How far line `index` has risen `seconds` after the list's first frame
    // (0 while it waits for its delay, then along its spring to 1), and
    // whether it has come to rest there.
    static double lineAppearance(size_t index, double seconds, bool* settled = nullptr);

    bool large() const { return m_large; }
    const std::vector<Line*>& lines() const { return m_lines; }

private:
    bool m_large;
    std::vector<Line*> m_lines;
};

}
