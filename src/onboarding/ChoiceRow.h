// The selectable row of the welcome wizard's choice lists (make Vantrel the
// default browser or not, the agents' "Plus tard"): a radio mark, a symbol
// and a title on a rounded, lightly lit plate that brightens and takes a
// rose border when chosen. It is a button: a click runs its action; the
// owner then says which row is selected.
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class SymbolImage;

class ChoiceRow : public Gtk::Button {
public:
    static constexpr int height = 54;
    static constexpr double cornerRadius = 14;
    static constexpr const char* selectedRose = "#F7C4C0";
    static constexpr const char* selectedDot = "#141A3C";

    // `title` is looked up as a translation key.
    ChoiceRow(const std::string& icon, const std::string& title, bool selected, std::function<void()> action = {});

    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    Gtk::Label& titleLabel() { return *m_title; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void applySelection();

    bool m_selected;
    std::function<void()> m_action;
    Gtk::Widget* m_radio { nullptr };
    SymbolImage* m_icon { nullptr };
    Gtk::Label* m_title { nullptr };
};

}
