/*
 * Turns the import pane's state and the importer's results into display text and yes-or-no
 * answers. Each function works only from its arguments and touches no widget or store. The text
 * functions test their cases in order and return at the first match, so moving a test can change
 * what is shown.
 */
#include "settings/ImportPaneRules.h"

#include "platform/CountedText.h"
#include "platform/Localize.h"

namespace vantrel::ImportPaneRules {

std::string statusText(bool locked, const std::optional<BrowserImporter::Report>& report)
{
    // The system refused to let the program read the browser's files; on
    // this system that is a matter of the files' own rights.
    if (locked && !report)
        return L("Lecture refusée par le système : vérifiez les droits de ses fichiers, puis revenez ici.");
    // Past this test the report holds a value, so the rules below read it directly.
    if (!report)
        return L("Prêt à importer");
    if (report->needsDiskAccess)
        return L("Lecture refusée par le système : vérifiez les droits de ses fichiers, puis réimportez");
    // The error gives way to the counts as soon as something was read: an error with 5 bookmarks
    // falls through to the last lines.
    if (report->error && report->bookmarks + report->history == 0)
        return *report->error;
    if (report->bookmarks + report->history + report->essentials == 0)
        return L("Rien de nouveau : tout est déjà dans Vantrel.");
    // With 12 bookmarks, 1 page and no Essentials this gives "Importé : 12 signets · 1 page
    // d'historique".
    std::string text = L("Importé : ");
    text += countedL(report->bookmarks, "%d signet", "%d signets");
    text += " · " + countedL(report->history, "%d page d'historique", "%d pages d'historique");
    if (report->essentials >= 1)
        text += " · " + countedL(report->essentials, "%d Essentiel", "%d Essentiels");
    return text;
}

bool statusIsWarning(bool locked, const std::optional<BrowserImporter::Report>& report)
{
    return locked || (report && report->needsDiskAccess);
}

bool canImport(const BrowserImporter::Options& options, bool busy)
{
    return !busy && (options.bookmarks || options.history);
}

std::optional<std::string> summarySubtitle(int bookmarks, int history)
{
    if (bookmarks + history < 1)
        return std::nullopt;
    return countedL(bookmarks, "%d signet", "%d signets") + " · " + countedL(history, "%d page d'historique", "%d pages d'historique");
}

std::string passwordResultText(const BrowserImporter::PasswordFileImport& result)
{
    // The mixed case goes first because each single test below would also match it: 3 saved and 1
    // refused must name both counts.
    if (result.saved >= 1 && result.refused >= 1)
        return countedL(result.saved, "%d identifiant importé", "%d identifiants importés") + ", "
            + countedL(result.refused, "%d refusé par le trousseau", "%d refusés par le trousseau");
    if (result.saved >= 1)
        return countedL(result.saved, "%d identifiant importé", "%d identifiants importés");
    if (result.refused >= 1)
        return L("Le trousseau a refusé ces identifiants : déverrouillez-le, puis réessayez");
    return L("Aucun identifiant reconnu dans ce fichier");
}

bool passwordResultIsSuccess(const BrowserImporter::PasswordFileImport& result)
{
    // One refusal is enough to deny success: 3 saved and 1 refused gives false.
    return result.saved >= 1 && result.refused == 0;
}

std::string arcDetailText(const std::optional<BrowserImporter::ArcImportCounts>& result)
{
    if (!result)
        return L("Emportez vos espaces, vos onglets épinglés, vos dossiers et vos favoris dans Vantrel, en un clic.");
    return formatL("Fait : %@, %@, %@. Bienvenue chez vous.",
        { countedL(result->spaces, "%d espace", "%d espaces"), countedL(result->tabs, "%d onglet", "%d onglets"),
            countedL(result->favorites, "%d Essentiel", "%d Essentiels") });
}

std::string arcButtonTitle(const std::optional<BrowserImporter::ArcImportCounts>& result)
{
    return result ? L("Refaire") : L("Importer mes espaces Arc");
}

}
