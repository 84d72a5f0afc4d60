// Makes the program's font files known to fontconfig for this process only,
// and turns a face name and a size into a Pango font description.
#pragma once

#include <gtkmm/label.h>
#include <pangomm/fontdescription.h>

#include <string>
#include <vector>

namespace vantrel {

// The font files the program registers from `resourcesDirectory`: the ".ttf"
// files at its top level, then those in its "fonts" folder, keeping only the
// names that begin with "Geist-" or "Unbounded-".
std::vector<std::string> appFontFiles(const std::string& resourcesDirectory);

// Registers appFontFiles() of the program's resources with fontconfig as
// application fonts. Call it before the first window; a file that fails to
// register is passed over. Later calls do nothing.
void registerAppFonts();

// The face (see Typography.h) at `size` points, one point per pixel.
Pango::FontDescription fontFor(const std::string& faceName, double size);
// Draws `label`'s whole text in that face and size, whatever its CSS says.
void applyFont(Gtk::Label& label, const std::string& faceName, double size);
// Shows Pango `markup` in that face and size with the markup's own weights
// and styles kept (applyFont's font would override a bold run that starts
// the text).
void setMarkupInFont(Gtk::Label& label, const std::string& markup, const std::string& faceName, double size);

}
