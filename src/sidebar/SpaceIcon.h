// The small picture of a space: its illustration, else its emoji as text,
// else the system symbol it names, each at its own multiple of the nominal
// size. The sidebar's header, the switcher and the space editor draw it.
#pragma once

#include <gtkmm/box.h>

#include <string>

namespace vantrel {

class SpaceIcon : public Gtk::Box {
public:
    // standIn: an illustration whose picture is not among the program's
    // resources, drawn as a symbol of the same theme until it is.
    enum class Kind { illustration, emoji, symbol, standIn };

    SpaceIcon(std::string icon, double size);

    void setIcon(std::string icon);
    const std::string& icon() const { return m_icon; }
    Kind kind() const { return m_kind; }
    // Fades and greys the picture (the switcher's other spaces).
    void setDimming(double saturation, double opacity);

    // How an icon text is drawn, given whether its illustration picture is
    // among the program's resources.
    static Kind kindFor(const std::string& icon, bool illustrationAvailable);
    // The symbol that stands in for an illustration ("ill-maison").
    static std::string standInSymbol(const std::string& illustration);

private:
    void rebuild();

    std::string m_icon;
    double m_size;
    Kind m_kind { Kind::standIn };
    double m_saturation { 1 };
    double m_opacity { 1 };
};

}
