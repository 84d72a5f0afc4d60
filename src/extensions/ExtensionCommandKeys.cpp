/*
 * Binds the extensions' resolved shortcuts as accelerators of a single application action, whose
 * string parameter tells which extension and command to run. The constructor registers that action
 * and connects refresh() to the signals after which the set of shortcuts can differ. Each
 * refresh() works out the whole set again and keeps it in m_bound, so that the next pass and the
 * destructor can take accelerators back.
 */
#include "extensions/ExtensionCommandKeys.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "shell/AcceleratorSuspension.h"
#include "shell/ExtensionShortcuts.h"
#include "shell/QuilmCommands.h"
#include "shell/Shortcuts.h"

#include <giomm/simpleaction.h>
#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

using nlohmann::json;

// A JSON array keeps the two texts apart whatever characters they hold: "abc" and "go" give
// ["abc","go"]. The replace handler matters because dump() throws on invalid UTF-8 by default.
std::string target(const std::string& extensionID, const std::string& command)
{
    return json::array({ extensionID, command }).dump(-1, ' ', false, json::error_handler_t::replace);
}

}

std::string ExtensionCommandKeys::detailedAction(const std::string& extensionID, const std::string& command)
{
    auto value = Glib::Variant<Glib::ustring>::create(target(extensionID, command));
    gchar* name = g_action_print_detailed_name((std::string("app.") + actionName).c_str(), value.gobj());
    std::string detailed = name ? name : "";
    g_free(name);
    return detailed;
}

ExtensionCommandKeys::ExtensionCommandKeys(Glib::RefPtr<Gtk::Application> application, Shortcuts* browser, Run run)
    : m_application(std::move(application))
    , m_browser(browser)
    , m_run(std::move(run))
{
    if (!m_application)
        return;
    auto action = Gio::SimpleAction::create(actionName, Glib::VariantType("s"));
    action->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        guarded("an extension's shortcut", [&] {
            if (!parameter.is_of_type(Glib::VariantType("s")) || !m_run)
                return;
            auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
            // With exceptions turned off, malformed text gives a discarded value, which is_array()
            // then rejects.
            json value = json::parse(std::string(text), nullptr, false);
            if (value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string())
                m_run(value[0].get<std::string>(), value[1].get<std::string>());
        });
    });
    m_application->add_action(action);
    ExtensionShortcuts::shared().declared.changed().connect(sigc::mem_fun(*this, &ExtensionCommandKeys::refresh));
    if (m_browser)
        m_browser->custom.changed().connect(sigc::mem_fun(*this, &ExtensionCommandKeys::refresh));
    AcceleratorSuspension::ended().connect(sigc::mem_fun(*this, &ExtensionCommandKeys::refresh));
    refresh();
}

ExtensionCommandKeys::~ExtensionCommandKeys()
{
    if (!m_application)
        return;
    for (const auto& detailed : m_bound)
        m_application->set_accels_for_action(detailed, {});
    m_application->remove_action(actionName);
}

void ExtensionCommandKeys::refresh()
{
    // Binding now would switch shortcuts back on during a suspension; ended() calls this again
    // afterwards.
    if (!m_application || AcceleratorSuspension::active())
        return;
    std::set<std::string> bound;
    for (const auto& state : ExtensionShortcuts::shared().resolve(m_browser)) {
        if (!state.live || !state.shortcut.combo)
            continue;
        auto accelerator = QuilmCommands::accelerator(*state.shortcut.combo);
        if (!accelerator)
            continue;
        std::string detailed = detailedAction(state.shortcut.extensionID, state.shortcut.command);
        m_application->set_accels_for_action(detailed, { *accelerator });
        bound.insert(detailed);
    }
    // Only actions that dropped out are cleared: with {a, b} bound before and {b, c} now, a loses
    // its accelerator.
    for (const auto& detailed : m_bound) {
        if (!bound.count(detailed))
            m_application->set_accels_for_action(detailed, {});
    }
    m_bound = std::move(bound);
}

}
