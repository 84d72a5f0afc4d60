/*
 * Follows a font from a requested weight to the face that is really drawn. The first tests cover
 * pure name handling: weight to face name, then face name to family, numeric weight, CSS and Pango
 * description. The others check which files are picked up from a folder, that fontconfig finds
 * each face in the program's own folder, and that Pango loads the requested family and weight
 * instead of a substitute.
 */
#include "DesignTestSupport.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

namespace vantrel {

TEST(TypographyTests, weightsMapToTheFaceNames)
{
    struct Case {
        FontWeight weight;
        const char* ui;
        const char* display;
    };
    // The faces start at Regular, so the three lighter weights fall back to it. At the other end
    // Geist stops at Bold while Unbounded goes on to ExtraBold, so heavy and black differ between
    // the two columns.
    const Case cases[] = {
        { FontWeight::ultraLight, "Geist-Regular", "Unbounded-Regular" },
        { FontWeight::thin, "Geist-Regular", "Unbounded-Regular" },
        { FontWeight::light, "Geist-Regular", "Unbounded-Regular" },
        { FontWeight::regular, "Geist-Regular", "Unbounded-Regular" },
        { FontWeight::medium, "Geist-Medium", "Unbounded-Medium" },
        { FontWeight::semibold, "Geist-SemiBold", "Unbounded-SemiBold" },
        { FontWeight::bold, "Geist-Bold", "Unbounded-Bold" },
        { FontWeight::heavy, "Geist-Bold", "Unbounded-ExtraBold" },
        { FontWeight::black, "Geist-Bold", "Unbounded-ExtraBold" },
    };
    for (const auto& [weight, ui, display] : cases) {
        EXPECT_EQ(uiFontName(weight), ui);
        EXPECT_EQ(displayFontName(weight), display);
    }
}

TEST(TypographyTests, faceNamesBecomeFamilyAndWeight)
{
    EXPECT_EQ(faceStyle("Geist-SemiBold"), (FaceStyle { "Geist", 600 }));
    EXPECT_EQ(faceStyle("Unbounded-ExtraBold"), (FaceStyle { "Unbounded", 800 }));
    EXPECT_EQ(faceStyle("Unbounded-Regular"), (FaceStyle { "Unbounded", 400 }));
    // A name without a suffix gets weight 400. An unknown suffix, as in the next line, stays part
    // of the family instead of being cut off.
    EXPECT_EQ(faceStyle("Menlo"), (FaceStyle { "Menlo", 400 }));
    EXPECT_EQ(faceStyle("Geist-Oblique"), (FaceStyle { "Geist-Oblique", 400 }));
    EXPECT_EQ(fontCss("Geist-Medium", 12.5), "font-family: \"Geist\"; font-weight: 500; font-size: 12.5px;");

    auto description = fontFor("Unbounded-Medium", 9.5);
    EXPECT_EQ(description.get_family(), "Unbounded");
    EXPECT_EQ(static_cast<int>(description.get_weight()), 500);
    // An absolute size is in device units rather than points, which matches the px of fontCss.
    // Pango stores it multiplied by 1024, so 9.5 becomes 9728.
    EXPECT_TRUE(description.get_size_is_absolute());
    EXPECT_EQ(description.get_size(), static_cast<int>(9.5 * PANGO_SCALE));
}

TEST(TypographyTests, onlyTheTwoFamiliesFontFilesAreRegistered)
{
    test::TemporaryFolder folder;
    // The subfolder must exist before files are written into it.
    ensureDirectory(folder.file("fonts"));
    // The content is a mere "x", so the choice rests on names alone: another family, a .txt, an
    // .otf and a lower-case "geist" are all left out.
    for (const char* name : { "Geist-Top.ttf", "Other-Regular.ttf", "Geist-Notes.txt", "fonts/Geist-Bold.ttf", "fonts/Unbounded-Bold.ttf",
             "fonts/Unbounded-Bold.otf", "fonts/geist-bold.ttf" })
        writeAtomically("x", folder.file(name));
    auto files = appFontFiles(folder.path());
    std::vector<std::string> expected { folder.file("Geist-Top.ttf"), folder.file("fonts/Geist-Bold.ttf"), folder.file("fonts/Unbounded-Bold.ttf") };
    // Comparing vectors checks the order too: the top folder's file first, then those in fonts.
    EXPECT_EQ(files, expected);
}

TEST(TypographyTests, everyFaceNameIsServedByTheProgramsFontFiles)
{
    // The closing slash keeps a sibling folder whose name merely begins with "fonts" from
    // matching.
    std::string fontsFolder = Resources::directory() + "/fonts/";
    // These are the nine distinct faces that the weight table above can yield.
    for (const char* face : { "Geist-Regular", "Geist-Medium", "Geist-SemiBold", "Geist-Bold", "Unbounded-Regular", "Unbounded-Medium",
             "Unbounded-SemiBold", "Unbounded-Bold", "Unbounded-ExtraBold" }) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(face));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
        FcFontSet* found = FcFontList(nullptr, pattern, objects);
        ASSERT_NE(found, nullptr);
        ASSERT_GE(found->nfont, 1) << face;
        FcChar8* file = nullptr;
        // The string still belongs to the font set, so it has to be used before FcFontSetDestroy.
        ASSERT_EQ(FcPatternGetString(found->fonts[0], FC_FILE, 0, &file), FcResultMatch);
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(file)).starts_with(fontsFolder)) << face << " from " << file;
        FcFontSetDestroy(found);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
}

TEST(TypographyTests, pangoDrawsTheFacesWithTheProgramsFonts)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    for (const char* face : { "Geist-SemiBold", "Unbounded-ExtraBold" }) {
        auto description = fontFor(face, 13);
        // Pango answers a missing family with a substitute, so a non-null font proves little; the
        // family and weight of the loaded font are compared with the request.
        PangoFont* font = pango_font_map_load_font(map, context, description.gobj());
        ASSERT_NE(font, nullptr);
        PangoFontDescription* loaded = pango_font_describe(font);
        EXPECT_EQ(std::string(pango_font_description_get_family(loaded)), faceStyle(face).family);
        EXPECT_EQ(static_cast<int>(pango_font_description_get_weight(loaded)), faceStyle(face).weight);
        pango_font_description_free(loaded);
        g_object_unref(font);
    }
    // Only the context is released: the default font map belongs to Pango.
    g_object_unref(context);
}

}
