/*
 * Holds the table of rebindable actions and the ways to read it: the list of group titles, the
 * list of rows and a lookup by id. The two lists are function-local statics, built on first call
 * and constant from then on, so references and pointers into them stay valid while the program
 * runs normally. Shortcuts relies on that: it walks the rows to find who holds a combination, and
 * falls back on a row's default when the user has no override. The ids are also the keys of the
 * saved overrides, so changing one cuts the user's saved choice off from its action.
 */
#include "shell/ShortcutAction.h"

namespace vantrel {

// A row is tied to its group only by the text of the title. A title edited here must be edited in
// the same way in the rows of all(), accents included, or the two no longer compare equal.
const std::vector<std::string>& ShortcutAction::groups()
{
    // Built on the first call, under the language's guarantee that concurrent first calls
    // construct it once. Later calls return the same vector without copying.
    static const std::vector<std::string> list { "Onglets", "Espaces et vue", "Navigation", "Bibliothèque", "Outils", "Narvés et Cinéma" };
    return list;
}

// Rows of one group stand together, and the groups follow the order of groups(). No two defaults
// are equal, so without overrides a combination has at most one holder; a new row must keep that
// true, since the search stops at the first match. The fields named in a KeyCombo must stay in
// their declaration order, as C++ requires. A row with std::nullopt, such as organize, starts with
// no shortcut but can still be given one.
const std::vector<ShortcutAction>& ShortcutAction::all()
{
    // Display order inside each group, and the order in which a conflicting
    // holder is searched. Every default but organize's uses Ctrl.
    static const std::vector<ShortcutAction> table {
        { "newWindow", "Nouvelle fenêtre", "Onglets", KeyCombo { .key = "n", .command = true } },
        { "newTab", "Nouvel onglet", "Onglets", KeyCombo { .key = "t", .command = true } },
        { "newEmptyTab", "Nouvel onglet vide", "Onglets", KeyCombo { .key = "t", .command = true, .option = true } },
        { "closeTab", "Fermer l'onglet", "Onglets", KeyCombo { .key = "w", .command = true } },
        { "reopenTab", "Rouvrir le dernier onglet fermé", "Onglets", KeyCombo { .key = "t", .command = true, .shift = true } },
        { "private", "Navigation privée", "Onglets", KeyCombo { .key = "n", .command = true, .shift = true } },
        { "ghostTab", "Onglet fantôme (session isolée)", "Onglets", KeyCombo { .key = "g", .command = true, .shift = true } },
        { "newFolder", "Nouveau dossier", "Onglets", KeyCombo { .key = "n", .command = true, .option = true } },
        { "muteTab", "Couper / remettre le son", "Onglets", KeyCombo { .key = "m", .command = true, .option = true } },
        { "newSpace", "Nouvel espace", "Espaces et vue", KeyCombo { .key = "n", .command = true, .control = true } },
        { "editSpace", "Modifier l'espace", "Espaces et vue", KeyCombo { .key = "e", .command = true, .control = true } },
        { "nextSpace", "Espace suivant", "Espaces et vue", KeyCombo { .key = "right", .command = true, .control = true } },
        { "prevSpace", "Espace précédent", "Espaces et vue", KeyCombo { .key = "left", .command = true, .control = true } },
        { "split", "Scinder la vue", "Espaces et vue", KeyCombo { .key = "d", .command = true } },
        { "routeSplit", "Liens du volet gauche vers le droit", "Espaces et vue", KeyCombo { .key = "d", .command = true, .option = true } },
        { "compact", "Masquer la barre latérale", "Espaces et vue", KeyCombo { .key = "b", .command = true, .option = true } },
        { "layout", "Barre latérale ou barre du haut", "Espaces et vue", KeyCombo { .key = "s", .command = true, .control = true } },
        { "sideSwap", "Barre des onglets à gauche / à droite", "Espaces et vue", KeyCombo { .key = "b", .command = true, .option = true, .control = true } },
        { "simple", "Mode simple", "Espaces et vue", KeyCombo { .key = "m", .command = true, .control = true } },
        { "address", "Barre d'adresse", "Navigation", KeyCombo { .key = "l", .command = true } },
        { "find", "Rechercher dans la page", "Navigation", KeyCombo { .key = "f", .command = true } },
        { "reload", "Recharger", "Navigation", KeyCombo { .key = "r", .command = true } },
        { "back", "Précédent", "Navigation", KeyCombo { .key = "[", .command = true } },
        { "forward", "Suivant", "Navigation", KeyCombo { .key = "]", .command = true } },
        { "home", "Accueil", "Navigation", KeyCombo { .key = "h", .command = true, .shift = true } },
        { "copyLink", "Copier le lien de la page", "Navigation", KeyCombo { .key = "c", .command = true, .shift = true } },
        { "bookmark", "Ajouter aux signets", "Navigation", KeyCombo { .key = "d", .command = true, .shift = true } },
        { "zoomIn", "Zoom avant", "Navigation", KeyCombo { .key = "+", .command = true } },
        { "zoomOut", "Zoom arrière", "Navigation", KeyCombo { .key = "-", .command = true } },
        { "zoomReset", "Taille réelle", "Navigation", KeyCombo { .key = "0", .command = true } },
        { "library", "Ouvrir / fermer la Bibliothèque", "Bibliothèque", KeyCombo { .key = "j", .command = true } },
        { "notebook", "Notebook", "Bibliothèque", KeyCombo { .key = "k", .command = true, .shift = true } },
        { "logbook", "Logbook", "Bibliothèque", KeyCombo { .key = "l", .command = true, .shift = true } },
        { "history", "Historique", "Bibliothèque", KeyCombo { .key = "y", .command = true } },
        { "bookmarks", "Signets", "Bibliothèque", KeyCombo { .key = "o", .command = true, .shift = true } },
        { "reader", "Mode lecture", "Outils", KeyCombo { .key = "r", .command = true, .shift = true } },
        { "boost", "Booster ce site", "Outils", KeyCombo { .key = "b", .command = true, .shift = true } },
        { "dropzone", "Dropzone", "Outils", KeyCombo { .key = "u", .command = true, .shift = true } },
        { "mediaPin", "Media Pin (vidéo flottante)", "Outils", KeyCombo { .key = "p", .command = true, .shift = true } },
        { "audioFocus", "Focus Audio", "Outils", KeyCombo { .key = "a", .command = true, .shift = true } },
        { "shot", "Capture propre (zone visible)", "Outils", KeyCombo { .key = "s", .command = true, .shift = true } },
        { "shotFull", "Capture propre (page entière)", "Outils", KeyCombo { .key = "s", .command = true, .shift = true, .option = true } },
        { "thread", "Mode Fil", "Outils", KeyCombo { .key = "f", .command = true, .control = true } },
        { "agents", "Ouvrir les Narvés", "Narvés et Cinéma", KeyCombo { .key = "e", .command = true } },
        { "summarize", "Résumer la page", "Narvés et Cinéma", KeyCombo { .key = "e", .command = true, .shift = true } },
        { "organize", "Ranger mes onglets", "Narvés et Cinéma", std::nullopt },
        { "cinema", "Vantrel Cinéma", "Narvés et Cinéma", KeyCombo { .key = "t", .command = true, .control = true } },
    };
    // Returned by reference, so callers can keep the address of a row; a returned copy would leave
    // such addresses dangling.
    return table;
}

// A linear search, which is enough for a table this small. The result points into the static
// table: the caller doesn't own it and must not delete it.
const ShortcutAction* ShortcutAction::find(std::string_view id)
{
    // The loop variable has to be a reference, because its address is returned. A copy would be
    // gone as soon as the function ends.
    for (const auto& action : all()) {
        // The whole id must match, with case: "shot" doesn't find "shotFull", nor "bookmark"
        // "bookmarks". For "split" the loop passes 13 rows and returns the 14th.
        if (action.id == id)
            return &action;
    }
    // Reached for an unknown id and for an empty one, as no row has an empty id. Callers must test
    // for null before reading the row.
    return nullptr;
}

}
