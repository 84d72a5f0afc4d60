/*
 * Reads from a manifest what an extension asks for, and words each API permission for display.
 * requestedAccess loads the file and hands its text to requestedAccessOfManifest, which runs
 * addEntries over each relevant field to sort the entries into API permissions and site patterns.
 * permissionDescription is independent of that path and works on one permission name at a time.
 */
#include "extensions/ExtensionPermissions.h"

#include "extensions/ManifestName.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "storage/Json.h"

#include <algorithm>
#include <map>

namespace vantrel {

namespace {

// Keeps the first occurrence in its place and compares the exact text. Order matters beyond
// display: RequestedAccess compares its vectors element by element, so the same entries in another
// order are not equal.
void appendOnce(std::vector<std::string>& list, const std::string& entry)
{
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
}

// Appends the strings of one array field to the two lists. With sitesOnly each of them is taken as
// a site pattern without being tested, so an odd entry in a site field cannot show up as an API
// permission.
void addEntries(RequestedAccess& access, const nlohmann::json& manifest, const char* key, bool sitesOnly)
{
    auto field = manifest.find(key);
    // An absent field and one of the wrong type both count as asking for nothing.
    if (field == manifest.end() || !field->is_array())
        return;
    for (const auto& entry : *field) {
        // Other types are skipped one by one, since get<std::string>() throws on them; the
        // remaining entries of the array still count.
        if (!entry.is_string())
            continue;
        std::string text = entry.get<std::string>();
        if (sitesOnly || isHostPattern(text))
            appendOnce(access.hostPatterns, text);
        else
            appendOnce(access.permissions, text);
    }
}

}

bool isHostPattern(const std::string& entry)
{
    return entry == "<all_urls>" || entry.find("://") != std::string::npos;
}

// The order of the calls sets the order of the result. A permission listed as both required and
// optional appears once, at its required position, because the required field is read first.
RequestedAccess requestedAccessOfManifest(const std::string& manifestText)
{
    RequestedAccess access;
    auto manifest = parseJSON(manifestText);
    // Text that does not parse, or whose top level is not an object, yields an empty request
    // instead of an error.
    if (!manifest || !manifest->is_object())
        return access;
    addEntries(access, *manifest, "permissions", false);
    addEntries(access, *manifest, "optional_permissions", false);
    // The host fields come after both permission fields, so a pattern already found there keeps
    // its earlier place.
    addEntries(access, *manifest, "host_permissions", true);
    addEntries(access, *manifest, "optional_host_permissions", true);
    auto scripts = manifest->find("content_scripts");
    if (scripts != manifest->end() && scripts->is_array()) {
        for (const auto& script : *scripts) {
            // Each script is an object with its own "matches", so addEntries is given the script
            // in place of the manifest. Patterns shared by several scripts, or already listed as
            // host permissions, are added once.
            if (script.is_object())
                addEntries(access, script, "matches", true);
        }
    }
    return access;
}

// A manifest that cannot be read gives the same empty result as one that asks for nothing, so a
// caller cannot tell the two apart from the return value.
RequestedAccess requestedAccess(const std::string& folder)
{
    auto text = readExtensionFile(joinPath(folder, "manifest.json"));
    return text ? requestedAccessOfManifest(*text) : RequestedAccess {};
}

// Looks the name up exactly, case included, and falls back to a general sentence that carries the
// name itself, so the result for an unlisted permission still identifies it.
std::string permissionDescription(const std::string& permission)
{
    // Built once, on the first call, and shared by later ones. It stores the French source texts,
    // and L is applied at each lookup rather than while the table is built. Keys must be unique: a
    // map keeps only one of two entries with the same key.
    static const std::map<std::string, const char*> descriptions {
        { "storage", "Stocker des données" },
        { "unlimitedStorage", "Stocker des données sans limite de taille" },
        { "tabs", "Voir vos onglets et l'adresse de leurs pages" },
        { "activeTab", "Lire et modifier la page ouverte quand vous utilisez l'extension" },
        { "scripting", "Ajouter des scripts et des styles aux pages qu'elle peut lire" },
        { "declarativeNetRequest", "Bloquer ou rediriger des chargements des pages" },
        { "declarativeNetRequestWithHostAccess", "Bloquer ou rediriger des chargements des pages qu'elle peut lire" },
        { "declarativeNetRequestFeedback", "Voir les chargements que ses règles ont bloqués" },
        { "contextMenus", "Ajouter des éléments au menu contextuel des pages" },
        { "menus", "Ajouter des éléments au menu contextuel des pages" },
        { "alarms", "Programmer des tâches" },
        { "notifications", "Afficher des notifications" },
        { "cookies", "Lire et modifier les cookies des sites qu'elle peut lire" },
        { "webNavigation", "Suivre la navigation dans vos onglets" },
        { "webRequest", "Observer les chargements des pages" },
        { "webRequestBlocking", "Bloquer les chargements des pages" },
        { "history", "Lire et modifier votre historique" },
        { "bookmarks", "Lire et modifier vos signets" },
        { "downloads", "Gérer vos téléchargements" },
        { "downloads.open", "Ouvrir vos fichiers téléchargés" },
        { "downloads.ui", "Masquer l'animation des nouveaux téléchargements" },
        { "favicon", "Voir les icônes des sites que vous visitez" },
        { "clipboardRead", "Lire le presse-papiers" },
        { "clipboardWrite", "Écrire dans le presse-papiers" },
        { "identity", "Vous connecter à des services en ligne" },
        { "nativeMessaging", "Échanger avec des programmes installés sur l'ordinateur" },
        { "geolocation", "Connaître votre position" },
        { "management", "Gérer vos autres extensions" },
        { "privacy", "Modifier vos réglages de confidentialité" },
        { "proxy", "Modifier vos réglages de proxy" },
        { "tabGroups", "Gérer vos groupes d'onglets" },
        { "topSites", "Voir vos sites les plus visités" },
        { "sessions", "Voir vos onglets récemment fermés" },
        { "idle", "Savoir si vous utilisez l'ordinateur" },
        { "tts", "Lire du texte à voix haute" },
        { "ttsEngine", "Lire tout le texte prononcé par synthèse vocale" },
        { "offscreen", "Ouvrir des pages invisibles" },
        { "sidePanel", "Afficher un panneau latéral" },
        { "debugger", "Inspecter et piloter les pages" },
        { "background", "Fonctionner en arrière-plan" },
        { "i18n", "Connaître votre langue" },
        { "commands", "Répondre à des raccourcis clavier" },
        { "contentSettings", "Modifier les autorisations des sites" },
        { "browsingData", "Effacer vos données de navigation" },
        { "fontSettings", "Modifier vos polices" },
        { "pageCapture", "Enregistrer les pages" },
        { "tabCapture", "Capturer l'image et le son des onglets" },
        { "desktopCapture", "Capturer votre écran" },
        { "power", "Empêcher la mise en veille" },
        { "search", "Lancer des recherches" },
        { "readingList", "Lire et modifier votre liste de lecture" },
        { "userScripts", "Ajouter ses propres scripts aux pages" },
        { "system.cpu", "Connaître les processeurs de l'ordinateur" },
        { "system.memory", "Connaître la mémoire de l'ordinateur" },
        { "system.storage", "Connaître les disques de l'ordinateur et éjecter ceux qui s'enlèvent" },
        { "system.display", "Connaître les écrans de l'ordinateur" },
        { "declarativeContent", "Réagir au contenu des pages que vous ouvrez" },
    };
    auto found = descriptions.find(permission);
    if (found != descriptions.end())
        return L(found->second);
    // The name is passed as an argument instead of being joined to the sentence, which keeps the
    // format string constant for every unlisted permission.
    return formatL("Utiliser la fonction « %@ » de Chrome", { permission });
}

}
