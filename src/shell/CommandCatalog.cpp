/*
 * Builds the menu table afresh on each call as nested values: menus hold sections, and sections
 * hold items. Two small helpers make the items, and commandMenus puts them in display order while
 * reading three settings to choose labels. commandActionNames walks that same table, so an item
 * added there is in both results. Nothing is cached, so a caller that wants the labels to follow a
 * changed setting has to call again.
 */
#include "shell/CommandCatalog.h"

#include "platform/Localize.h"
#include "storage/SettingsStore.h"

namespace vantrel {

namespace {

// The action name doubles as the shortcut-table id: "zoomIn" becomes both action and shortcutID.
// Renaming an action here therefore also changes which shortcut row it points to.
CommandItem item(const char* action, const char* label)
{
    return CommandItem { action, L(label), std::string(action) };
}

// Leaves shortcutID empty, so a reader of the table must test it before use.
CommandItem plainItem(const char* action, const char* label)
{
    return CommandItem { action, L(label), std::nullopt };
}

}

std::vector<CommandMenu> commandMenus(const SettingsStore& settings)
{
    using Placement = CommandMenu::Placement;
    std::vector<CommandMenu> menus;
    // The outer braces list sections and the inner ones list items, so this menu has eleven items,
    // one divider, then two more.
    menus.push_back({ Placement::newItems, L("Fichier"), {
        {
            item("newWindow", "Nouvelle fenêtre"),
            item("newTab", "Nouvel onglet"),
            item("private", "Navigation privée"),
            item("newSpace", "Nouvel espace…"),
            item("editSpace", "Modifier l'espace…"),
            item("nextSpace", "Espace suivant"),
            item("prevSpace", "Espace précédent"),
            item("newEmptyTab", "Nouvel onglet vide"),
            item("newFolder", "Nouveau dossier"),
            item("muteTab", "Couper / remettre le son de l'onglet"),
            item("ghostTab", "Onglet fantôme (session isolée)"),
        },
        {
            item("closeTab", "Fermer l'onglet"),
            item("reopenTab", "Rouvrir depuis le Logbook"),
        },
    } });
    // One section with one item still needs both levels of braces.
    menus.push_back({ Placement::edit, L("Édition"), { { item("find", "Rechercher dans la page") } } });
    menus.push_back({ Placement::ownMenu, L("Navigation"), {
        {
            item("home", "Accueil"),
            item("copyLink", "Copier le lien de la page"),
            item("bookmark", "Ajouter aux signets"),
            plainItem("closeDuplicates", "Fermer les onglets en double"),
            item("address", "Barre d'adresse"),
            item("reload", "Recharger"),
            item("back", "Précédent"),
            item("forward", "Suivant"),
        },
        {
            item("split", "Scinder la vue"),
            item("routeSplit", "Liens du volet gauche → volet droit"),
        },
        {
            item("zoomIn", "Zoom avant"),
            item("zoomOut", "Zoom arrière"),
            item("zoomReset", "Taille réelle"),
        },
    } });
    menus.push_back({ Placement::ownMenu, L("Bibliothèque"), {
        { item("library", "Ouvrir / fermer la Bibliothèque") },
        {
            item("notebook", "Notebook"),
            item("logbook", "Logbook"),
            item("history", "Historique"),
            item("bookmarks", "Signets"),
        },
        { item("dropzone", "Dropzone") },
    } });
    // For "thread", "sideSwap" and "simple" only the label depends on a setting; the action name
    // stays the same in both states. The condition picks the French text before item() passes it
    // to the lookup, so each wording is looked up as a text of its own.
    menus.push_back({ Placement::ownMenu, L("Outils"), {
        {
            item("reader", "Mode lecture"),
            item("boost", "Booster ce site…"),
        },
        {
            item("mediaPin", "Media Pin (vidéo flottante)"),
            item("audioFocus", "Focus Audio / Basse consommation"),
            item("shot", "Capture propre (zone visible)"),
            item("shotFull", "Capture propre (page entière)"),
        },
        {
            item("cinema", "Vantrel Cinéma"),
            item("thread", settings.threadMode.get() ? "Quitter le mode Fil" : "Mode Fil"),
        },
        {
            item("agents", "Narvés"),
            item("summarize", "Résumer la page"),
            item("organize", "Ranger mes onglets"),
        },
        {
            item("layout", "Barre latérale / barre du haut"),
            // Names the side the bar moves to.
            item("sideSwap", settings.sidebarOnRight.get() ? "Barre des onglets à gauche" : "Barre des onglets à droite"),
            item("simple", settings.simpleMode.get() ? "Quitter le mode simple" : "Mode simple"),
            item("compact", "Masquer la barre latérale"),
        },
    } });
    menus.push_back({ Placement::help, L("Aide"), {
        {
            plainItem("reportProblem", "Signaler un problème…"),
            plainItem("revealJournal", "Afficher le journal de Vantrel"),
        },
        { plainItem("replayIntro", "Revoir l'introduction") },
    } });
    return menus;
}

// Names come out in menu order. Duplicates are not filtered: each name appears once because the
// table uses it once.
std::vector<std::string> commandActionNames(const SettingsStore& settings)
{
    std::vector<std::string> names;
    // The loop keeps the temporary table alive until it ends; the names are copied out because the
    // table is gone afterwards.
    for (const auto& menu : commandMenus(settings)) {
        for (const auto& section : menu.sections) {
            for (const auto& entry : section)
                names.push_back(entry.action);
        }
    }
    return names;
}

}
