// A counter tile of the settings panes: a tinted symbol, a large figure in
// the display face and a caption of at most two lines, on a rounded tile
// filled and edged with the tint. The figure shrinks (down to 60 %) rather
// than wrap or cut when the tile is narrow, and rolls up to a new value.
// The shield, passwords and legal panes line them up in rows of equal
// shares.
#pragma once

#include <gtkmm/box.h>

#include <string>

namespace Gtk {
class Label;
class Stack;
}

namespace vantrel {

class SymbolImage;

class BigStat : public Gtk::Box {
public:
    // `label` is a French text (looked up before it shows); `icon` a symbol
    // name; `tint` a system colour name ("green", "orange", "pink",
    // "yellow", "blue", "purple").
    BigStat(const std::string& value, const std::string& label, const std::string& icon, const std::string& tint);

    const std::string& value() const { return m_value; }
    // Shows another figure, rolling the new one in from below.
    void setValue(const std::string& value);
    // Another caption (a French text, looked up before it shows): the noun
    // under a count agrees with it.
    void setLabel(const std::string& label);

    Gtk::Label& valueLabel();
    Gtk::Label& captionLabel() { return *m_caption; }

    static constexpr int minimumHeight = 112;
    static constexpr double valueSize = 26;
    static constexpr double smallestScale = 0.6;

private:
    Gtk::Widget* makeFigure(const std::string& value);
    void updateAccessibleName();

    std::string m_value;
    std::string m_label;
    Gtk::Stack* m_figures { nullptr };
    Gtk::Label* m_caption { nullptr };
};

// A one-line label drawn smaller, from the leading edge, when its width is
// less than its natural width: down to `smallestScale` of its size, then
// cut. Its minimum width is that smallest size.
class FittedLabel : public Gtk::Widget {
public:
    FittedLabel(const std::string& text, double smallestScale);
    ~FittedLabel() override;

    Gtk::Label& label() { return *m_label; }
    // The scale the last layout drew the text at.
    double scale() const { return m_scale; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void release();

    Gtk::Label* m_label { nullptr };
    double m_smallestScale;
    double m_scale { 1 };
};

}
