// Which renderer GTK draws the windows with. Under a software OpenGL
// rasteriser (Mesa's llvmpipe: no GPU, or an X server without DRI such as
// Xvfb or a VNC server) every new kind of drawing makes the driver compile
// shader code on the main thread, which costs seconds at start-up; GTK's
// cairo renderer starts far sooner there and draws the same pictures. The
// choice is made before the toolkit starts, and a renderer the user chose
// with GSK_RENDERER is never overridden.
#pragma once

#include <optional>
#include <string>

namespace vantrel::RendererChoice {

enum class DisplayKind { x11, wayland, none };

// What the decision reads about the machine.
struct Facts {
    // GSK_RENDERER as the user set it (empty: not set).
    std::string userRenderer;
    // Mesa told to render in software (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER).
    bool softwareForced = false;
    // A GPU device node exists (/dev/dri/*, /dev/nvidia*).
    bool hasGpuDevice = false;
    DisplayKind display = DisplayKind::none;
    // The X server offers direct rendering (DRI3 or DRI2); meaningful for x11.
    bool x11DirectRendering = false;
};

// Whether OpenGL on this display ends in a software rasteriser.
bool softwareRendering(const Facts& facts);

// The renderer to ask GTK for, or none to leave GTK's own choice (and the
// user's) in place.
std::optional<std::string> chosenRenderer(const Facts& facts);

// Reads the environment, the device nodes and the X server's extensions.
Facts gatherFacts();

// Sets the environment for the renderer chosen from these facts:
// GSK_RENDERER, with MESA_SHADER_CACHE_DISABLE unless the user set it, as
// nothing then compiles shaders. Returns the renderer set, if any.
std::optional<std::string> applyChoice(const Facts& facts);

// Decides once, before the toolkit starts, and sets GSK_RENDERER when a
// renderer is chosen (with MESA_SHADER_CACHE_DISABLE, as nothing then
// compiles shaders). Later calls do nothing.
void applyBeforeToolkit();

// The verdict on software OpenGL for this run (decided on first use when
// applyBeforeToolkit did not run).
bool usesSoftwareGL();

// Whether the windows draw with cairo: GTK's cairo renderer, chosen here
// or by the user. Pages are then best painted in memory: composited with
// OpenGL, each frame would be read back from GL into the cairo window,
// and a GL window with pages painted in memory uploads every frame as a
// texture. Either mix scrolls several times slower than a matching pair.
bool windowsDrawWithCairo(const Facts& facts);

// That verdict for this run (decided with usesSoftwareGL).
bool drawsWithCairo();

}
