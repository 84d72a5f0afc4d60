#include "chrome/ThemeButton.h"

#include "chrome/ThemeEditor.h"
#include "platform/Localize.h"

namespace vantrel {

ThemeButton::ThemeButton(BrowserStore& store, SettingsStore& settings)
    : ChromeIconButton("paintpalette", L("Atelier de couleurs"), false, 13, [this] { toggle(); })
    , m_store(store)
    , m_settings(settings)
{
    auto* popover = m_popover.attach(*this);
    // A button does not let go of a popover it holds: it goes first.
    signal_destroy().connect([this] { m_popover.detach(); });
    popover->set_position(Gtk::PositionType::BOTTOM);
    popover->add_css_class("vn-theme-popover");
    popover->signal_closed().connect([this] {
        m_open = false;
        setActive(false);
        // The workshop goes with the popover; the next one starts global.
        if (auto* open = m_popover.operator->())
            open->unset_child();
        m_editor = nullptr;
    });
}

void ThemeButton::toggle()
{
    if (m_open) {
        m_popover->popdown();
        return;
    }
    m_editor = Gtk::make_managed<ThemeEditor>(m_store, m_settings);
    m_popover->set_child(*m_editor);
    m_open = true;
    setActive(true);
    m_popover->popup();
}

}
