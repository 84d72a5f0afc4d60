// Extension packages as the store delivers them: a plain zip archive, or a
// CRX package (version 2 or 3) that carries the zip archive behind a header.
// Plain functions, no state.
#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The zip archive inside a package: the package itself when it starts with
// "PK", else the bytes after a CRX header of version 3 (12 + header length)
// or of any other version (16 + key length + signature length). Trusts the
// layout only; code 4 for something that is neither, code 5 when the archive
// would start at or past the end.
Expected<std::string> crxToZip(std::string_view package);

// Checks that a CRX3 package comes from the holder of the extension's key:
// its header names `expectedID` in its signed part, one of its proofs holds
// the key that id is made from, and every proof's SHA-256 signature (RSA or
// ECDSA) over the signed header and the archive verifies. A CRX2 package, a
// bare zip, a changed byte or another signer fails with code 4.
std::optional<Error> verifyCrx3(std::string_view package, const std::string& expectedID);

// The extension id of a public key (DER SubjectPublicKeyInfo): the first 16
// bytes of its SHA-256, each nibble written as a letter from "a" to "p".
std::string extensionIDForPublicKey(std::string_view publicKey);

}
