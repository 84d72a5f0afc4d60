#include "browser/SaveFailureNotice.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "platform/PathParts.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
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

std::vector<std::string> unsavedChangesOf(const std::vector<std::string>& paths)
{
    // The program's files, by what they hold for the person; the order is
    // the one the question reads in.
    struct Kind {
        std::vector<const char*> files;
        const char* words;
    };
    static const Kind kinds[] = {
        { { "bookmarks.json" }, "vos signets" },
        { { "history.json" }, "votre historique" },
        { { "workspaces.json" }, "vos onglets ouverts et vos espaces" },
        { { "favorites-v2.json" }, "vos favoris" },
        { { "logbook.json" }, "les onglets fermés du Logbook" },
        { { "notebook-keeps.json", "notebook-notes.json" }, "votre Notebook" },
        { { "downloads.json" }, "la liste de vos téléchargements" },
        { { "zaps.json", "boosts.json" }, "vos réglages des sites" },
        { { "tv-channels.json", "tv-recents.json" }, "vos chaînes TV" },
        { { "extensions.json" }, "la liste de vos extensions" },
    };
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(baseNameOf(path));
    std::vector<std::string> words;
    size_t known = 0;
    for (const auto& kind : kinds) {
        size_t held = static_cast<size_t>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
            return std::find_if(kind.files.begin(), kind.files.end(), [&](const char* file) { return name == file; }) != kind.files.end();
        }));
        if (held > 0)
            words.push_back(L(kind.words));
        known += held;
    }
    if (known < names.size())
        words.push_back(L("d'autres réglages de Vantrel"));
    return words;
}

std::string unsavedChangesAtQuit(const std::vector<std::string>& paths, int error, bool again)
{
    auto words = unsavedChangesOf(paths);
    std::string listed;
    for (size_t index = 0; index < words.size(); ++index) {
        if (index > 0)
            listed += index + 1 == words.size() ? L(" et ") : ", ";
        listed += words[index];
    }
    if (again)
        return formatL("Toujours rien d'enregistré. %@ : Vantrel n'a pas pu enregistrer %@. Si vous quittez maintenant, ces changements seront perdus. Libérez de la place sur le disque, puis réessayez.",
            { reasonText(error), listed });
    return formatL("%@ : Vantrel n'a pas pu enregistrer %@. Si vous quittez maintenant, ces changements seront perdus. Libérez de la place sur le disque, puis réessayez.",
        { reasonText(error), listed });
}

void announceSaveFailures(BrowserStore& store)
{
    // The toast of the failures being told, and every file it named,
    // taken away once they are over.
    struct Told {
        std::optional<Uuid> toast;
        std::vector<std::string> paths;
    };
    auto told = std::make_shared<Told>();
    KeptSaves::listen([&store, told](const SaveFailureReport& report) {
        if (report.state == SaveFailureReport::State::recovered) {
            if (told->toast)
                store.dismissToast(*told->toast);
            *told = {};
            return;
        }
        // Each file is named once: a report names only the files that
        // failed since the last. While the toast is on screen it takes them
        // in, so that one toast names every file; once it is gone, a new one
        // names the new files.
        const auto& shown = store.toasts.get();
        bool onScreen = told->toast && std::any_of(shown.begin(), shown.end(), [&](const Toast& toast) { return toast.id == *told->toast; });
        std::vector<std::string> named = onScreen ? told->paths : std::vector<std::string> {};
        std::copy(report.paths.begin(), report.paths.end(), std::back_inserter(named));
        told->paths.insert(told->paths.end(), report.paths.begin(), report.paths.end());
        Toast toast = saveFailureToast(SaveFailureReport { report.state, named, report.error });
        if (onScreen)
            store.replaceToast(*told->toast, toast);
        else
            store.showToast(toast);
        told->toast = toast.id;
    });
}

}
