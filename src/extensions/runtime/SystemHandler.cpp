/*
 * Answers the chrome.system calls on the processor, memory, storage units and displays. Processor,
 * memory and storage facts are read anew through SystemInfo for each call, while displays come
 * from GDK. The one lasting state is the signal connection to GDK's monitor list, made at the
 * first display call and undone in the destructor. An eject ends later in a callback, which checks
 * that the handler is still alive before it replies.
 */
#include "extensions/runtime/SystemHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "platform/SystemInfo.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;

// GDK's x and y become left and top; width and height stay sizes, not right and bottom edges.
json rectangle(const GdkRectangle& area)
{
    return { { "left", area.x }, { "top", area.y }, { "width", area.width }, { "height", area.height } };
}

// The monitors in GDK's order, with Chrome's fields.
json displays()
{
    json list = json::array();
    GdkDisplay* display = gdk_display_get_default();
    // Without a display connection the list is empty, not an error.
    if (!display)
        return list;
    GListModel* monitors = gdk_display_get_monitors(display);
    // Stays null except on X11, the one backend asked for a primary monitor here; the first
    // monitor of the list is then reported as primary.
    GdkMonitor* primary = nullptr;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display))
        primary = gdk_x11_display_get_primary_monitor(display);
#endif
    guint count = g_list_model_get_n_items(monitors);
    for (guint index = 0; index < count; ++index) {
        // g_list_model_get_item gives a new reference, which the unref at the end of the loop
        // releases. The primary monitor is borrowed and is not released.
        auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, index));
        GdkRectangle bounds {};
        gdk_monitor_get_geometry(monitor, &bounds);
        // The whole monitor serves as the work area unless X11 tells a smaller one, without panels
        // and docks.
        GdkRectangle work = bounds;
#ifdef GDK_WINDOWING_X11
        if (GDK_IS_X11_MONITOR(monitor))
            gdk_x11_monitor_get_workarea(monitor, &work);
#endif
        // Dots per inch of the monitor's pixels, from its size in
        // millimetres; 96 when it tells none (as a virtual screen).
        int widthMM = gdk_monitor_get_width_mm(monitor);
        // Width and height are judged apart, so one unknown size falls back to 96 without
        // affecting the other.
        int heightMM = gdk_monitor_get_height_mm(monitor);
        int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        // The geometry is in application pixels, so the scale brings it to device pixels, and 25.4
        // turns millimetres into inches. A width of 1920 at scale 2 on 600 mm gives 1920 * 2 *
        // 25.4 / 600 = 162.56.
        double dpiX = widthMM > 0 ? bounds.width * scale * 25.4 / widthMM : 96.0;
        double dpiY = heightMM > 0 ? bounds.height * scale * 25.4 / heightMM : 96.0;
        const char* connector = gdk_monitor_get_connector(monitor);
        const char* model = gdk_monitor_get_model(monitor);
        std::string name = model && *model ? model : (connector ? connector : "");
        std::string connectorName = connector ? connector : "";
        // Built-in panels are told by the connector's prefix: "eDP-1" is internal, "DP-1" and
        // "HDMI-A-1" are not. A monitor without a connector name counts as external.
        bool internal = connectorName.rfind("eDP", 0) == 0 || connectorName.rfind("LVDS", 0) == 0 || connectorName.rfind("DSI", 0) == 0;
        // The id is the place in GDK's list, so it can pass to another monitor when one is added
        // or removed.
        list.push_back({
            { "id", std::to_string(index) },
            { "name", name },
            { "mirroringSourceId", "" },
            { "mirroringDestinationIds", json::array() },
            { "isPrimary", primary ? monitor == primary : index == 0 },
            { "isInternal", internal },
            { "isEnabled", true },
            { "isUnified", false },
            { "dpiX", std::round(dpiX * 100) / 100 },
            { "dpiY", std::round(dpiY * 100) / 100 },
            { "rotation", 0 },
            { "bounds", rectangle(bounds) },
            { "overscan", { { "left", 0 }, { "top", 0 }, { "right", 0 }, { "bottom", 0 } } },
            { "workArea", rectangle(work) },
            { "modes", json::array() },
            { "hasTouchSupport", false },
            { "hasAccelerometerSupport", false },
            { "availableDisplayZoomFactors", json::array() },
            { "displayZoomFactor", static_cast<double>(scale) },
        });
        g_object_unref(monitor);
    }
    return list;
}

// The mount path is left out: pages name a unit by its id, and the path stays within this handler.
json unitJSON(const SystemInfo::StorageUnit& unit)
{
    return { { "id", unit.id }, { "name", unit.name }, { "type", unit.type }, { "capacity", unit.capacity } };
}

}

// The signal holds a bare pointer to this handler, so it must be disconnected before the handler
// goes.
SystemHandler::~SystemHandler()
{
    unwatchDisplays();
}

std::vector<NamespaceHandler::Row> SystemHandler::functions()
{
    return {
        row("system.cpu.getInfo", this, &SystemHandler::cpuInfo),
        row("system.memory.getInfo", this, &SystemHandler::memoryInfo),
        row("system.storage.getInfo", this, &SystemHandler::storageInfo),
        row("system.storage.ejectDevice", this, &SystemHandler::ejectDevice),
        row("system.storage.getAvailableCapacity", this, &SystemHandler::availableCapacity),
        row("system.display.getInfo", this, &SystemHandler::displayInfo),
        row("system.display.watch", this, &SystemHandler::watch),
    };
}

