/*
 * Draws the capsule button for thread mode and flips the setting when it is clicked. The click
 * does not touch the button's look: toggle() writes the setting, whose changed signal runs
 * update(), so a change made elsewhere shows here in the same way.
 */
#include "sidebar/FilToggle.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"
#include "storage/SettingsStore.h"

namespace vantrel {

FilToggle::FilToggle(BrowserStore& store, SettingsStore& settings)
    : m_settings(settings)
{
    add_css_class("vn-sidebar-plain");
    add_css_class("vn-fil-toggle");
    set_valign(Gtk::Align::CENTER);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    label->add_css_class("vn-fil-capsule");
    label->append(*Gtk::make_managed<SymbolImage>("point.3.connected.trianglepath.dotted", 9.5, FontWeight::bold));
    label->append(*makeLabel(L("Fil"), uiFontName(FontWeight::semibold), 10.5));
    set_child(*label);
    std::string help = L("Mode Fil : les recherches et les réponses des Narvés se rangent en fils");
    setTooltip(*this, help);
    setAccessibleName(*this, help);
    PressableStyle::apply(*this);
    // Captures the store and the settings rather than the button, so both must outlive it.
    signal_clicked().connect([&store, &settings] { toggle(store, settings); });
    m_connections += settings.threadMode.changed().connect([this] { update(); });
    update();
}

FilToggle::~FilToggle()
{
    m_connections.clear();
}

void FilToggle::toggle(BrowserStore& store, SettingsStore& settings)
{
    // The new value is worked out once and used for both the setting and the toast. From off, it
    // is true: the setting turns on and the toast gets a subtitle; from on, the toast has a title
    // alone.
    bool on = !settings.threadMode.get();
    settings.threadMode.set(on);
    Toast toast { .icon = "point.3.connected.trianglepath.dotted", .title = on ? L("Mode Fil activé") : L("Mode Fil désactivé"), .tint = "purple" };
    if (on)
        toast.subtitle = L("Chaque recherche devient un fil, ses pages en sous-onglets");
    store.showToast(toast);
}

void FilToggle::update()
{
    if (m_settings.threadMode.get())
        add_css_class("vn-on");
    else
        remove_css_class("vn-on");
}

}
