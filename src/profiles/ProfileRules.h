// The rules behind the profile views, as plain functions: the avatar's
// glyph and its font, what each row of the profiles card offers, the menu's
// item titles and icons, the sheet's palette and symbols, and how the
// sheet's buttons turn the fields into a record.
#pragma once

#include "storage/ZelthProfile.h"

#include <string>
#include <vector>

namespace vantrel {

namespace ProfileRules {

// The letter of a "letter" avatar: the name without spaces and tabs at both
// ends, its first character (with its combining marks) in upper case; empty
// when nothing is left.
std::string avatarLetter(const std::string& name);

// The face and size of an avatar's letter: the UI font's bold face while
// 0.48 × size is under 17 points, else the display font's bold face.
struct LetterFont {
    std::string face;
    double size = 0;
};
LetterFont avatarLetterFont(double avatarSize);
// The size of an avatar's symbol (bold, in the system's font).
double avatarSymbolSize(double avatarSize);

// What one row of the profiles card shows for `profile` while `currentID`
// is open.
struct RowActions {
    std::string badge;
    bool open = false; // "Ouvrir"
    bool edit = true; // the pencil
    bool remove = false; // the trash
};
RowActions rowActions(const ZelthProfile& profile, const Uuid& currentID);

// A profile's item in the menu: its name, with " ✓" on the current one,
// and its icon.
std::string menuTitle(const ZelthProfile& profile, const Uuid& currentID);
std::string menuIcon(const ZelthProfile& profile);

// The sheet's colours and symbols, in order; the letter choice first.
const std::vector<std::string>& palette();
const std::vector<std::string>& symbols();
// What a symbol cell shows: "textformat" for the letter choice.
std::string symbolCellIcon(const std::string& symbol);
inline constexpr const char* letterChoice = "letter";
inline constexpr const char* newProfileColor = "#FF8A80";

// The preview's name: "?" while the field is empty.
std::string previewName(const std::string& fieldText);
// The record "Enregistrer" stores: an empty field keeps the old name.
ZelthProfile edited(const ZelthProfile& original, const std::string& fieldText, const std::string& color, const std::string& symbol);

}

}