// The permission is the name up to its last dot, so "system.display.watch" asks for
// "system.display". A new function must keep to that form to be admitted by the right permission.
std::optional<Error> SystemHandler::admit(const ExtensionCall& call)
{
    // "system.cpu.getInfo" needs "system.cpu", and so on.
    std::string permission = call.api.substr(0, call.api.rfind('.'));
    if (!call.extension.grants->hasPermission(permission))
        return failure("The \"" + permission + "\" permission is required.");
    return std::nullopt;
}

// A folder set in the dependencies takes the place of the usual one for all the SystemInfo reads
// that take a folder.
std::string SystemHandler::systemFolder() const
{
    const std::string& folder = core().dependencies().systemFolder;
    return folder.empty() ? std::string(SystemInfo::procFolder) : folder;
}

void SystemHandler::cpuInfo(const ExtensionCall&, Reply reply)
{
    auto info = SystemInfo::cpu(systemFolder());
    info ? reply(*info) : reply(failure("The processors' description cannot be read."));
}

void SystemHandler::memoryInfo(const ExtensionCall&, Reply reply)
{
    auto info = SystemInfo::memory(systemFolder());
    info ? reply(*info) : reply(failure("The memory's description cannot be read."));
}

void SystemHandler::storageInfo(const ExtensionCall&, Reply reply)
{
    json list = json::array();
    for (const auto& unit : SystemInfo::storageUnits(systemFolder()))
        list.push_back(unitJSON(unit));
    reply(list);
}

// system.storage.ejectDevice and system.storage.getAvailableCapacity: a
// storage unit by its id.
Expected<std::optional<SystemInfo::StorageUnit>> SystemHandler::unitNamed(const ExtensionCall& call) const
{
    // There are three outcomes to tell apart: an error for an id that is no string, an empty
    // optional when no unit has it, and the unit itself. Callers therefore test twice.
    const json& id = call.argument(0);
    if (!id.is_string())
        return failure("Error in invocation of " + call.api + ": 'id' must be a string.");
    std::optional<SystemInfo::StorageUnit> found;
    for (auto& unit : SystemInfo::storageUnits(systemFolder())) {
        // Moving is fine because the list is a temporary of this loop. The search runs on to the
        // end, so the last of several equal ids would win.
        if (unit.id == id.get<std::string>())
            found = std::move(unit);
    }
    return found;
}

void SystemHandler::availableCapacity(const ExtensionCall& call, Reply reply)
{
    auto found = unitNamed(call);
    if (!found)
        return reply(found.error());
    // An unknown id and a unit whose capacity cannot be told both end in the error below. The id
    // can be read there as a string because unitNamed has checked it.
    auto available = *found ? SystemInfo::availableCapacity((*found)->mountPath) : std::nullopt;
    if (!available)
        return reply(failure("No storage unit with the id " + call.argument(0).get<std::string>() + "."));
    return reply(json { { "id", (*found)->id }, { "availableCapacity", *available } });
}

void SystemHandler::ejectDevice(const ExtensionCall& call, Reply reply)
{
    auto found = unitNamed(call);
    if (!found)
        return reply(found.error());
    // Outcomes of an eject are words in a normal reply; the one error is for a malformed id.
    if (!*found)
        return reply(json("no_such_device"));
    // Only what may be taken out is taken out.
    if ((*found)->type != "removable")
        return reply(json("failure"));
    // The eject reports back later, perhaps when this handler is gone, so the callback holds a
    // weak token and a copy of the reply. If the token has expired, nothing is answered.
    std::weak_ptr<char> alive = this->alive();
    SystemInfo::eject((*found)->mountPath, [alive, reply](std::string outcome) {
        if (!alive.expired())
            guarded("an ejected device", [&] { reply(json(outcome)); });
    });
}

void SystemHandler::displayInfo(const ExtensionCall&, Reply reply)
{
    // Asking for the displays also starts the watch, so later changes are announced without a
    // separate call to watch.
    watchDisplays();
    reply(displays());
}

void SystemHandler::watch(const ExtensionCall&, Reply reply)
{
    watchDisplays();
    reply(json());
}

void SystemHandler::watchDisplays()
{
    // Connects once; a second signal would announce each change twice. When no display was there,
    // the handler id stays 0 and the next call tries again.
    if (m_displayHandler)
        return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    GListModel* monitors = gdk_display_get_monitors(display);
    // GDK lends the list, so a reference is taken to keep it alive until the signal is
    // disconnected.
    m_displayMonitors = G_LIST_MODEL(g_object_ref(monitors));
    m_displayHandler = g_signal_connect(monitors, "items-changed", G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer data) {
        auto* handler = static_cast<SystemHandler*>(data);
        // The event carries no details and goes to all holders of the permission, not just the
        // extension that started the watch; they ask for the displays again to see what changed.
        guarded("a change of the monitors", [&] { handler->core().dispatchToHolders("system.display", "system.display.onDisplayChanged", json::array()); });
    }), this);
}

void SystemHandler::unwatchDisplays()
{
    // Disconnecting comes before the reference is dropped, since that could free the list.
    if (m_displayHandler && m_displayMonitors)
        g_signal_handler_disconnect(m_displayMonitors, m_displayHandler);
    // Clearing both fields makes a second call do nothing and lets watchDisplays connect anew.
    m_displayHandler = 0;
    if (m_displayMonitors)
        g_object_unref(std::exchange(m_displayMonitors, nullptr));
}

}
