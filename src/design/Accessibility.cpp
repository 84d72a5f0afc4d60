#include "design/Accessibility.h"

namespace vantrel {

void setAccessibleName(Gtk::Widget& widget, const std::string& name)
{
    Glib::Value<Glib::ustring> value;
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(name);
    widget.update_property(Gtk::Accessible::Property::LABEL, value);
}

}
