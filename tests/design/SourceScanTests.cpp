// Checks over the program's own sources: every symbol name a view asks for
// has an icon (an unknown one draws as a dashed circle), and no shortcut is
// written with the Mac's key glyphs.
#include "design/SymbolTable.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

struct SourceLine {
    std::string file;
    int number;
    std::string text;
};

// Every line of the program's C++ sources, comment lines left out.
std::vector<SourceLine> sourceLines()
{
    fs::path root = fs::path(VANTREL_TEST_FIXTURES).parent_path().parent_path() / "src";
    std::vector<SourceLine> lines;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream file(entry.path());
        std::string text;
        int number = 0;
        while (std::getline(file, text)) {
            ++number;
            auto first = text.find_first_not_of(" \t");
            if (first != std::string::npos && text.compare(first, 2, "//") == 0)
                continue;
            lines.push_back({ fs::relative(entry.path(), root).string(), number, text });
        }
    }
    return lines;
}

// A string literal that names a symbol: the places the views take symbol
// names from. Dotted names ("chevron.right") anywhere, except file names,
// host names, reverse-domain names and action names; single words
// ("house", "pip") where a symbol is expected: after a symbol's or an
// icon's name, or as the icon of a row of a table that pairs it with a
// French title.
std::vector<std::string> symbolNamesOn(const std::string& line)
{
    static const std::regex literal(R"x("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")x");
    static const std::regex actionContext(R"x((append\([^;]*,\s*|[aA]ction\w*\(\s*)$)x");
    static const std::regex symbolContext(R"x((SymbolImage|ChromeIconButton|EmptyHint|[iI]con|[sS]ymbol(Name)?)(\s*=\s*|\s*>?\s*\(\s*)([^"=;]*\?\s*)?$)x");
    static const std::regex rowWithTitle(R"x(^\s*,\s*"(?:[A-Z]|\xC3[\x80-\x9D])[^"]*"\s*\})x");
    static const std::regex rowAfterTitle(R"x(\{\s*"[^"]*",\s*"(?:[A-Z]|\xC3[\x80-\x9D])[^"]*",\s*$)x");
    static const std::set<std::string> fileAndHostEndings { "json", "css", "js", "log", "txt", "md", "png", "svg", "html", "sqlite", "example",
        "test", "com", "net", "org", "io", "fr", "tv", "ru", "ms", "de", "uk", "co", "me", "app", "pro", "ai", "is", "media", "tech", "cloud",
        "pdf", "hn", "ly", "google", "re", "gresource", "xml", "jpg", "jpeg", "mp4", "webm", "ttf", "zip", "sig", "crx", "pem", "gz", "tgz", "wav", "desktop" };
    static const std::set<std::string> domainBeginnings { "org", "studio", "zelth", "quilm", "app", "com", "company", "net", "www" };

    std::vector<std::string> names;
    for (auto match = std::sregex_iterator(line.begin(), line.end(), literal); match != std::sregex_iterator(); ++match) {
        std::string name = (*match)[1].str();
        std::string before = line.substr(0, static_cast<size_t>(match->position()));
        std::string after = line.substr(static_cast<size_t>(match->position() + match->length()));
        bool isSymbol = false;
        if (auto dot = name.find('.'); dot != std::string::npos) {
            std::string first = name.substr(0, dot);
            std::string last = name.substr(name.rfind('.') + 1);
            isSymbol = !fileAndHostEndings.contains(last) && !domainBeginnings.contains(first) && !std::regex_search(before, actionContext);
        } else {
            isSymbol = std::regex_search(before, symbolContext) || (before.find_last_not_of(" \t") != std::string::npos
                                                                       && before[before.find_last_not_of(" \t")] == '{'
                                                                       && std::regex_search(after, rowWithTitle))
                || (std::regex_search(before, rowAfterTitle) && after.find_first_not_of(" \t") != std::string::npos
                    && after[after.find_first_not_of(" \t")] == '}');
        }
        if (isSymbol)
            names.push_back(name);
    }
    return names;
}

