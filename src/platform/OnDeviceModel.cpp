/*
 * Answers with constants: no model is ever available, and a text looked up through L says why.
 */
#include "platform/OnDeviceModel.h"

#include "platform/Localize.h"

namespace vantrel {

bool OnDeviceModel::isAvailable()
{
    return false;
}

std::string OnDeviceModel::unavailableReason()
{
    return L("Cet ordinateur n'a pas de modèle de langage intégré. Choisissez Ollama ou votre clé API dans Réglages › Narvés.");
}

}
