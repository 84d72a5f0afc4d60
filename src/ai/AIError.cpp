/*
 * Turns failures into the text a person reads: describe() finds which of the three types the
 * variant holds and takes its text, and two helpers make the JSON errors with their codes.
 */
#include "ai/AIError.h"

#include "platform/Localize.h"

namespace vantrel {

std::string AIError::description() const
{
    switch (kind) {
    case Kind::unavailable:
        return message;
    case Kind::notLocal:
        return L("Vantrel n'accepte que des modèles qui tournent sur cet ordinateur (localhost).");
    case Kind::badResponse:
        return L("Réponse illisible du modèle local.");
    case Kind::contextTooLong:
        return L("La conversation est trop longue pour ce modèle. Je la raccourcis.");
    }
    // Reached only by a value outside the enumeration. With no default above, a compiler can warn
    // when a new kind lacks its case.
    return message;
}

std::string CloudModelMissing::description() const
{
    // The generic text of an error that has none of its own.
    return L("L'opération n'a pas pu s'achever.");
}

std::string describe(const AIFailure& failure)
{
    if (const auto* error = std::get_if<AIError>(&failure))
        return error->description();
    if (const auto* missing = std::get_if<CloudModelMissing>(&failure))
        return missing->description();
    // The two other types are ruled out by now, so this get finds an Error.
    return std::get<Error>(failure).message;
}

Error jsonReadError()
{
    return Error::make(static_cast<int>(AIPlatformErrorCode::jsonUnreadable), L("Les données n'ont pas pu être lues car leur format est incorrect."));
}

Error jsonWriteError()
{
    return Error::make(static_cast<int>(AIPlatformErrorCode::jsonUnwritable), L("Les données n'ont pas pu être écrites car leur format est incorrect."));
}

}
