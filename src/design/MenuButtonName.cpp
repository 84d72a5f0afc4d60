#include "design/MenuButtonName.h"

#include "design/Accessibility.h"

#include <gtk/gtk.h>

namespace vantrel {

void nameMenuButton(Gtk::Widget& menuButton, const std::string& name)
{
    menuButton.property_accessible_role() = Gtk::Accessible::Role::GROUP;
    setAccessibleName(menuButton, "");
    // Its tooltip, the same words, would be heard again as the toggle's
    // description.
    gtk_accessible_reset_property(GTK_ACCESSIBLE(menuButton.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    auto* toggle = menuButton.get_first_child();
    if (!toggle)
        return;
    setAccessibleName(*toggle, name);
    // The toolkit labels and describes the toggle by its menu button too,
    // and a screen reader hears the menu button's name after the toggle's
    // own: "Menu principal Menu principal" while the menu button had one, a
    // name ending in a stray space once it is silent.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY);
}

}
