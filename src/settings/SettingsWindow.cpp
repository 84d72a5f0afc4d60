#include "settings/SettingsWindow.h"

#include "design/Accessibility.h"
#include "design/ColorScheme.h"
#include "design/Stylesheets.h"
#include "platform/Localize.h"
#include "settings/ApplicationReturn.h"
#include "settings/SettingsStylesheet.h"
#include "settings/SettingsView.h"
#include "shell/RootView.h"
#include "storage/SettingsStore.h"

#include <gtkmm/shortcutcontroller.h>

namespace vantrel {

namespace {

SettingsWindow* s_current = nullptr;

}

SettingsWindow::SettingsWindow(SettingsPanes::Context context)
    : m_context(context)
{
    installStylesheets();
    installSettingsStylesheet();
    installSettingsTint(context.settings);
    add_css_class("vn-settings-window");
    set_resizable(false);
    set_default_size(SettingsView::width, SettingsView::height);
    // Ctrl+W closes this window, as in any desktop program's preferences,
    // before the browser's own Ctrl+W (close the tab) can take it.
    auto keys = Gtk::ShortcutController::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_w, Gdk::ModifierType::CONTROL_MASK),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            close();
            return true;
        })));
    add_controller(keys);
    // Escape closes it too, as GNOME's preferences windows do, but only when
    // nothing inside took the key first: a shortcut being recorded, a field's
    // search or completion, an open menu.
    auto escape = Gtk::ShortcutController::create();
    escape->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    escape->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType(0)),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            close();
            return true;
        })));
    add_controller(escape);
    m_view = Gtk::make_managed<SettingsView>(context);
    set_child(*m_view);
    m_connections += m_view->currentPaneChanged().connect(sigc::mem_fun(*this, &SettingsWindow::updateTitle));
    m_connections += m_context.settings.appearanceMode.changed().connect(sigc::mem_fun(*this, &SettingsWindow::updateScheme));
    m_connections += m_context.settings.systemDark.changed().connect(sigc::mem_fun(*this, &SettingsWindow::updateScheme));
    updateTitle();
    updateScheme();
    ApplicationReturn::shared().watch(*this);
    signal_destroy().connect([this] {
        if (s_current == this)
            s_current = nullptr;
    });
    // Closing takes the window out of the application at once, but its
    // object is destroyed only once nothing holds it any more: a window
    // closed is no longer the one the next opening brings back, which would
    // show it again outside the application's windows.
    signal_unrealize().connect([this] {
        if (s_current == this)
            s_current = nullptr;
    });
}

SettingsWindow::~SettingsWindow()
{
    if (s_current == this)
        s_current = nullptr;
}

void SettingsWindow::updateTitle()
{
    set_title(paneTitle(m_view->currentPane()));
    // The toolkit names the window by its title, the pane's name, which the
    // focused row of the pane list says again as the keyboard enters it.
    setAccessibleName(*this, heardName());
}

std::string SettingsWindow::heardName()
{
    return L("Réglages");
}

void SettingsWindow::updateScheme()
{
    bool dark = RootView::isDark(m_context.settings.appearanceMode.get(), m_context.settings.systemDark.get());
    setColorScheme(*this, dark ? ColorScheme::dark : ColorScheme::light);
}

SettingsWindow* SettingsWindow::current()
{
    return s_current;
}

SettingsWindow& SettingsWindow::open(SettingsPanes::Context context, const Glib::RefPtr<Gtk::Application>& application)
{
    if (s_current) {
        s_current->present();
        return *s_current;
    }
    // Managed: closing the window destroys it and its C++ object with it,
    // and the next opening builds a fresh one.
    auto* window = Gtk::make_managed<SettingsWindow>(context);
    s_current = window;
    if (application) {
        application->add_window(*window);
        ApplicationReturn::shared().watch(application);
    }
    window->present();
    return *window;
}

}
