// The display name of an unpacked extension, read from its manifest and,
// for a "__MSG_key__" reference, from the message file of the user's
// language, the manifest's default language, then English.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

// The name, or none when the manifest gives no usable name. Never fails:
// an unreadable file counts as missing.
std::optional<std::string> localizedExtensionName(const std::string& folder);
// The same with an explicit user language ("fr", "de"...).
std::optional<std::string> localizedExtensionName(const std::string& folder, const std::string& language);

// The language of the user's locale, without its region ("fr" for
// "fr_FR.UTF-8"); "fr" when the locale names none (the C locale).
std::string currentLanguageCode();
// The language part of a locale name, or empty.
std::string languageOfLocale(const std::string& locale);

// The manifest or a message file as a JSON text: a leading UTF-8 byte
// order mark, which some editors write, is left out. None when unreadable.
std::optional<std::string> readExtensionFile(const std::string& path);

}
