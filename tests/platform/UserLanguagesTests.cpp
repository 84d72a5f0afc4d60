#include "TestSupport.h"

#include "platform/Subprocess.h"
#include "platform/UserLanguages.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace vantrel {

namespace {

// Sets LANGUAGE for one test, as the person's session had it, and puts the
// test program's own back.
class LanguageVariable {
public:
    explicit LanguageVariable(const std::optional<std::string>& value)
    {
        if (const char* current = g_getenv("LANGUAGE"))
            m_previous = current;
        set(value);
    }
    ~LanguageVariable()
    {
        set(m_previous);
        keepUserLanguageVariable();
    }

    static void set(const std::optional<std::string>& value)
    {
        if (value)
            g_setenv("LANGUAGE", value->c_str(), TRUE);
        else
            g_unsetenv("LANGUAGE");
    }

private:
    std::optional<std::string> m_previous;
};

std::string readAll(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}

// The browser sets its own language list for the toolkit's texts; what it
// starts (a relaunch of itself, a file manager, a mail program, a native
// host) gets the person's own list back, or none when they had none.
TEST(UserLanguages, programsStartedGetThePersonsLanguageList)
{
    const std::optional<std::string> cases[] { std::string("en_GB:en"), std::nullopt };
    for (const auto& personal : cases) {
        SCOPED_TRACE(personal.value_or("(none)"));
        LanguageVariable variable(personal);
        keepUserLanguageVariable();
        // The browser's own list, as the program sets it once it started.
        g_setenv("LANGUAGE", "fr", TRUE);

        test::TemporaryFolder folder;
        std::string output = folder.file("language");
        Subprocess::DetachedOptions options;
        options.logPath = output;
        ASSERT_TRUE(Subprocess::spawnDetached({ "/bin/sh", "-c", "printf '%s.' \"${LANGUAGE-none}\"" }, options));
        ASSERT_TRUE(test::runUntil([&] { return readAll(output).find('.') != std::string::npos; }, 20));
        EXPECT_EQ(readAll(output), personal.value_or("none") + ".");

        auto context = userLaunchContext();
        gchar** environment = g_app_launch_context_get_environment(context->gobj());
        const gchar* launched = g_environ_getenv(environment, "LANGUAGE");
        EXPECT_EQ(launched ? std::optional<std::string>(launched) : std::nullopt, personal);
        g_strfreev(environment);

        // The browser's own list stays as it set it.
        EXPECT_STREQ(g_getenv("LANGUAGE"), "fr");
    }
}

}
