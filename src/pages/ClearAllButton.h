// "Tout effacer…": the button of the history views that opens the popover in
// which the user ticks the browsing data to erase and confirms. Every
// opening starts with the four kinds ticked.
#pragma once

#include "pages/BrowsingDataClearing.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/popover.h>

#include <array>

namespace vantrel {

struct PageEnvironment;

class ClearAllButton : public Gtk::Button {
public:
    explicit ClearAllButton(PageEnvironment& environment);
    ~ClearAllButton() override;

    bool isOpen() const { return m_popover && m_popover->get_visible(); }
    void open();
    void close();

    // The popover's parts, while it is open.
    Gtk::CheckButton& choice(size_t index) { return *m_checks[index]; }
    Gtk::Button& confirmButton() { return *m_confirm; }
    Gtk::Button& cancelButton() { return *m_cancel; }

    // What the ticked boxes ask for.
    BrowsingDataChoices choices() const;

private:
    void buildPopover();
    void updateConfirm();
    void confirm();

    PageEnvironment& m_environment;
    Gtk::Popover* m_popover = nullptr;
    std::array<Gtk::CheckButton*, 4> m_checks {};
    Gtk::Button* m_confirm = nullptr;
    Gtk::Button* m_cancel = nullptr;
};

}
