#include "platform/RendererChoice.h"

#include "platform/StartupTrace.h"

#include <glib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vantrel::RendererChoice {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool truthy(const std::string& value)
{
    return !value.empty() && value != "0" && value != "false";
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool anyEntryStartingWith(const char* folder, std::initializer_list<const char*> prefixes)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        for (const char* prefix : prefixes) {
            if (name.rfind(prefix, 0) == 0)
                return true;
        }
    }
    return false;
}

// The display GTK will open: its backend variable first, then Wayland
// before X11, as GTK itself orders them.
DisplayKind displayKind()
{
    std::string backend = lowered(environment("GDK_BACKEND"));
    bool wayland = !environment("WAYLAND_DISPLAY").empty();
    bool x11 = !environment("DISPLAY").empty();
    if (backend.rfind("x11", 0) == 0)
        return x11 ? DisplayKind::x11 : DisplayKind::none;
    if (backend.rfind("wayland", 0) == 0)
        return wayland ? DisplayKind::wayland : DisplayKind::none;
    if (wayland)
        return DisplayKind::wayland;
    return x11 ? DisplayKind::x11 : DisplayKind::none;
}

bool serverHasExtension(xcb_connection_t* connection, const char* name)
{
    auto cookie = xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
    bool present = reply && reply->present;
    std::free(reply);
    return present;
}

bool x11DirectRendering()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        // No answer: leave GTK's own choice in place.
        return true;
    }
    bool direct = serverHasExtension(connection, "DRI3") || serverHasExtension(connection, "DRI2");
    xcb_disconnect(connection);
    return direct;
}

// The machine as read once for this run: every verdict is drawn from it.
std::optional<Facts>& runFacts()
{
    static std::optional<Facts> read;
    return read;
}

const Facts& decidedFacts()
{
    auto& read = runFacts();
    if (!read)
        read = gatherFacts();
    return *read;
}

}

bool softwareRendering(const Facts& facts)
{
    if (facts.softwareForced)
        return true;
    // Mesa has nothing but its software rasteriser without a GPU.
    if (!facts.hasGpuDevice)
        return true;
    // An X server without direct rendering (Xvfb, VNC) gets software GL too.
    return facts.display == DisplayKind::x11 && !facts.x11DirectRendering;
}

std::optional<std::string> chosenRenderer(const Facts& facts)
{
    if (!facts.userRenderer.empty())
        return std::nullopt;
    if (facts.display == DisplayKind::none)
        return std::nullopt;
    if (!softwareRendering(facts))
        return std::nullopt;
    return std::string("cairo");
}

Facts gatherFacts()
{
    Facts facts;
    facts.userRenderer = environment("GSK_RENDERER");
    std::string gallium = lowered(environment("GALLIUM_DRIVER"));
    facts.softwareForced = truthy(environment("LIBGL_ALWAYS_SOFTWARE")) || gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swrast";
    facts.hasGpuDevice = anyEntryStartingWith("/dev/dri", { "renderD", "card" }) || anyEntryStartingWith("/dev", { "nvidia" });
    facts.display = displayKind();
    // Only asked when it can change the answer.
    if (facts.display == DisplayKind::x11 && !facts.softwareForced && facts.hasGpuDevice)
        facts.x11DirectRendering = x11DirectRendering();
    return facts;
}

std::optional<std::string> applyChoice(const Facts& facts)
{
    auto renderer = chosenRenderer(facts);
    if (!renderer)
        return std::nullopt;
    g_setenv("GSK_RENDERER", renderer->c_str(), TRUE);
    // Drawn with cairo, and with WebKit compositing pages without GL,
    // neither this process nor its web processes compile shaders:
    // Mesa's shader cache keeps nothing. Its writer thread, at the
    // lowest priority, was what the process's end waited for on a
    // machine whose every core was busy (seconds). A user's own
    // setting stays.
    g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
    return renderer;
}

void applyBeforeToolkit()
{
    if (runFacts())
        return;
    if (auto renderer = applyChoice(decidedFacts()))
        StartupTrace::mark("renderer chosen: " + *renderer);
    else
        StartupTrace::mark("renderer left to GTK");
}

bool usesSoftwareGL()
{
    return softwareRendering(decidedFacts());
}

bool windowsDrawWithCairo(const Facts& facts)
{
    if (!facts.userRenderer.empty())
        return lowered(facts.userRenderer) == "cairo";
    return chosenRenderer(facts) == std::optional<std::string>("cairo");
}

bool drawsWithCairo()
{
    return windowsDrawWithCairo(decidedFacts());
}

}
