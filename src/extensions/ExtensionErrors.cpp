/*
 * Turns installation failures into localized texts, either wrapped in an error that carries its
 * numeric code or as plain strings. Two folder refusals reuse an existing code with wording of
 * their own, so a code does not identify a single message.
 */
#include "extensions/ExtensionErrors.h"

#include "platform/Localize.h"

namespace vantrel {

Error extensionError(ExtensionErrorCode code)
{
    const char* message = "";
    switch (code) {
    case ExtensionErrorCode::notFound:
        message = "Extension introuvable sur le Chrome Web Store.";
        break;
    case ExtensionErrorCode::unreadableArchive:
        message = "Archive d'extension illisible.";
        break;
    case ExtensionErrorCode::noManifest:
        message = "Pas de manifest.json : ce n'est pas une extension.";
        break;
    // These two read the same to the user but keep their own numbers, 4 and 5, in the error.
    case ExtensionErrorCode::invalidPackage:
    case ExtensionErrorCode::emptyArchive:
        message = "Fichier d'extension invalide.";
        break;
    case ExtensionErrorCode::dangerousArchive:
        message = "Archive d'extension dangereuse : refusée.";
        break;
    case ExtensionErrorCode::fileSystem:
        message = "Impossible d'enregistrer l'extension sur le disque.";
        break;
    case ExtensionErrorCode::localNetwork:
        message = "Le paquet de l'extension est sur le réseau local : Vantrel ne télécharge pas d'extension depuis le réseau local.";
        break;
    }
    // The enumerator's value becomes the error's number, so renumbering the enum changes what
    // callers compare against.
    return Error::make(static_cast<int>(code), L(message));
}

std::string extensionsUnavailableText()
{
    return L("Les extensions demandent WebKitGTK 2.50 ou plus récent.");
}

std::string unrecognisedLinkText()
{
    return L("Lien du Chrome Web Store non reconnu.");
}

std::string alreadyInstalledText()
{
    return L("Cette extension est déjà installée.");
}

std::string unreadableFolderText()
{
    return L("Impossible de lire le dossier choisi.");
}

// Carries code 6 like an archive that unpacks to too much, but speaks of the chosen folder, since
// no archive is involved.
Error oversizedFolderError()
{
    return Error::make(static_cast<int>(ExtensionErrorCode::dangerousArchive), L("Le dossier choisi est plus volumineux qu'une extension : refusé."));
}

Error unsafeFolderError()
{
    return Error::make(static_cast<int>(ExtensionErrorCode::dangerousArchive),
        L("Le dossier choisi contient un lien vers l'extérieur ou un fichier spécial : refusé."));
}

}
