/*
 * Turns each refusal reason into an Error that pairs the reason's number with a French message,
 * and supplies two messages that belong to no refusal. Apart from one text given as written, the
 * messages go through L() when they are asked for.
 */
#include "updates/UpdateRefusal.h"

#include "platform/Localize.h"

namespace vantrel {

Error updateRefusal(UpdateRefusal refusal)
{
    // Keeps the pointer valid if the value matches no case.
    const char* message = "";
    switch (refusal) {
    case UpdateRefusal::digestMismatch:
        message = L("Empreinte SHA-256 invalide : mise à jour refusée.");
        break;
    case UpdateRefusal::noApplication:
        // Shown as written, without the text lookup.
        message = "Archive sans application.";
        break;
    case UpdateRefusal::badArchive:
        message = L("Archive de mise à jour invalide : refusée.");
        break;
    // Both address refusals share one text, so only the code, 5 or 10, tells them apart.
    case UpdateRefusal::unofficialAddress:
    case UpdateRefusal::unofficialDownload:
        message = L("Adresse de mise à jour non officielle : refusée.");
        break;
    case UpdateRefusal::notVantrel:
        message = L("Cette archive n'est pas Vantrel : mise à jour refusée.");
        break;
    case UpdateRefusal::badSignature:
        message = L("Signature de Tessaly Labs invalide : mise à jour refusée.");
        break;
    case UpdateRefusal::missingDigest:
        message = L("Mise à jour sans empreinte de sécurité : refusée.");
        break;
    case UpdateRefusal::notNewer:
        message = L("Cette version n'est pas plus récente : refusée.");
        break;
    case UpdateRefusal::oversized:
        message = L("Archive anormalement lourde : refusée.");
        break;
    case UpdateRefusal::versionMismatch:
        message = L("La version de l'archive ne correspond pas : refusée.");
        break;
    case UpdateRefusal::damaged:
        message = L("Application modifiée ou abîmée : mise à jour refusée.");
        break;
    }
    // The enumerator's number becomes the error code: a digest mismatch gives 2. Renumbering the
    // enum would therefore change the codes that callers see.
    return Error::make(static_cast<int>(refusal), message);
}

const char* unreachableFeedMessage()
{
    return L("Impossible de joindre GitHub pour le moment.");
}

const char* systemInstallMessage()
{
    return L("Vantrel a été installé par le système : mettez-le à jour avec le gestionnaire de paquets de votre distribution.");
}

}
