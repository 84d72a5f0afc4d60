#include "design/SymbolTable.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

namespace vantrel {

TEST(SymbolTableTests, everyMappedSymbolHasItsIconFile)
{
    auto names = SymbolTable::names();
    EXPECT_GT(names.size(), 150u);
    for (const auto& name : names)
        EXPECT_TRUE(Resources::path(SymbolTable::resourcePath(name))) << name << " → " << SymbolTable::resourcePath(name);
    EXPECT_TRUE(Resources::path("icons/lucide/" + SymbolTable::fallback().icon + ".svg"));
    EXPECT_TRUE(Resources::path("icons/lucide/LICENSE"));
}

TEST(SymbolTableTests, theComponentsSymbolsAreMapped)
{
    for (const char* name : { "xmark", "xmark.circle.fill", "magnifyingglass", "person.fill", "chevron.left", "chevron.right", "sparkles",
             "globe", "waveform", "play.rectangle", "arrow.clockwise", "sidebar.left", "star.fill", "gearshape" })
        EXPECT_TRUE(SymbolTable::contains(name)) << name;
    EXPECT_EQ(SymbolTable::lookup("xmark").icon, "x");
    EXPECT_EQ(SymbolTable::lookup("magnifyingglass").icon, "search");
}

// Keys are Ctrl here: the command bar's commands and the shortcuts pane
// show a keyboard, never the Mac's command sign.
TEST(SymbolTableTests, theCommandSymbolDrawsAKeyboard)
{
    EXPECT_EQ(SymbolTable::lookup("command").icon, "keyboard");
}

TEST(SymbolTableTests, anUnknownSymbolDrawsTheFallback)
{
    EXPECT_FALSE(SymbolTable::contains("no.such.symbol"));
    EXPECT_EQ(SymbolTable::lookup("no.such.symbol").icon, SymbolTable::fallback().icon);
    EXPECT_EQ(SymbolTable::resourcePath(""), "icons/lucide/" + SymbolTable::fallback().icon + ".svg");
}

TEST(SymbolTableTests, solidShapesAreFilledAndOutlinesAreNot)
{
    EXPECT_TRUE(SymbolTable::lookup("star.fill").filled);
    EXPECT_FALSE(SymbolTable::lookup("star").filled);
    // A filled circle with a cross would hide its cross: drawn as an outline.
    EXPECT_FALSE(SymbolTable::lookup("xmark.circle.fill").filled);
}

}
