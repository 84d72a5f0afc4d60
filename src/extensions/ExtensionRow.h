// One installed extension in the settings pane: its icon, its name and
// where it comes from, its switch, the gear of its options page (only while
// an extension engine runs extensions) and the remove button. The row
// calls the store; the pane keeps the row in step with the store's record.
#pragma once

#include "extensions/ExtensionStore.h"
#include "storage/Records.h"

#include <gtkmm/box.h>

#include <optional>
#include <string>

namespace Gtk {
class Button;
class Label;
class Switch;
}

namespace vantrel {

class ExtensionEngine;
class ExtensionStore;

// A symbol before a text that wraps, as the pane's warning lines show
// them: the text is the line's own child and the symbol lies over the
// margin left for it. In a horizontal box beside the symbol, inside the
// row's and the pane's boxes, GTK measures the wrapping text at hundreds
// of widths, shaping it afresh each time, whenever the line shows or
// changes (a freeze of a large part of a second).
Gtk::Widget* symbolBeforeWrappingText(const std::string& symbol, double symbolSize, Gtk::Align symbolAlign, int spacing, Gtk::Label& label);

class ExtensionRow : public Gtk::Box {
public:
    ExtensionRow(ExtensionStore& store, const InstalledExtension& extension);

    const InstalledExtension& extension() const { return m_extension; }
    // Shows a newer state of the same extension (its switch, name, icon).
    void update(const InstalledExtension& extension);
    void setIcon(const std::optional<std::string>& encodedImage);
    // Where its network rules stand, and what of them is left out.
    void setRulesState(const ExtensionRulesState& state);

    Gtk::Label& nameLabel() { return *m_name; }
    Gtk::Label& sourceLabel() { return *m_source; }
    Gtk::Label& rulesProgressLabel() { return *m_rulesProgress; }
    Gtk::Label& rulesProblemLabel() { return *m_rulesProblem; }
    Gtk::Switch& enabledSwitch() { return *m_switch; }
    // Null when no engine runs extensions.
    Gtk::Button* optionsButton() { return m_options; }
    Gtk::Button& removeButton() { return *m_remove; }
    // "Autoriser les scripts utilisateur", for an extension that asks for
    // user scripts; else null.
    Gtk::Switch* userScriptsSwitch() { return m_userScripts; }

    // "Dossier local" for a developer's folder, else "Chrome Web Store".
    static std::string sourceText(const std::string& id);

private:
    void switched();

    ExtensionStore& m_store;
    InstalledExtension m_extension;
    Gtk::Box* m_icon { nullptr };
    Gtk::Label* m_name { nullptr };
    Gtk::Label* m_source { nullptr };
    Gtk::Label* m_rulesProgress { nullptr };
    Gtk::Label* m_rulesProblem { nullptr };
    Gtk::Widget* m_rulesProblemLine { nullptr };
    Gtk::Switch* m_switch { nullptr };
    Gtk::Button* m_options { nullptr };
    Gtk::Button* m_remove { nullptr };
    Gtk::Switch* m_userScripts { nullptr };
    std::optional<std::string> m_iconBytes;
};

}
