// The key cap of a shortcut row: the combination's label on a small rounded
// key, "Tapez…" on the accent gradient while it records, the label dimmed
// when the action has no shortcut. Clicking it runs its action.
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class KeyCapButton : public Gtk::Button {
public:
    KeyCapButton(std::string text, bool active, bool empty, std::function<void()> action);
    ~KeyCapButton() override;

    const std::string& text() const { return m_text; }
    bool isActive() const { return m_active; }
    bool isEmpty() const { return m_empty; }
    bool isHovered() const { return m_hover; }
    void update(std::string text, bool active, bool empty);
    // Names the cap for screen readers with the action it belongs to.
    void setActionTitle(std::string title);

    Gtk::Label& label() { return *m_label; }

    static constexpr double cornerRadius = 7;
    static constexpr int minimumWidth = 64;
    static constexpr int minimumHeight = 24;
    static constexpr int horizontalPadding = 10;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void refresh();

    std::string m_text;
    bool m_active;
    bool m_empty;
    bool m_hover { false };
    std::string m_actionTitle;
    std::function<void()> m_action;
    Gtk::Label* m_label { nullptr };
};

}
