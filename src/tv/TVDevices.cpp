#include "tv/TVDevices.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"
#include "tv/TVManager.h"
#include "tv/TVWindow.h"

#include <gdkmm/display.h>
#include <gdkmm/surface.h>
#include <gtkmm/window.h>

#include <libmanette.h>

namespace vantrel {

namespace {

void onButtonPress(ManetteDevice*, ManetteEvent* event, gpointer data)
{
    guint16 button = 0;
    if (manette_event_get_button(event, &button))
        static_cast<TVDevices*>(data)->input().buttonPressed(button);
}

void onAbsoluteAxis(ManetteDevice*, ManetteEvent* event, gpointer data)
{
    guint16 axis = 0;
    double value = 0;
    if (manette_event_get_absolute(event, &axis, &value))
        static_cast<TVDevices*>(data)->input().axisMoved(axis, value);
}

void onHatAxis(ManetteDevice*, ManetteEvent* event, gpointer data)
{
    guint16 axis = 0;
    gint8 value = 0;
    if (manette_event_get_hat(event, &axis, &value))
        static_cast<TVDevices*>(data)->input().hatMoved(axis, value);
}

void onDeviceConnected(ManetteMonitor*, ManetteDevice* device, gpointer data)
{
    static_cast<TVDevices*>(data)->controllerConnected(device);
}

void onDeviceDisconnected(ManetteMonitor*, ManetteDevice* device, gpointer data)
{
    static_cast<TVDevices*>(data)->controllerDisconnected(device);
}

std::string trimmed(const char* text)
{
    std::string value = text ? text : "";
    auto first = value.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    auto last = value.find_last_not_of(" \t\n");
    return value.substr(first, last - first + 1);
}

}

TVDevices& TVDevices::shared()
{
    static TVDevices* instance = new TVDevices(Dependencies {
        BrowserStore::shared(),
        SettingsStore::shared(),
        TVManager::shared(),
    });
    return *instance;
}

TVDevices::TVDevices(Dependencies dependencies, TVStick::StartRepeating startRepeating)
    : m_dependencies(dependencies)
    , m_input([this](TVCommand command) { m_dependencies.manager.handle(command); }, std::move(startRepeating))
    , m_screens(monitors().size())
{
}

TVDevices::~TVDevices()
{
    m_monitorsChanged.disconnect();
    for (auto& [device, handlers] : m_bindings) {
        for (auto handler : handlers)
            g_signal_handler_disconnect(device, handler);
    }
    if (m_controllers) {
        for (auto handler : m_controllerSignals)
            g_signal_handler_disconnect(m_controllers, handler);
        g_object_unref(m_controllers);
    }
}

void TVDevices::observe()
{
    if (m_observing)
        return;
    m_observing = true;
    if (auto list = monitorList()) {
        m_screens = TVScreenWatch(list->get_n_items());
        m_monitorsChanged = list->signal_items_changed().connect([this](guint, guint, guint) { screensChanged(); });
    }
    m_controllers = manette_monitor_new();
    m_controllerSignals.push_back(g_signal_connect(m_controllers, "device-connected", G_CALLBACK(onDeviceConnected), this));
    m_controllerSignals.push_back(g_signal_connect(m_controllers, "device-disconnected", G_CALLBACK(onDeviceDisconnected), this));
    ManetteMonitorIter* iterator = manette_monitor_iterate(m_controllers);
    ManetteDevice* device = nullptr;
    while (manette_monitor_iter_next(iterator, &device)) {
        if (device)
            bindController(device);
    }
    manette_monitor_iter_free(iterator);
}

Glib::RefPtr<Gio::ListModel> TVDevices::monitorList() const
{
    if (m_dependencies.monitors)
        return m_dependencies.monitors;
    auto display = Gdk::Display::get_default();
    return display ? display->get_monitors() : Glib::RefPtr<Gio::ListModel>();
}

std::vector<Glib::RefPtr<Gdk::Monitor>> TVDevices::monitors() const
{
    std::vector<Glib::RefPtr<Gdk::Monitor>> result;
    auto list = monitorList();
    if (!list)
        return result;
    for (guint index = 0; index < list->get_n_items(); ++index) {
        if (auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(list->get_object(index)))
            result.push_back(monitor);
    }
    return result;
}

Glib::RefPtr<Gdk::Monitor> TVDevices::mainMonitor() const
{
    // The screen of the window the user works in (the key window).
    auto display = Gdk::Display::get_default();
    if (!display)
        return {};
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (dynamic_cast<TVWindow*>(window) || !window->is_active())
            continue;
        if (auto surface = window->get_surface())
            return display->get_monitor_at_surface(surface);
    }
    return {};
}

