/*
 * Picks the localized words of the new-tab page from plain values: the hour, the weekday, the
 * names and whether browsing is private. It reads no clock and no settings, so the caller supplies
 * them and the same arguments choose the same phrase.
 */
#include "pages/NewTabGreeting.h"

#include "platform/Localize.h"

namespace vantrel {

std::string NewTabGreeting::word(int hour)
{
    // Both ends count: 17 h 59 still gives "Bonjour", 18 h gives "Bonsoir".
    return L(hour >= 5 && hour <= 17 ? "Bonjour" : "Bonsoir");
}

std::string NewTabGreeting::text(int hour, const std::string& name)
{
    std::string greeting = word(hour);
    if (!name.empty())
        greeting += ", " + name;
    return greeting;
}

std::string NewTabGreeting::name(bool defaultProfile, const std::string& userName, const std::string& profileName)
{
    return defaultProfile ? userName : profileName;
}

// Private mode wins over any hour. Hours no band claims, 22 to 23 and 0 to 4, reach the last line.
std::string NewTabGreeting::subtitle(int hour, int weekday, bool privateMode)
{
    constexpr int sunday = 1;
    constexpr int monday = 2;
    constexpr int friday = 6;
    if (privateMode)
        return L("Rien de ce que vous faites ici ne sera gardé.");
    if (hour >= 5 && hour <= 8)
        return L(weekday == monday ? "Nouvelle semaine. On commence doucement." : "Le café d'abord, les onglets ensuite.");
    if (hour >= 9 && hour <= 11)
        return L("Belle matinée pour avancer.");
    if (hour == 12 || hour == 13)
        return L("C'est presque l'heure de manger.");
    if (hour >= 14 && hour <= 17)
        return L(weekday == friday ? "Vendredi après-midi. Le week-end approche." : "L'après-midi est à vous.");
    if (hour >= 18 && hour <= 21)
        return L(weekday == sunday ? "Dimanche soir. Rien d'urgent." : "Bonne soirée.");
    return L("Il se fait tard. Le web sera encore là demain.");
}

}
