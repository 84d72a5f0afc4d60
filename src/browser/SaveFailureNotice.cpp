#include "browser/SaveFailureNotice.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "platform/PathParts.h"

#include <cerrno>
#include <memory>
#include <optional>

namespace vantrel {

namespace {

// Why the disk refused, as people say it.
std::string reasonText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return L("Le disque est plein");
    case EROFS:
        return L("Le disque est en lecture seule");
    case EACCES:
    case EPERM:
        return L("L'accès au dossier de Vantrel est refusé");
    default:
        return L("Le disque a refusé l'écriture");
    }
}

}

Toast saveFailureToast(const SaveFailureReport& report)
{
    std::string names;
    for (const auto& path : report.paths) {
        if (!names.empty())
            names += " », « ";
        names += baseNameOf(path);
    }
    return Toast {
        .icon = "exclamationmark.triangle.fill",
        .title = L("Modifications non enregistrées"),
        .subtitle = formatL("%@ : Vantrel n'a pas pu enregistrer « %@ ». Vos changements sont gardés en mémoire et seront enregistrés dès que possible.",
            { reasonText(report.error), names }),
        .tint = "orange",
        // Long enough to read which files wait.
        .duration = 15,
    };
}

void announceSaveFailures(BrowserStore& store)
{
    // The toast of the failures being told, taken away once they are over.
    auto shown = std::make_shared<std::optional<Uuid>>();
    KeptSaves::listen([&store, shown](const SaveFailureReport& report) {
        if (report.state == SaveFailureReport::State::recovered) {
            if (*shown)
                store.dismissToast(**shown);
            shown->reset();
            return;
        }
        // Once for each run of failures.
        if (*shown)
            return;
        Toast toast = saveFailureToast(report);
        *shown = toast.id;
        store.showToast(toast);
    });
}

}