std::string TVDevices::screenName(const Glib::RefPtr<Gdk::Monitor>& monitor)
{
    if (!monitor)
        return L("Écran");
    std::string manufacturer = trimmed(gdk_monitor_get_manufacturer(monitor->gobj()));
    std::string model = trimmed(gdk_monitor_get_model(monitor->gobj()));
    std::string name = manufacturer;
    if (!model.empty())
        name += (name.empty() ? "" : " ") + model;
    if (name.empty())
        name = trimmed(gdk_monitor_get_connector(monitor->gobj()));
    return name.empty() ? L("Écran") : name;
}

void TVDevices::screensChanged()
{
    auto list = monitors();
    auto main = mainMonitor();
    std::vector<TVScreen> screens;
    screens.reserve(list.size());
    for (const auto& monitor : list)
        screens.push_back({ screenName(monitor), main && monitor == main });
    auto action = m_screens.screensChanged(screens, m_dependencies.manager.isOpen(), m_dependencies.settings.tvPolicy.get());
    if (!action)
        return;
    const auto& monitor = list[action->screen];
    if (action->kind == TVScreenAction::Kind::open)
        m_dependencies.manager.open(monitor);
    else
        offerScreen(monitor, screens[action->screen].name);
}

void TVDevices::offerScreen(const Glib::RefPtr<Gdk::Monitor>& monitor, const std::string& name)
{
    TVManager& manager = m_dependencies.manager;
    m_dependencies.browser.showToast(Toast {
        .icon = "tv",
        .title = formatL("Écran « %@ » branché", { name }),
        .subtitle = L("Voulez-vous activer Vantrel Cinéma ?"),
        .tint = "indigo",
        .style = Toast::Style::zelth,
        .actionLabel = L("Activer Vantrel Cinéma"),
        // A screen unplugged since the offer leaves the choice to open().
        .action = [&manager, monitor] { manager.open(monitor && monitor->is_valid() ? monitor : Glib::RefPtr<Gdk::Monitor>()); },
        .duration = screenOfferDuration,
    });
}

void TVDevices::controllerConnected(ManetteDevice* device)
{
    if (!device)
        return;
    bindController(device);
    if (m_dependencies.manager.isOpen())
        return;
    showControllerNotice(trimmed(manette_device_get_name(device)));
}

void TVDevices::showControllerNotice(const std::string& name)
{
    TVManager& manager = m_dependencies.manager;
    m_dependencies.browser.showToast(Toast {
        .icon = "gamecontroller.fill",
        .title = TVManager::controllerNoticeTitle,
        .subtitle = name.empty() ? L("Prête pour Vantrel Cinéma") : name,
        .tint = "indigo",
        .style = Toast::Style::zelth,
        .actionLabel = L("Ouvrir Vantrel Cinéma"),
        .action = [&manager] { manager.open(); },
        .duration = controllerNoticeDuration,
    });
}

void TVDevices::bindController(ManetteDevice* device)
{
    if (!device)
        return;
    controllerDisconnected(device);
    auto& handlers = m_bindings[device];
    handlers.push_back(g_signal_connect(device, "button-press-event", G_CALLBACK(onButtonPress), this));
    handlers.push_back(g_signal_connect(device, "absolute-axis-event", G_CALLBACK(onAbsoluteAxis), this));
    handlers.push_back(g_signal_connect(device, "hat-axis-event", G_CALLBACK(onHatAxis), this));
}

void TVDevices::controllerDisconnected(ManetteDevice* device)
{
    auto found = m_bindings.find(device);
    if (found == m_bindings.end())
        return;
    for (auto handler : found->second) {
        if (g_signal_handler_is_connected(device, handler))
            g_signal_handler_disconnect(device, handler);
    }
    m_bindings.erase(found);
}

size_t TVDevices::handlerCount(ManetteDevice* device) const
{
    auto found = m_bindings.find(device);
    return found == m_bindings.end() ? 0 : found->second.size();
}

}
