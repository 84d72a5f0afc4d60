#include "design/VnTextField.h"

#include "design/Accessibility.h"
#include "design/Stylesheets.h"

namespace vantrel {

VnTextField::VnTextField(const std::string& name)
{
    // The entry adds no frame, background or room of its own: the field
    // looks as the text inside is styled.
    installStylesheets();
    add_css_class("vn-text-field");
    set_has_frame(false);
    m_text = Glib::wrap(GTK_TEXT(gtk_editable_get_delegate(GTK_EDITABLE(gobj()))));
    if (!name.empty())
        setAccessibleName(*this, name);
}

}
