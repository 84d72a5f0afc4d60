// One line of a settings card: a title, an optional explanation under it and
// a control at the trailing end. When the line is too narrow for the text
// and the control side by side, the control moves under the text, flush
// with the trailing edge. The explanation wraps onto as many lines as it
// needs; it is never cut short.
//
// Side by side: the text column (at least 150 points wide) on the leading
// side, at least 16 points of space, then the control, both centred
// vertically. The row chooses side by side when its width holds the
// natural width of that arrangement, else it stacks (text, 8 points, the
// control).
#pragma once

#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace Gtk {
class Box;
class Label;
}

namespace vantrel {

class Row : public Gtk::Widget {
public:
    // `title` and `detail` are French texts, looked up before they show.
    // The row names `trailing` for screen readers with its title, except a
    // button, which is named by its own label.
    Row(const std::string& title, const std::optional<std::string>& detail, Gtk::Widget& trailing);
    Row(const std::string& title, Gtk::Widget& trailing);
    ~Row() override;

    Gtk::Label& titleLabel() { return *m_title; }
    // Null when the row has no detail.
    Gtk::Label* detailLabel() { return m_detail; }
    Gtk::Widget& textColumn();
    Gtk::Widget& trailing() { return *m_trailing; }

    // Whether the given width holds both side by side.
    bool fitsSideBySide(int width) const;
    // The natural width of the side-by-side arrangement.
    int sideBySideWidth() const;
    // The narrowest width that still holds both side by side: the text
    // column at its minimum (its lines wrap), the gap and the control.
    int sideBySideMinimumWidth() const;
    // Whether the last layout put the control under the text.
    bool isStacked() const { return m_stacked; }

    static constexpr int minimumTextWidth = 150;
    static constexpr int minimumGap = 16;
    static constexpr int stackedSpacing = 8;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Size {
        int minimum = 0;
        int natural = 0;
    };
    Size measureChild(const Gtk::Widget& child, Gtk::Orientation orientation, int forSize) const;
    // The trailing control's width in either arrangement.
    int trailingWidth(int available) const;
    void release();

    Gtk::Box* m_text { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_detail { nullptr };
    Gtk::Widget* m_trailing { nullptr };
    bool m_stacked { false };
};

}
