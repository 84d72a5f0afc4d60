/*
 * Loads the fixed stylesheet and the generated accent rules into throwaway GTK providers and fails
 * on whatever the CSS parser reports.
 */
#include "DesignTestSupport.h"
#include "design/Stylesheets.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>

namespace vantrel {

namespace {

std::vector<std::string> parseErrors(const std::function<void(Gtk::CssProvider&)>& load)
{
    std::vector<std::string> errors;
    auto provider = Gtk::CssProvider::create();
    // Connected before the load, because errors are signalled during parsing. GTK counts lines
    // from zero, hence the + 1.
    provider->signal_parsing_error().connect([&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        errors.push_back(std::to_string(section->get_start_location().get_lines() + 1) + ": " + error.what());
    });
    load(*provider);
    return errors;
}

}

TEST(StylesheetTests, theDesignStylesheetParsesCleanly)
{
    auto path = Resources::path("css/design.css");
    ASSERT_TRUE(path);
    auto errors = parseErrors([&](Gtk::CssProvider& provider) { provider.load_from_path(*path); });
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(installStylesheets());
}

TEST(StylesheetTests, theAccentRulesFollowTheAccent)
{
    EXPECT_NE(accentCss("#FF0000").find("rgba(255, 0, 0, 0.78) 0%, rgba(255, 0, 0, 1) 100%"), std::string::npos);
    EXPECT_NE(accentCss("system").find("rgba(242, 138, 92, 1) 0%"), std::string::npos);
    // The bare "#" is a malformed colour: the rules made from it must still parse.
    for (const char* accent : { "system", "#4060CD", "#" }) {
        auto errors = parseErrors([&](Gtk::CssProvider& provider) { provider.load_from_data(accentCss(accent)); });
        EXPECT_TRUE(errors.empty()) << accent;
    }
}

}
