/*
 * Registers the bundled fonts with fontconfig and puts a face on a label, either as an attribute
 * over its text or as a span around its markup. Both label functions build their font through
 * fontFor. Registration has to come before text is laid out in those families, or Pango will not
 * find them.
 */
#include "design/Fonts.h"

#include "design/Typography.h"
#include "platform/Resources.h"

#include <glibmm/markup.h>

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace vantrel {

namespace {

bool isAppFontName(const std::string& name)
{
    return name.ends_with(".ttf") && (name.starts_with("Geist-") || name.starts_with("Unbounded-"));
}

std::vector<std::string> fontFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    GDir* directory = g_dir_open(folder.c_str(), 0, nullptr);
    if (!directory)
        return names;
    while (const char* name = g_dir_read_name(directory)) {
        if (isAppFontName(name))
            names.emplace_back(name);
    }
    g_dir_close(directory);
    // Directory order is unspecified; sorting makes the registration order repeatable.
    std::sort(names.begin(), names.end());
    for (auto& name : names)
        name = folder + "/" + name;
    return names;
}

}

std::vector<std::string> appFontFiles(const std::string& resourcesDirectory)
{
    auto files = fontFilesIn(resourcesDirectory);
    auto inFolder = fontFilesIn(resourcesDirectory + "/fonts");
    files.insert(files.end(), inFolder.begin(), inFolder.end());
    return files;
}

void registerAppFonts()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work, so a first call that finds no configuration is not retried.
    registered = true;
    FcConfig* config = FcConfigGetCurrent();
    if (!config)
        return;
    bool added = false;
    // The compound |= calls fontconfig for each file even after one has succeeded.
    for (const auto& file : appFontFiles(Resources::directory()))
        added |= FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    // A font map made before this point has already listed the system's
    // fonts; dropping it makes the next one see ours too.
    if (added)
        pango_cairo_font_map_set_default(nullptr);
}

Pango::FontDescription fontFor(const std::string& faceName, double size)
{
    FaceStyle style = faceStyle(faceName);
    Pango::FontDescription description;
    description.set_family(style.family);
    description.set_weight(static_cast<Pango::Weight>(style.weight));
    // An absolute size is not scaled by the screen's DPI: 13 becomes 13 × 1024 Pango units, or 13
    // pixels.
    description.set_absolute_size(size * PANGO_SCALE);
    return description;
}

// The markup goes in as it stands, so the caller escapes any plain text in it.
void setMarkupInFont(Gtk::Label& label, const std::string& markup, const std::string& faceName, double size)
{
    std::string font = Glib::Markup::escape_text(fontFor(faceName, size).to_string());
    // Attributes left by an earlier applyFont would otherwise still act on the new text.
    Pango::AttrList none;
    label.set_attributes(none);
    label.set_markup("<span font_desc=\"" + font + "\">" + markup + "</span>");
}

void applyFont(Gtk::Label& label, const std::string& faceName, double size)
{
    Pango::AttrList attributes;
    auto font = Pango::Attribute::create_attr_font_desc(fontFor(faceName, size));
    attributes.insert(font);
    label.set_attributes(attributes);
}

}
