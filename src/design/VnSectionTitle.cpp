/*
 * Makes a left-aligned heading label. The text is localised first and upper-cased second, so
 * lookup sees the original key.
 */
#include "design/VnSectionTitle.h"

#include "platform/Localize.h"

namespace vantrel {

VnSectionTitle::VnSectionTitle(const std::string& text)
{
    add_css_class("vn-section-title");
    set_text(displayText(text));
    set_xalign(0);
}

std::string VnSectionTitle::displayText(const std::string& text)
{
    return Glib::ustring(L(text)).uppercase();
}

}
