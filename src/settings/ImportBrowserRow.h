// One browser of the import pane's list: its icon (the globe when no
// desktop entry gives one), its name, the status of its import and, at the
// trailing end, its "Importer" / "Réimporter" button or, while its import
// runs, a spinner. The pane decides; the row shows.
#pragma once

#include "library/BrowserImporter.h"
#include "library/SourceBrowser.h"

#include <gtkmm/box.h>

#include <functional>
#include <optional>

namespace Gtk {
class Button;
class Label;
class Spinner;
}

namespace vantrel {

class ImportBrowserRow : public Gtk::Box {
public:
    ImportBrowserRow(SourceBrowser source, std::function<void()> import);

    SourceBrowser source() const { return m_source; }

    // Shows the state: the status line for `report`, the spinner while
    // `running`, else the button, sensitive when `enabled`.
    void show(bool locked, const std::optional<BrowserImporter::Report>& report, bool running, bool enabled);

    Gtk::Label& nameLabel() { return *m_name; }
    Gtk::Label& statusLabel() { return *m_status; }
    Gtk::Button& importButton() { return *m_button; }
    Gtk::Spinner& spinner() { return *m_spinner; }

    static constexpr int iconSize = 34;

private:
    SourceBrowser m_source;
    Gtk::Label* m_name { nullptr };
    Gtk::Label* m_status { nullptr };
    Gtk::Button* m_button { nullptr };
    Gtk::Spinner* m_spinner { nullptr };
};

}
