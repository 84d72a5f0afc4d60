#include "updates/UpdateIllustration.h"

#include "design/Illustration.h"
#include "design/SymbolImage.h"
#include "sidebar/SpaceIcon.h"

namespace vantrel {

Gtk::Widget* makeUpdateIllustration(const std::string& name, double size)
{
    Gtk::Widget* picture = nullptr;
    if (Illustration::picturePath(name)) {
        picture = Gtk::make_managed<Illustration>(name, size);
    } else {
        picture = Gtk::make_managed<SymbolImage>(SpaceIcon::standInSymbol(name), size * 0.72, FontWeight::semibold);
        // For size 50 the symbol gets 36, yet the widget still requests 50 by 50.
        picture->set_size_request(static_cast<int>(size), static_cast<int>(size));
    }
    picture->set_name(name);
    picture->set_valign(Gtk::Align::START);
    picture->set_can_target(false);
    return picture;
}

}
