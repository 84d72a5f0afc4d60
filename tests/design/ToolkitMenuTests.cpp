// The toolkit's own menus (the right-click menu of a text field or of a
// selectable text) are French whatever the system's locale, as the program
// sets its locale when it starts.
#include "DesignTestSupport.h"
#include "RealInput.h"

#include "platform/Localize.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <glib.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vantrel::test {
namespace {

// The environment of a program started under the "C" locale with no
// language list, restored afterwards with the process's locale.
class CLocaleEnvironment {
public:
    // Each variable is saved before it is unset, LANG included, so the "C" set afterwards never
    // ends up among the saved values. setlocale comes last because an empty name makes it read the
    // environment as it stands then.
    CLocaleEnvironment()
    {
        for (const char* name : names) {
            // Copied into a string at once: the pointer from g_getenv may not survive the
            // g_unsetenv below.
            if (const char* value = g_getenv(name))
                m_saved[name] = value;
            g_unsetenv(name);
        }
        g_setenv("LANG", "C", TRUE);
        std::setlocale(LC_ALL, "");
    }
    ~CLocaleEnvironment()
    {
        // A name missing from m_saved was not set at the start, so it is unset again rather than
        // left with a value given during the test.
        for (const char* name : names) {
            if (auto found = m_saved.find(name); found != m_saved.end())
                g_setenv(name, found->second.c_str(), TRUE);
            else
                g_unsetenv(name);
        }
        std::setlocale(LC_ALL, "");
    }

private:
    static constexpr const char* names[] = { "LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES" };
    std::map<std::string, std::string> m_saved;
};

// The items of the toolkit's menu shown under `root`, without their
// mnemonic marks, once it shows.
std::optional<std::set<std::string>> shownMenuItems(Gtk::Widget& root)
{
    std::set<std::string> items;
    bool shown = runUntil([&] {
        // The condition runs repeatedly, so names gathered on an earlier pass are dropped first.
        // An empty menu counts as not shown yet.
        items.clear();
        Gtk::Widget* menu = findWidget(root, [](Gtk::Widget& widget) { return GTK_IS_POPOVER_MENU(widget.gobj()) && widget.get_mapped(); });
        if (!menu)
            return false;
        forEachWidget(*menu, [&](Gtk::Widget& widget) {
            // GtkModelButton has no public header, so the type is looked up by its registered
            // name.
            if (!G_TYPE_CHECK_INSTANCE_TYPE(widget.gobj(), g_type_from_name("GtkModelButton")))
                return;
            gchar* text = nullptr;
            // g_object_get hands over a copy of the string, which is why it is freed here; a null
            // text becomes an empty label and is skipped.
            g_object_get(widget.gobj(), "text", &text, nullptr);
            std::string label = text ? text : "";
            g_free(text);
            label.erase(std::remove(label.begin(), label.end(), '_'), label.end());
            if (!label.empty())
                items.insert(label);
        });
        return !items.empty();
    }, 10);
    return shown ? std::optional(items) : std::nullopt;
}

TEST(ToolkitMenus, theContextMenusOfTextAreFrenchUnderTheCLocale)
{
    // Must precede initLocalization, which has to meet the "C" locale. Being declared first, it is
    // also destroyed last, after the window has gone.
    CLocaleEnvironment environment;
    initLocalization();

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
    auto* answer = Gtk::make_managed<Gtk::Label>("Une longue réponse que l'on peut copier.");
    // Without this a GTK label offers no context menu.
    answer->set_selectable(true);
    box->append(*answer);
    auto* field = Gtk::make_managed<Gtk::Entry>();
    field->set_text("Un texte");
    box->append(*field);
    ShownWindow shown(*box);
    RealInput input(shown.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());

    struct Case {
        const char* what;
        Gtk::Widget* widget;
        std::set<std::string> expected;
    };
    for (const Case& road : {
             Case { "selectable text", answer, { "Copier", "Tout sélectionner" } },
             Case { "text field", field, { "Copier", "Coller", "Supprimer", "Tout sélectionner", "Insérer un émoji" } },
         }) {
        SCOPED_TRACE(road.what);
        // Button 3 is the secondary button, the one that opens a context menu.
        ASSERT_TRUE(input.clickCentre(*road.widget, 3));
        auto items = shownMenuItems(*road.widget);
        ASSERT_TRUE(items) << "no menu";
        std::string listed;
        for (const auto& item : *items)
            listed += "« " + item + " » ";
        // Only the expected names are required; further items in the menu do not fail the test.
        for (const auto& expected : road.expected)
            EXPECT_TRUE(items->count(expected)) << expected << " among " << listed;
        // The menu has to be gone before the next round, or its popover could still take the click
        // meant for the other widget.
        ASSERT_TRUE(input.key("Escape"));
        ASSERT_TRUE(runUntil([&] {
            return !findWidget(*road.widget, [](Gtk::Widget& widget) { return GTK_IS_POPOVER_MENU(widget.gobj()) && widget.get_mapped(); });
        }, 5));
    }
}

}
}