TEST(SourceScan, theScanFindsSymbolNamesWhereTheViewsTakeThem)
{
    struct Case {
        const char* line;
        std::vector<std::string> names;
    };
    const Case cases[] {
        { R"x(auto* glass = Gtk::make_managed<SymbolImage>("magnifyingglass", 15, FontWeight::medium);)x", { "magnifyingglass" } },
        { R"x(store.showToast(Toast { .icon = "pip", .title = L("Media Pin"), .tint = "orange" });)x", { "pip" } },
        { R"x(m_button = Gtk::make_managed<ChromeIconButton>(floating ? "pin.fill" : "sidebar.left", help, false, 13, action);)x", { "pin.fill", "sidebar.left" } },
        { R"x({ "theatermasks", "Onglet fantôme" },)x", { "theatermasks" } },
        { R"x({ "privateMode", "Navigation privée", "theatermasks" },)x", { "theatermasks" } },
        { R"x(return "command";)x", {} },
        { R"x(menu->append(L("Nom, illustration et couleur…"), "space.edit");)x", {} },
        { R"x(writeFile(joinPath(folder, "history.json"));)x", {} },
        { R"x(if (url.scheme() != "http" && icon == "https"))x", {} },
        { R"x(workspace.icon = JsonRead::requireString(element, "icon");)x", {} },
        { R"x(static constexpr std::array<std::string_view, 3> rawValues { "always", "ask", "never" };)x", {} },
        { R"x(g_set_application_name("studio.quilm.Vantrel");)x", {} },
        { R"x({ SourceBrowser::opera, { "opera.desktop", "com.opera.Opera.desktop" } },)x", {} },
        { R"x({ SourceBrowser::dia, { "dia", "Dia", "company.thebrowser.dia", SourceFamily::chromium } },)x", {} },
    };
    for (const auto& item : cases)
        EXPECT_EQ(symbolNamesOn(item.line), item.names) << item.line;
}

TEST(SourceScan, everySymbolNameTheSourcesUseHasAnIcon)
{
    // The gallery shows what an unknown name draws, on purpose.
    const std::set<std::string> deliberatelyUnknown { "no.such.symbol" };
    std::map<std::string, std::string> missing;
    size_t found = 0;
    for (const auto& line : sourceLines()) {
        if (line.file == "design/SymbolTable.cpp" || line.file == "web/BuiltinRules.cpp")
            continue;
        // The extension runtime's and its handlers' names are Chrome's
        // function and permission names ("tabs.query", "downloads.open",
        // "alarms"), not symbols.
        if (line.file.starts_with("extensions/ExtensionRuntime") || line.file.starts_with("extensions/runtime/")
            || line.file == "extensions/ExtensionCompatibility.cpp"
            || line.file == "extensions/ExtensionPermissions.cpp")
            continue;
        for (const auto& name : symbolNamesOn(line.text)) {
            ++found;
            if (!SymbolTable::contains(name) && !deliberatelyUnknown.contains(name))
                missing.emplace(name, line.file + ":" + std::to_string(line.number));
        }
    }
    EXPECT_GT(found, 200u) << "the scan no longer sees the sources' symbols";
    for (const auto& [name, where] : missing)
        ADD_FAILURE() << "\"" << name << "\" (" << where << ") has no icon: map it in design/SymbolTable.cpp";
    // The names this program added and their icons.
    for (const char* name : { "command", "theatermasks", "pip", "paintpalette", "film", "touchid" }) {
        ASSERT_TRUE(SymbolTable::contains(name)) << name;
        EXPECT_TRUE(Resources::path(SymbolTable::resourcePath(name))) << name;
    }
}

TEST(SourceScan, noShortcutIsWrittenWithTheMacsKeyGlyphs)
{
    // Shortcuts are named by the one formatter ("Ctrl+Maj+H"), never with
    // the Mac's command, shift, option or control signs.
    for (const auto& line : sourceLines()) {
        for (const char* glyph : { "⌘", "⇧", "⌥", "⌃" }) {
            auto at = line.text.find(glyph);
            if (at == std::string::npos)
                continue;
            // Only inside a string literal; a comment after code may cite one.
            auto comment = line.text.find("//");
            if (comment != std::string::npos && comment < at)
                continue;
            ADD_FAILURE() << line.file << ":" << line.number << ": " << line.text;
        }
    }
}

}
}
