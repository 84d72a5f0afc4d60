/*
 * Builds the sheet from the inside out, form in chrome in window, then shows it and puts the
 * keyboard focus in the name field. Form and chrome get the same close action, so either can end
 * the sheet.
 */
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
    // The title has to be chosen here, before `editing` is moved into the form.
    auto* sheet = newSheetWindow(anchor, L(editing ? "Modifier le profil" : "Nouveau profil"), "vn-profile-sheet");
    auto* content = Gtk::make_managed<NewProfileSheet>(directory, std::move(editing), [sheet] { sheet->close(); });
    auto* chrome = Gtk::make_managed<VnSheetChrome>(*content, false, true, [sheet] { sheet->close(); });
    presentSheetWindow(*sheet, *chrome, std::move(closed));
    content->nameField().grab_focus();
    return sheet;
}

NewProfileSheet* content(Gtk::Window& window)
{
    return sheetContent<NewProfileSheet>(window);
}

}

}
