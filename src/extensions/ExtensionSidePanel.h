// The window's extension side panel: beside the page, a pane of glass with
// the extension's icon and name, a button that closes it, and the
// extension's page in the view the runtime keeps for it. It follows the
// runtime's side panel (hidden while none shows) and holds no state of its
// own. The shell gives it its place through WindowSlots::extensionPanel.
#pragma once

#include "design/VnPanel.h"

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Button;
class Label;
}

namespace vantrel {

class ChromeIconButton;
class ExtensionRuntime;

class ExtensionSidePanel : public VnPanel {
public:
    static constexpr int width = 360;
    static constexpr int iconSide = 18;

    explicit ExtensionSidePanel(ExtensionRuntime& runtime);
    ~ExtensionSidePanel() override;

    // The extension whose page shows here now (empty while none does).
    const std::string& extensionID() const { return m_shownID; }
    Gtk::Button& closeButton() const;
    Gtk::Label& nameLabel() const { return *m_name; }

private:
    void update();
    void setIcon(const std::optional<std::string>& bytes);
    void letGoOfView();

    ExtensionRuntime& m_runtime;
    std::weak_ptr<ExtensionRuntime*> m_alive;
    Gtk::Box m_column { Gtk::Orientation::VERTICAL, 0 };
    Gtk::Box* m_iconFrame { nullptr };
    Gtk::Label* m_name { nullptr };
    ChromeIconButton* m_close { nullptr };
    Gtk::Box* m_page { nullptr };
    std::string m_shownID;
    std::optional<std::string> m_iconBytes;
    bool m_iconShown { false };
    sigc::connection m_changed;
    sigc::connection m_icons;
};

}
