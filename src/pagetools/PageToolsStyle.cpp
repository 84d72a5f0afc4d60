/*
 * Loads the page tools' stylesheet and turns the accent setting into a drawable colour.
 */
#include "pagetools/PageToolsStyle.h"

#include "design/Stylesheets.h"
#include "design/VnPalette.h"
#include "storage/SettingsStore.h"

namespace vantrel {

bool installPageToolsStylesheet()
{
    return installAreaStylesheet("pagetools.css");
}

Color accentColor(const std::string& accent)
{
    // "#3366ff" is parsed as hex; "system" or a plain word gives coral.
    if (accent != "system" && accent.starts_with("#"))
        return Color::fromHex(accent);
    return VnPalette::coral();
}

Color accentColor()
{
    return accentColor(SettingsStore::shared().accent.get());
}

}
