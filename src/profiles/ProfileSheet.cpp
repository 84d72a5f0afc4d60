#include "profiles/ProfileSheet.h"

#include "design/ColorScheme.h"
#include "design/VnSheetChrome.h"
#include "platform/Localize.h"
#include "profiles/NewProfileSheet.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace ProfileSheet {

Gtk::Window* present(Gtk::Widget& anchor, ProfileDirectory& directory, std::optional<ZelthProfile> editing, std::function<void()> closed)
{
    auto* sheet = new Gtk::Window();
    sheet->add_css_class("vn-sheet");
    sheet->add_css_class("vn-profile-sheet");
    sheet->set_modal(true);
    sheet->set_decorated(false);
    sheet->set_resizable(false);
    // Closing hides it (and so lets it go, below) whichever way it is closed.
    sheet->set_hide_on_close(true);
    sheet->set_title(L(editing ? "Modifier le profil" : "Nouveau profil"));
    auto* parent = dynamic_cast<Gtk::Window*>(anchor.get_root());
    if (parent) {
        sheet->set_transient_for(*parent);
        if (auto application = parent->get_application())
            application->add_window(*sheet);
    }
    setColorScheme(*sheet, colorScheme(anchor));
    auto* content = Gtk::make_managed<NewProfileSheet>(directory, std::move(editing), [sheet] { sheet->close(); });
    auto* chrome = Gtk::make_managed<VnSheetChrome>(*content, false, true, [sheet] { sheet->close(); });
    sheet->set_child(*chrome);
    sheet->signal_hide().connect([sheet, closed] {
        if (closed)
            closed();
        Glib::signal_idle().connect_once([sheet] { delete sheet; });
    });
    sheet->present();
    content->nameField().grab_focus();
    return sheet;
}

NewProfileSheet* content(Gtk::Window& window)
{
    auto* chrome = window.get_child();
    if (!chrome)
        return nullptr;
    // The chrome holds an overlay whose main child is a box around the sheet.
    std::function<NewProfileSheet*(Gtk::Widget&)> find = [&find](Gtk::Widget& widget) -> NewProfileSheet* {
        if (auto* sheet = dynamic_cast<NewProfileSheet*>(&widget))
            return sheet;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = find(*child))
                return found;
        }
        return nullptr;
    };
    return find(*chrome);
}

}

}
