// A one-line search field: a magnifying glass, a plain text entry with the
// localised prompt as placeholder, and a clear button that shows while there
// is text. The text belongs to the caller, through a binding.
#pragma once

#include "design/Binding.h"
#include "design/DecoratedBin.h"
#include "design/VnTextField.h"

#include <gtkmm/button.h>

#include <string>

namespace vantrel {

class VnSearchField : public DecoratedBin {
public:
    static constexpr double height = 30;
    static constexpr double horizontalPadding = 10;
    static constexpr double cornerRadius = 10;
    static constexpr double fillOpacity = 0.05;

    VnSearchField(const std::string& prompt, Binding<std::string> text);

    Gtk::Text& entry() { return m_entry->text(); }
    Gtk::Button& clearButton() { return *m_clear; }
    bool isClearButtonShown() const { return m_clear->get_visible(); }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    void textChanged();
    void entryChanged();

    Binding<std::string> m_text;
    VnTextField* m_entry = nullptr;
    Gtk::Button* m_clear = nullptr;
    bool m_updating = false;
};

}
