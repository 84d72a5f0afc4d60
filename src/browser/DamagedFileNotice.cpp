#include "browser/DamagedFileNotice.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "platform/PathParts.h"

#include <glib.h>

namespace vantrel {

namespace {

// The path as people read it: their home folder as "~".
std::string shownPath(const std::string& path)
{
    std::string home = g_get_home_dir();
    if (!home.empty() && home != "/" && path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

}

namespace {

using Found = DamagedFileReport::Found;

Toast warning(const char* title, std::string subtitle)
{
    return Toast {
        .icon = "exclamationmark.triangle.fill",
        .title = L(title),
        .subtitle = std::move(subtitle),
        .tint = "orange",
        // Long enough to read a path.
        .duration = 15,
    };
}

// The closed pairing is what matters to the person: why, then how to
// reopen it.
Toast pairingClosedToast(const DamagedFileReport& report, const std::string& name)
{
    std::string why;
    if (report.found == Found::missing)
        why = formatL("Le relevé des codes erronés « %@ » a été supprimé.", { name });
    else if (report.found == Found::link && report.aside)
        why = formatL("Le relevé des codes erronés « %@ » était un lien symbolique : Vantrel ne l'a pas suivi et l'a déplacé dans « %@ ».",
            { name, shownPath(*report.aside) });
    else if (report.aside)
        why = formatL("Le relevé des codes erronés « %@ » était illisible : Vantrel l'a déplacé dans « %@ ».", { name, shownPath(*report.aside) });
    else
        why = formatL("Le relevé des codes erronés « %@ » est illisible et n'a pas pu être déplacé.", { name });
    return warning("Appairage des téléphones fermé",
        why + " " + L("Par prudence, aucun nouveau téléphone ne peut s'appairer ; les appareils reconnus fonctionnent toujours. "
                      "Pour en appairer un, ouvrez Réglages…, puis Vantrel Cinéma, et choisissez « Rouvrir l'appairage »."));
}

}

Toast damagedFileToast(const DamagedFileReport& report)
{
    std::string name = baseNameOf(report.path);
    if (report.fallback == DamagedFileReport::Fallback::pairingClosed)
        return pairingClosedToast(report, name);
    if (report.found == Found::link) {
        if (report.aside) {
            return warning("Lien mis de côté",
                formatL("« %@ » était un lien symbolique : Vantrel ne l'a pas suivi, l'a déplacé dans « %@ » et repart sans son contenu, "
                        "sans rien changer à ce qu'il désignait.",
                    { name, shownPath(*report.aside) }));
        }
        return warning("Lien laissé en place",
            formatL("« %@ » est un lien symbolique et n'a pas pu être déplacé : Vantrel ne le suit pas, il reste dans « %@ » et les changements "
                    "de cette session n'y seront pas enregistrés.",
                { name, shownPath(report.path) }));
    }
    if (report.aside) {
        return warning("Fichier endommagé mis de côté",
            formatL("« %@ » était illisible : Vantrel l'a déplacé dans « %@ » et repart sans son contenu.", { name, shownPath(*report.aside) }));
    }
    return warning("Fichier endommagé laissé en place",
        formatL("« %@ » est illisible et n'a pas pu être déplacé : il reste dans « %@ » et les changements de cette session n'y seront pas enregistrés.",
            { name, shownPath(report.path) }));
}

void announceDamagedFiles(BrowserStore& store)
{
    DamagedFileReports::listen([&store](const DamagedFileReport& report) { store.showToast(damagedFileToast(report)); });
}

}
