// The failures of installing an extension, as the user reads them in the
// extension store's last-error line. The numbered ones are error values in
// the domain "Vantrel"; the others are plain texts the store shows.
#pragma once

#include "platform/Error.h"

#include <string>

namespace vantrel {

enum class ExtensionErrorCode : int {
    // The store gave no package: not a 200 answer, or a body of 16 bytes or
    // less.
    notFound = 1,
    // The archive inside the package cannot be read (or the download is
    // larger than any extension).
    unreadableArchive = 2,
    // The unpacked folder has no "manifest.json".
    noManifest = 3,
    // Neither a zip archive nor a package whose signature proves it.
    invalidPackage = 4,
    // The package holds no archive after its header.
    emptyArchive = 5,
    // An entry would land outside the extension's folder, or the archive
    // unpacks to more than any extension.
    dangerousArchive = 6,
    // The extension could not be written into the profile, or the chosen
    // folder could not be read.
    fileSystem = 7,
    // The download was sent to this computer or the local network.
    localNetwork = 8,
};

Error extensionError(ExtensionErrorCode code);

// The texts set directly as the store's last error.
std::string extensionsUnavailableText();
std::string unrecognisedLinkText();
std::string alreadyInstalledText();
std::string unreadableFolderText();
// A developer's folder refused whole (code 6): past the bytes or entries of
// any extension, or holding a link that leads out of it or a special file.
Error oversizedFolderError();
Error unsafeFolderError();

}
