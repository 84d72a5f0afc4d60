/*
 * Checks how facts about a machine turn into a choice of renderer. A table of made-up Facts goes
 * through the three decisions; gatherFacts is then tried against variables set in the process, and
 * applyChoice is judged by the variables it leaves behind. The environment belongs to the whole
 * process, so the last two tests set the variables they look at and unset them when done.
 */
#include "platform/RendererChoice.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <string>

namespace vantrel {

using RendererChoice::DisplayKind;
using RendererChoice::Facts;

TEST(RendererChoice, softwareGLGetsCairoUnlessTheUserChoseARendererAndThePagesFollowTheWindowsRenderer)
{
    struct Case {
        const char* name;
        Facts facts;
        bool software;
        // No value means that nothing is to be forced: the GPU serves, the user already named a
        // renderer, or there is no display.
        std::optional<std::string> renderer;
        // Whether the windows draw with cairo, so that pages are painted in
        // memory to match.
        bool cairo;
    };
    // Built member by member: GCC 12 takes a braced list of these members
    // for uninitialised strings once the table is inlined.
    auto machine = [](const char* renderer, bool softwareForced, bool hasGpuDevice, DisplayKind display, bool directRendering) {
        Facts facts;
        facts.userRenderer = renderer;
        facts.softwareForced = softwareForced;
        facts.hasGpuDevice = hasGpuDevice;
        facts.display = display;
        facts.x11DirectRendering = directRendering;
        return facts;
    };
    // On X11 a GPU counts only with direct rendering, so Xvfb beside a GPU is still software; on
    // Wayland the device is enough. Software rendering alone does not mean cairo: with the user's
    // "gl" under Xvfb nothing is chosen and the windows do not draw with cairo.
    const Case cases[] = {
        { "Xvfb on a machine without a GPU", machine("", false, false, DisplayKind::x11, false), true, "cairo", true },
        { "Xvfb on a machine with a GPU", machine("", false, true, DisplayKind::x11, false), true, "cairo", true },
        { "an X server with DRI3 and a GPU", machine("", false, true, DisplayKind::x11, true), false, std::nullopt, false },
        { "Mesa told to render in software", machine("", true, true, DisplayKind::x11, true), true, "cairo", true },
        { "Wayland with a GPU", machine("", false, true, DisplayKind::wayland, false), false, std::nullopt, false },
        { "Wayland in a machine without a GPU", machine("", false, false, DisplayKind::wayland, false), true, "cairo", true },
        { "the user's GL renderer under Xvfb", machine("gl", false, false, DisplayKind::x11, false), true, std::nullopt, false },
        { "the user's cairo renderer with a GPU", machine("cairo", false, true, DisplayKind::x11, true), false, std::nullopt, true },
        { "the user's Vulkan renderer in software", machine("vulkan", true, true, DisplayKind::wayland, false), true, std::nullopt, false },
        { "no display to draw on", machine("", false, false, DisplayKind::none, false), true, std::nullopt, false },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(RendererChoice::softwareRendering(item.facts), item.software);
        EXPECT_EQ(RendererChoice::chosenRenderer(item.facts), item.renderer);
        EXPECT_EQ(RendererChoice::windowsDrawWithCairo(item.facts), item.cairo);
    }
}

TEST(RendererChoice, theMachineIsReadWithoutTouchingTheUsersRenderer)
{
    g_setenv("GSK_RENDERER", "ngl", TRUE);
    Facts facts = RendererChoice::gatherFacts();
    EXPECT_EQ(facts.userRenderer, "ngl");
    // A renderer named by the user leaves nothing to choose, even when it is not cairo.
    EXPECT_EQ(RendererChoice::chosenRenderer(facts), std::nullopt);
    g_unsetenv("GSK_RENDERER");
    g_setenv("LIBGL_ALWAYS_SOFTWARE", "1", TRUE);
    EXPECT_TRUE(RendererChoice::gatherFacts().softwareForced);
    // "0" counts as not forced, so the next result can come only from the llvmpipe driver; with
    // that driver unset again, the answer falls back to false.
    g_setenv("LIBGL_ALWAYS_SOFTWARE", "0", TRUE);
    g_setenv("GALLIUM_DRIVER", "llvmpipe", TRUE);
    EXPECT_TRUE(RendererChoice::gatherFacts().softwareForced);
    g_unsetenv("GALLIUM_DRIVER");
    EXPECT_FALSE(RendererChoice::gatherFacts().softwareForced);
    g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

TEST(RendererChoice, theCairoChoiceTurnsMesasShaderCacheOffUnlessTheUserSetIt)
{
    const Facts xvfb { "", false, false, DisplayKind::x11, false };
    const Facts gpu { "", false, true, DisplayKind::x11, true };

    // Both must start unset, or the null checks after the GPU case would see a value that
    // applyChoice never wrote.
    g_unsetenv("GSK_RENDERER");
    g_unsetenv("MESA_SHADER_CACHE_DISABLE");
    EXPECT_EQ(RendererChoice::applyChoice(gpu), std::nullopt);
    EXPECT_EQ(g_getenv("GSK_RENDERER"), nullptr);
    EXPECT_EQ(g_getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);

    EXPECT_EQ(RendererChoice::applyChoice(xvfb), std::optional<std::string>("cairo"));
    EXPECT_STREQ(g_getenv("GSK_RENDERER"), "cairo");
    EXPECT_STREQ(g_getenv("MESA_SHADER_CACHE_DISABLE"), "true");

    // Clears the "cairo" exported by the call above, so that this round differs only in the cache
    // setting, whose "false" must survive.
    g_unsetenv("GSK_RENDERER");
    g_setenv("MESA_SHADER_CACHE_DISABLE", "false", TRUE);
    EXPECT_EQ(RendererChoice::applyChoice(xvfb), std::optional<std::string>("cairo"));
    EXPECT_STREQ(g_getenv("MESA_SHADER_CACHE_DISABLE"), "false");

    g_unsetenv("GSK_RENDERER");
    g_unsetenv("MESA_SHADER_CACHE_DISABLE");
}

}
