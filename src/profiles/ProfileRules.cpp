/*
 * Plain functions over names, sizes and profile records, with no widget and no stored state. The
 * reserved symbol name letterChoice links several of them: it heads the symbol list, and the menu
 * icon and the sheet's cell each replace it with the name of a real icon. An empty name field
 * counts as "not given" both in the preview and in the edited record.
 */
#include "profiles/ProfileRules.h"

#include "design/Typography.h"
#include "platform/Localize.h"

#include <glib.h>

namespace vantrel::ProfileRules {

// Trims by bytes, which cannot split a UTF-8 character because space and tab are single bytes,
// then steps by whole characters. " élan " is trimmed to "élan" and gives "É".
std::string avatarLetter(const std::string& name)
{
    size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    size_t last = name.find_last_not_of(" \t");
    std::string trimmed = name.substr(first, last - first + 1);
    // The GLib stepping below needs valid UTF-8, so an invalid name yields no letter at all.
    if (!g_utf8_validate(trimmed.c_str(), static_cast<gssize>(trimmed.size()), nullptr))
        return {};
    // The first character with the combining marks that follow it, so "é"
    // written as e + accent stays one letter.
    const char* start = trimmed.c_str();
    const char* end = g_utf8_next_char(start);
    while (*end && g_unichar_ismark(g_utf8_get_char(end)))
        end = g_utf8_next_char(end);
    // Upper-casing may lengthen the text: "ß" becomes "SS", so the result can hold more than one
    // character.
    gchar* upper = g_utf8_strup(start, end - start);
    std::string letter(upper);
    g_free(upper);
    return letter;
}

LetterFont avatarLetterFont(double avatarSize)
{
    // An avatar of 35 gives 16.8 and the UI face; one of 36 gives 17.28 and the display face.
    double size = 0.48 * avatarSize;
    return { size < 17 ? uiFontName(FontWeight::bold) : displayFontName(FontWeight::bold), size };
}

double avatarSymbolSize(double avatarSize)
{
    return 0.46 * avatarSize;
}

RowActions rowActions(const ZelthProfile& profile, const Uuid& currentID)
{
    RowActions actions;
    bool isCurrent = profile.id == currentID;
    bool isDefault = profile.id == ZelthProfile::defaultID;
    // The open profile is tested first, so the default profile shows the "open" badge while it is
    // the current one.
    if (isCurrent)
        actions.badge = L("Ouvert en ce moment");
    else if (isDefault)
        actions.badge = L("Profil d'origine");
    else
        actions.badge = L("Données séparées");
    actions.open = !isCurrent;
    actions.remove = !isCurrent && !isDefault;
    return actions;
}

std::string menuTitle(const ZelthProfile& profile, const Uuid& currentID)
{
    return profile.id == currentID ? profile.name + " ✓" : profile.name;
}

std::string menuIcon(const ZelthProfile& profile)
{
    return profile.symbol == letterChoice ? std::string("person.crop.circle") : profile.symbol;
}

const std::vector<std::string>& palette()
{
    // The second colour equals newProfileColor; change both together to keep that colour in the
    // palette.
    static const std::vector<std::string> colors { "#7EA8FF", "#FF8A80", "#7BD88F", "#FFC15E", "#C79BFF", "#5AD1E8", "#FF9ECF", "#A3A7B3" };
    return colors;
}

const std::vector<std::string>& symbols()
{
    static const std::vector<std::string> names { letterChoice, "person.fill", "briefcase.fill", "graduationcap.fill", "house.fill",
        "gamecontroller.fill", "heart.fill", "star.fill", "leaf.fill", "paintbrush.fill", "music.note" };
    return names;
}

std::string symbolCellIcon(const std::string& symbol)
{
    return symbol == letterChoice ? std::string("textformat") : symbol;
}

std::string previewName(const std::string& fieldText)
{
    return fieldText.empty() ? std::string("?") : fieldText;
}

ZelthProfile edited(const ZelthProfile& original, const std::string& fieldText, const std::string& color, const std::string& symbol)
{
    // Starting from a copy carries over the id and whatever else the sheet does not edit.
    ZelthProfile profile = original;
    if (!fieldText.empty())
        profile.name = fieldText;
    profile.color = color;
    profile.symbol = symbol;
    return profile;
}

}
