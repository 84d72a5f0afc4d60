/*
 * Two buttons and a window-wide Return shortcut that lead to either accept or refuse. Accepting
 * runs the caller's callback when there is one, and otherwise writes the two settings itself;
 * refusing only calls the quit callback.
 */
#include "shell/TermsActions.h"

#include "design/PillButton.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/shortcutcontroller.h>

namespace vantrel {

TermsActions::TermsActions(SettingsStore& settings, std::function<void()> quit, std::function<void()> onAccept)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12)
    , m_settings(settings)
    , m_quit(std::move(quit))
    , m_onAccept(std::move(onAccept))
{
    add_css_class("vn-terms-actions");
    set_halign(Gtk::Align::CENTER);
    m_refuse = Gtk::make_managed<PillButton>("Refuser et quitter", false);
    m_refuse->signal_clicked().connect(sigc::mem_fun(*this, &TermsActions::refuse));
    m_accept = Gtk::make_managed<PillButton>("J'accepte", true);
    m_accept->signal_clicked().connect(sigc::mem_fun(*this, &TermsActions::accept));
    append(*m_refuse);
    append(*m_accept);

    // Return accepts wherever the focus is in the window; no key refuses.
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::GLOBAL);
    for (guint key : { GDK_KEY_Return, GDK_KEY_KP_Enter }) {
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            accept();
            return true;
        })));
    }
    add_controller(keys);
}

void TermsActions::accept()
{
    // The root view replaces the gate on this change: nothing of this view
    // is used afterwards.
    if (m_onAccept) {
        // The callback may destroy this view and the member with it, so a local copy is run to
        // keep the function alive until it returns.
        auto onAccept = m_onAccept;
        onAccept();
        return;
    }
    // Taken as a local reference because the first set can remove this view, and the second must
    // not read a member afterwards.
    SettingsStore& settings = m_settings;
    settings.termsAccepted.set(true);
    settings.hasOnboarded.set(true);
}

void TermsActions::refuse()
{
    // Calling an empty std::function would throw.
    if (m_quit)
        m_quit();
}

}
