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

Toast damagedFileToast(const DamagedFileReport& report)
{
    std::string name = baseNameOf(report.path);
    if (report.aside) {
        return Toast {
            .icon = "exclamationmark.triangle.fill",
            .title = L("Fichier endommagé mis de côté"),
            .subtitle = formatL("« %@ » était illisible : Vantrel l'a déplacé dans « %@ » et repart sans son contenu.", { name, shownPath(*report.aside) }),
            .tint = "orange",
            // Long enough to read a path.
            .duration = 15,
        };
    }
    return Toast {
        .icon = "exclamationmark.triangle.fill",
        .title = L("Fichier endommagé laissé en place"),
        .subtitle = formatL("« %@ » est illisible et n'a pas pu être déplacé : il reste dans « %@ » et les changements de cette session n'y seront pas enregistrés.",
            { name, shownPath(report.path) }),
        .tint = "orange",
        .duration = 15,
    };
}

void announceDamagedFiles(BrowserStore& store)
{
    DamagedFileReports::listen([&store](const DamagedFileReport& report) { store.showToast(damagedFileToast(report)); });
}

}
