/*
 * Builds a window that shows the design components twice, in a light half above a dark one, and
 * can save it as a PNG or time its frames. takeGalleryRequest first takes the gallery switches out
 * of the command line; openGallery then makes the window, attaches the frame timer or the delayed
 * PNG export, and presents it. The builder functions return managed widgets, which belong to the
 * container they are added to. The window itself is a plain heap object that the hide handler in
 * openGallery deletes.
 */
#include "design/Gallery.h"

#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/ChromeSurface.h"
#include "design/ColorScheme.h"
#include "design/CrystalMark.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/GlassBackground.h"
#include "design/BackdropBlur.h"
#include "design/GlassCard.h"
#include "design/GlassPreset.h"
#include "design/NoiseOverlay.h"
#include "design/PressableStyle.h"
#include "design/QuilmLogoMark.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VantrelGlobe.h"
#include "design/VisualEffectBlur.h"
#include "design/VnCard.h"
#include "design/VnEmpty.h"
#include "design/VnPalette.h"
#include "design/VnPanel.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "design/VnSearchField.h"
#include "design/VnSectionTitle.h"
#include "design/VnSegmented.h"
#include "design/VnSheetChrome.h"
#include "design/ZelthLoadingBar.h"
#include "design/ZidoreView.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widgetpaintable.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace vantrel {

namespace {

// A fixed-size swatch that paints a gradient in a rounded rectangle.
class Swatch final : public Gtk::Widget {
public:
    Swatch(LinearGradient gradient, int width, int height)
        : m_gradient(std::move(gradient))
    {
        // The request is a minimum size; centring keeps a taller row from stretching the swatch
        // vertically.
        set_size_request(width, height);
        set_valign(Gtk::Align::CENTER);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        auto bounds = drawing::rect(0, 0, get_width(), get_height());
        // The fill comes first because the translucent border is drawn inside the same shape, on
        // top of it.
        drawing::fillRoundedGradient(snapshot->gobj(), bounds, 7, m_gradient);
        drawing::strokeInside(snapshot->gobj(), bounds, 7, 0.6, Color { 1, 1, 1, 0.35 });
    }

private:
    LinearGradient m_gradient;
};

// The label is managed, so it must be added to a container, which then owns it. Its font is set
// through applyFont and not through a CSS class.
Gtk::Label* label(const std::string& text, const std::string& face, double size, bool secondary = false)
{
    auto* widget = Gtk::make_managed<Gtk::Label>(text);
    widget->set_xalign(0);
    applyFont(*widget, face, size);
    if (secondary)
        widget->add_css_class("vn-secondary");
    return widget;
}

// The alignment places the row itself within its parent; it does not align the row's children.
Gtk::Box* row(int spacing)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    box->set_valign(Gtk::Align::CENTER);
    return box;
}

Gtk::Box* column(int spacing)
{
    return Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
}

Gtk::Widget* typography()
{
    auto* box = column(2);
    box->append(*Gtk::make_managed<VnSectionTitle>("Typographie"));
    auto* ui = row(10);
    // Each sample shows a face's name set in that same face, so a face that failed to load is easy
    // to spot.
    for (auto weight : { FontWeight::regular, FontWeight::medium, FontWeight::semibold, FontWeight::bold })
        ui->append(*label(uiFontName(weight), uiFontName(weight), 13));
    box->append(*ui);
    auto* display = row(8);
    // substr(10) leaves off the first ten characters of the face name to keep the caption short.
    // The name must have at least ten, since substr throws when the start lies past the end.
    for (auto weight : { FontWeight::regular, FontWeight::medium, FontWeight::semibold })
        display->append(*label(displayFontName(weight).substr(10), displayFontName(weight), 12));
    for (auto weight : { FontWeight::bold, FontWeight::black })
        display->append(*label(displayFontName(weight).substr(10), displayFontName(weight), 12));
    box->append(*display);
    box->append(*label("Vantrel, le navigateur", displayFontName(FontWeight::bold), 20));
    return box;
}

Gtk::Widget* palette()
{
    auto* box = column(6);
    box->append(*Gtk::make_managed<VnSectionTitle>("Couleurs"));
    auto* swatches = row(6);
    // Swatch takes nothing but gradients, so a flat colour is given as a gradient with the same
    // colour at both ends.
    for (const Color* color : { &VnPalette::coral(), &VnPalette::rose(), &VnPalette::indigo() })
        swatches->append(*Gtk::make_managed<Swatch>(LinearGradient::evenlySpaced({ *color, *color }, UnitPoint::top(), UnitPoint::bottom()), 34, 24));
    swatches->append(*Gtk::make_managed<Swatch>(accentGradient("system"), 60, 24));
    swatches->append(*Gtk::make_managed<Swatch>(accentGradient("#4060CD"), 60, 24));
    swatches->append(*Gtk::make_managed<Swatch>(nightGradient(), 60, 24));
    box->append(*swatches);

    auto* presets = Gtk::make_managed<Gtk::Grid>();
    presets->set_column_spacing(6);
    presets->set_row_spacing(2);
    // Doubles as the grid column: a preset's swatch goes in row 0 and its caption below it in row
    // 1.
    int index = 0;
    for (const auto& preset : GlassPreset::all()) {
        auto gradient = LinearGradient::evenlySpaced({ Color::fromHex(preset.start), Color::fromHex(preset.end) }, UnitPoint::topLeading(),
            UnitPoint::bottomTrailing());
        auto* swatch = Gtk::make_managed<Swatch>(gradient, 30, 22);
        setTooltip(*swatch, L(preset.name));
        presets->attach(*swatch, index, 0);
        // Cuts the caption to five characters so that it fits under a swatch 30 wide; a shorter id
        // is shown whole.
        auto* name = label(preset.id.substr(0, 5), uiFontName(FontWeight::medium), 9, true);
        presets->attach(*name, index, 1);
        ++index;
    }
    box->append(*presets);
    return box;
}

Gtk::Widget* chrome()
{
    auto* box = column(8);
    box->append(*Gtk::make_managed<VnSectionTitle>("Chrome"));
    auto* levels = row(8);
    const std::pair<ChromeLevel, const char*> named[] = {
        { ChromeLevel::none, "none" },
        { ChromeLevel::hover, "hover" },
        { ChromeLevel::field, "field" },
        { ChromeLevel::selected, "selected" },
    };
    for (auto [level, name] : named) {
        auto* surface = Gtk::make_managed<ChromeSurface>(level, 9);
        auto* text = label(name, uiFontName(FontWeight::medium), 11.5);
        // The margins sit on the text, so the surface grows around it and its fill shows on all
        // four sides.
        text->set_margin_start(10);
        text->set_margin_end(10);
        text->set_margin_top(6);
        text->set_margin_bottom(6);
        surface->setChild(text);
        levels->append(*surface);
    }
    box->append(*levels);

    auto* buttons = row(4);
    // The entries marked true are built in the active state. The last one asks for a made-up
    // symbol name, so the gallery also shows how a button deals with a name it cannot find.
    const std::tuple<const char*, const char*, bool> icons[] = {
        { "chevron.left", "Précédent", false },
        { "chevron.right", "Suivant", false },
        { "arrow.clockwise", "Recharger", false },
        { "sidebar.left", "Barre latérale", true },
        { "sparkles", "Narvés", false },
        { "shield.lefthalf.filled", "Bouclier", true },
        { "star.fill", "Favori", false },
        { "square.and.arrow.up", "Partager", false },
        { "no.such.symbol", "Symbole inconnu", false },
    };
    for (auto [icon, help, active] : icons)
        buttons->append(*Gtk::make_managed<ChromeIconButton>(icon, help, active, 13, [] { }));
    box->append(*buttons);

    auto* loading = column(3);
    // Two bars are built, one at 0.62 and one at 0, to show both a load under way and one that has
    // just begun.
    auto* bar = Gtk::make_managed<ZelthLoadingBar>(0.62, true);
    bar->set_size_request(300, -1);
    // Together with the start alignment this keeps the bar at its requested 300 points; a vertical
    // box would otherwise stretch it across its full width. The explicit false also overrides any
    // expansion the bar has set on itself.
    bar->set_hexpand(false);
    bar->set_halign(Gtk::Align::START);
    loading->append(*bar);
    auto* starting = Gtk::make_managed<ZelthLoadingBar>(0, true);
    starting->set_size_request(300, -1);
    starting->set_hexpand(false);
    starting->set_halign(Gtk::Align::START);
    loading->append(*starting);
    box->append(*loading);
    return box;
}

Gtk::Widget* materials()
{
    auto* box = column(8);
    box->append(*Gtk::make_managed<VnSectionTitle>("Verre et matières"));
    auto* line = row(10);
    // The glass cards gather in line and the small swatches in samples; both rows join the column
    // at the very end of the function.
    auto* samples = row(8);
    auto* card = Gtk::make_managed<GlassCard>(14, 0.12);
    auto* inside = column(2);
    inside->set_margin(12);
    inside->append(*label("GlassCard", uiFontName(FontWeight::semibold), 13));
    inside->append(*label("Matière ultra-fine", uiFontName(FontWeight::regular), 11, true));
    card->setChild(inside);
    line->append(*card);
    // The glass that floats over a page: the text behind it melts away.
    auto* stage = Gtk::make_managed<Gtk::Overlay>();
    auto* page = column(0);
    // The counter hides the row also named line inside this loop; after the loop, line means the
    // row again.
    for (int line = 0; line < 4; ++line)
        page->append(*label("Lorem ipsum dolor sit amet, consectetur", uiFontName(FontWeight::regular), 11));
    stage->set_child(*page);
    BackdropBlur::markBackdrop(*stage, nullptr);
    auto* floating = Gtk::make_managed<GlassCard>(12, 0.22);
    floating->setFloating(true);
    auto* floatingText = label("Verre flottant", uiFontName(FontWeight::semibold), 12);
    floatingText->set_margin(10);
    floating->setChild(floatingText);
    // An overlay child fills the stage by default; centring it in both directions keeps the card
    // at its own size, with page text visible around it.
    floating->set_halign(Gtk::Align::CENTER);
    floating->set_valign(Gtk::Align::CENTER);
    stage->add_overlay(*floating);
    line->append(*stage);
    const std::pair<VisualEffectBlur::Material, const char*> named[] = {
        { VisualEffectBlur::Material::fullScreenUI, "fullScreenUI" },
        { VisualEffectBlur::Material::hudWindow, "hudWindow" },
        { VisualEffectBlur::Material::sidebar, "sidebar" },
    };
    for (auto [material, name] : named) {
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        auto* blur = Gtk::make_managed<VisualEffectBlur>(material, VisualEffectBlur::BlendingMode::withinWindow);
        blur->set_size_request(74, 46);
        // The blur is the main child, so its requested 74 × 46 sets the overlay's size. The
        // caption is laid on top and is not measured by default.
        overlay->set_child(*blur);
        auto* text = label(name, uiFontName(FontWeight::medium), 9.5);
        text->set_halign(Gtk::Align::CENTER);
        text->set_valign(Gtk::Align::END);
        text->set_margin_bottom(4);
        overlay->add_overlay(*text);
        samples->append(*overlay);
    }
    auto* grain = Gtk::make_managed<Gtk::Overlay>();
    auto* base = Gtk::make_managed<Swatch>(LinearGradient::evenlySpaced({ VnPalette::coral(), VnPalette::indigo() }, UnitPoint::leading(), UnitPoint::trailing()), 60, 46);
    // The swatch gives this sample its size, and the noise is stacked above it so that the grain
    // is seen against colour.
    grain->set_child(*base);
    grain->add_overlay(*Gtk::make_managed<NoiseOverlay>(0.25));
    setTooltip(*grain, "NoiseOverlay");
    samples->append(*grain);
    box->append(*line);
    box->append(*samples);
    return box;
}

// The caller-owned state the gallery's controls are bound to.
struct GalleryState {
    // Holds the id of a segment from the list in panel; "all" is the first one there.
    Observable<std::string> section { std::string("all") };
    Observable<std::string> search { std::string("vantrel") };
};

// Takes the state by reference, so the segmented control and the search field bind to the window's
// own observables and not to local ones that end with this call.
Gtk::Widget* panel(GalleryState& state)
{
    auto* vnPanel = Gtk::make_managed<VnPanel>();
    auto* box = column(10);
    box->set_margin(18);
    box->append(*Gtk::make_managed<VnSectionTitle>("Réglages d'écran"));

    auto* cards = row(8);
    // Builds the same card twice, first at rest and then in its hover look, so the two can be
    // compared without a pointer.
    for (bool hover : { false, true }) {
        auto* card = Gtk::make_managed<VnCard>(hover);
        auto* text = column(1);
        text->set_margin(10);
        text->append(*label(hover ? "VnCard survolée" : "VnCard", uiFontName(FontWeight::semibold), 12.5));
        text->append(*label("Une rangée de bibliothèque", uiFontName(FontWeight::regular), 11, true));
        card->setChild(text);
        // Both cards expand, so they divide the spare width of the row between them.
        card->set_hexpand(true);
        cards->append(*card);
    }
    box->append(*cards);

    auto* buttons = row(10);
    auto* primary = Gtk::make_managed<Gtk::Button>("Continuer");
    VnPrimaryButtonStyle::apply(*primary);
    buttons->append(*primary);
    auto* small = Gtk::make_managed<Gtk::Button>("Installer");
    VnPrimaryButtonStyle::apply(*small, true);
    buttons->append(*small);
    auto* quiet = Gtk::make_managed<Gtk::Button>("Plus tard");
    VnQuietButtonStyle::apply(*quiet);
    buttons->append(*quiet);
    auto* pressable = Gtk::make_managed<Gtk::Button>();
    pressable->set_child(*Gtk::make_managed<SymbolImage>("gearshape", 15, FontWeight::medium));
    setTooltip(*pressable, L("Réglages"));
    // The button holds an image and no text, so without this name a screen reader would have
    // nothing to read out.
    setAccessibleName(*pressable, L("Réglages"));
    PressableStyle::apply(*pressable);
    buttons->append(*pressable);
    box->append(*buttons);

    // The first string of an item is the id held in the bound state, the second its title and the
    // third its symbol. The ids stay the same if the titles are reworded.
    std::vector<VnSegmentedItem> items {
        { "all", "Tout", "square.grid.2x2.fill" },
        { "pages", "Pages", "doc.text" },
        { "media", "Médias", "photo" },
        { "notes", "Notes", "note.text" },
    };
    box->append(*Gtk::make_managed<VnSegmented>(items, Binding<std::string>(state.section)));
    auto* search = Gtk::make_managed<VnSearchField>("Rechercher dans l'historique", Binding<std::string>(state.search));
    box->append(*search);
    vnPanel->setChild(box);
    return vnPanel;
}

Gtk::Widget* sheet()
{
    auto* frame = Gtk::make_managed<GlassCard>(16, 0.3);
    auto* empty = Gtk::make_managed<VnEmpty>("tray.and.arrow.down", "Aucun téléchargement",
        "Les fichiers que vous téléchargez apparaîtront ici, prêts à être ouverts.");
    empty->set_margin_top(24);
    empty->set_margin_bottom(8);
    // The chrome wraps the empty view, and the chrome in turn becomes the card's child. The
    // callback does nothing, as there is no real sheet here to act on.
    auto* chrome = Gtk::make_managed<VnSheetChrome>(*empty, true, true, [] { });
    frame->setChild(chrome);
    return frame;
}

// A mark over its caption.
Gtk::Widget* captioned(Gtk::Widget* mark, const std::string& caption)
{
    auto* box = column(6);
    mark->set_halign(Gtk::Align::CENTER);
    box->append(*mark);
    auto* text = label(caption, uiFontName(FontWeight::medium), 10, true);
    // label() sets its text to the left; this centres it again beneath the mark.
    text->set_xalign(0.5);
    box->append(*text);
    return box;
}

// The brand marks and the mascot in its four moods.
Gtk::Widget* marks()
{
    auto* box = column(8);
    box->append(*Gtk::make_managed<VnSectionTitle>("Marques et Zidore"));
    auto* line = row(26);
    line->set_valign(Gtk::Align::END);
    // Fields not named in the braces keep the defaults of Look, so the three globes differ only in
    // the values written here.
    line->append(*captioned(Gtk::make_managed<VantrelGlobe>(VantrelGlobe::Look { .size = 76, .shine = 0.3 }), "VantrelGlobe"));
    line->append(*captioned(Gtk::make_managed<VantrelGlobe>(VantrelGlobe::Look { .size = 76, .assemble = 0.5 }), "assemble 0,5"));
    line->append(*captioned(Gtk::make_managed<VantrelGlobe>(VantrelGlobe::Look { .size = 76, .assemble = 0.8, .shadow = false }), "0,8 sans ombre"));
    line->append(*captioned(Gtk::make_managed<CrystalMark>(64, 1, 0.5), "CrystalMark"));
    line->append(*captioned(Gtk::make_managed<QuilmLogoMark>(QuilmLogoMark::Fields { .size = 64 }), "QuilmLogoMark"));
    line->append(*captioned(Gtk::make_managed<CrystalMark>(30), "30 pt"));
    const std::pair<ZidoreMood, const char*> moods[] = {
        { ZidoreMood::still, "still" },
        { ZidoreMood::alive, "alive" },
        { ZidoreMood::dancing, "dancing" },
        { ZidoreMood::sleeping, "sleeping" },
    };
    // The four mascots differ in mood alone; size, look and the third argument stay the same. The
    // one built after the loop is still too, but with other values for its look and that argument.
    for (auto [mood, name] : moods) {
        auto* mascot = Gtk::make_managed<ZidoreView>(64, ZidoreLook {}, false, mood);
        mascot->set_margin_top(8);
        line->append(*captioned(mascot, name));
    }
    auto* shut = Gtk::make_managed<ZidoreView>(64, ZidoreLook { 1, 0 }, true, ZidoreMood::still);
    shut->set_margin_top(8);
    line->append(*captioned(shut, "still, yeux clos"));
    box->append(*line);
    return box;
}

// One scheme's half of the gallery: the glass background of a preset and
// every component over it, in four columns.
Gtk::Widget* half(ColorScheme scheme, GalleryState& state)
{
    // The glass background is the overlay's main child and the content lies above it. Overlay
    // children are not measured by default, so the content does not enlarge the window: the
    // default size has to leave room for it.
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    // The scheme is set on the root of this half, not on the window, which lets a light and a dark
    // half stand in one window.
    setColorScheme(*overlay, scheme);
    overlay->add_css_class("vn-backdrop");
    overlay->set_vexpand(true);
    auto* background = Gtk::make_managed<GlassBackground>();
    background->setWorkspaceTint(isDark(scheme) ? "minuit" : "murel");
    overlay->set_child(*background);

    auto* content = column(12);
    content->set_margin_start(22);
    content->set_margin_end(22);
    content->set_margin_top(16);
    content->set_margin_bottom(16);
    content->append(*label(isDark(scheme) ? "Sombre · Nuit tropicale" : "Clair · Murel", displayFontName(FontWeight::semibold), 14));

    auto* columns = row(22);
    columns->set_valign(Gtk::Align::START);
    auto* first = column(16);
    first->append(*typography());
    first->append(*palette());
    auto* second = column(16);
    second->append(*chrome());
    second->append(*materials());
    auto* third = column(0);
    // A minimum width for this column; -1 leaves the height to the content.
    third->set_size_request(330, -1);
    third->append(*panel(state));
    auto* fourth = column(0);
    fourth->set_size_request(300, -1);
    fourth->append(*sheet());
    for (auto* part : { first, second, third, fourth })
        columns->append(*part);
    content->append(*columns);
    content->append(*marks());
    overlay->add_overlay(*content);
    return overlay;
}

// Holds one state per half, so a segment picked or a word typed in the light half does not change
// the dark one.
class GalleryWindow final : public Gtk::Window {
public:
    GalleryWindow()
    {
        set_title("Vantrel — galerie");
        set_default_size(1420, 1040);
        auto* halves = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        // Gives both halves the same height, whatever their backgrounds ask for: at most 520
        // points each at the default window height of 1040.
        halves->set_homogeneous(true);
        halves->append(*half(ColorScheme::light, m_lightState));
        halves->append(*half(ColorScheme::dark, m_darkState));
        set_child(*halves);
    }

private:
    GalleryState m_lightState;
    GalleryState m_darkState;
};

}

// Returns the request, or nothing when no gallery switch is present, and closes the gaps in argv
// so that later parsing sees only the other arguments. For "prog --gallery-png out.png page", argv
// becomes "prog page", argc becomes 2 and the request holds "out.png". A switch that lacks its
// value is not recognised and stays in argv.
std::optional<GalleryRequest> takeGalleryRequest(int& argc, char** argv)
{
    std::optional<GalleryRequest> request;
    // Counts the arguments kept so far, starting at 1 because the program name always stays. It
    // never runs ahead of index, so moving an argument down cannot overwrite one still unread.
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--gallery") == 0) {
            // Keeps a request that an earlier switch has made, so "--gallery-png out.png
            // --gallery" still writes the picture.
            request = request.value_or(GalleryRequest {});
        } else if (std::strcmp(argv[index], "--gallery-png") == 0 && index + 1 < argc) {
            // Replaces any earlier request, as the frames switch does too, so the later of the two
            // wins. The increment also consumes the value, which is why it is not kept in argv.
            request = GalleryRequest { std::string(argv[++index]), std::nullopt };
        } else if (std::strcmp(argv[index], "--gallery-frames") == 0 && index + 1 < argc) {
            request = GalleryRequest {};
            // atof gives 0 for a word such as "abc", which the clamp raises to half a second; 500
            // is lowered to 120.
            request->frameSeconds = std::clamp(std::atof(argv[++index]), 0.5, 120.0);
        } else {
            argv[kept++] = argv[index];
        }
    }
    argc = kept;
    // Restores the null pointer that ends argv, for code that walks the array without looking at
    // argc.
    argv[argc] = nullptr;
    return request;
}

// The caller owns the window; openGallery passes that duty to its hide handler.
Gtk::Window* makeGalleryWindow()
{
    return new GalleryWindow();
}

// Records the widget's drawing as a render node and has the renderer of its own window turn that
// into a texture, at one pixel per point. The result is empty if the widget has no size, is in no
// window with a renderer, or draws nothing.
Glib::RefPtr<Gdk::Texture> renderWidget(Gtk::Widget& widget)
{
    int width = widget.get_width();
    int height = widget.get_height();
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(widget.gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (width <= 0 || height <= 0 || !renderer)
        return {};
    auto paintable = Gtk::WidgetPaintable::create(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), width, height);
    // Consumes the snapshot, so it must not be freed again, and hands over a node that is released
    // below. The node is null when nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return {};
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    // The renderer returns a new reference, which the wrapper takes over without adding another.
    return Glib::wrap(texture);
}

// Gives false both when there is no texture and when saving fails; the test comes first so that an
// empty texture is not dereferenced.
bool writeWidgetPng(Gtk::Widget& widget, const std::string& path)
{
    auto texture = renderWidget(widget);
    return texture && texture->save_to_png(path);
}

namespace {

// Slides the gallery's content up and down, one step a frame, and notes how
// long each frame took from one frame-clock tick to the next and how long
// its paint took; prints the figures and closes the window at the end.
class FrameTimer {
public:
    FrameTimer(Gtk::Window& window, double seconds)
        : m_window(window)
        , m_seconds(seconds)
    {
        // The timer is made before the window is presented, and a surface with its frame clock
        // exists only once the window is realized. The true argument runs this after the default
        // handler, which creates that surface.
        window.signal_realize().connect([this] {
            m_clock = m_window.get_surface()->get_frame_clock();
            // These are raw GObject handlers that hold a plain pointer to the timer, so the
            // destructor must disconnect them. The plus sign turns the captureless lambda into the
            // function pointer that G_CALLBACK can cast.
            m_handlers[0] = g_signal_connect(m_clock->gobj(), "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                static_cast<FrameTimer*>(self)->m_paintStart = g_get_monotonic_time();
            }), this);
            m_handlers[1] = g_signal_connect(m_clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                auto* self = static_cast<FrameTimer*>(data);
                // The span also takes in the tick callbacks and the layout, which run between the
                // two signals. The frame that ends the warm-up already counts here but has no
                // interval yet, so this list can be one entry longer than m_intervals.
                if (self->m_started)
                    self->m_paints.push_back(static_cast<double>(g_get_monotonic_time() - self->m_paintStart) / 1000.0);
            }), this);
        }, true);
        m_tick = window.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) { return tick(clock); });
    }

    ~FrameTimer()
    {
        // The clock is null if the window was never realized; there are then no handlers to
        // remove.
        if (m_clock) {
            for (gulong handler : m_handlers)
                g_signal_handler_disconnect(m_clock->gobj(), handler);
        }
    }

private:
    // Runs once a frame until it returns false, which removes the callback. Nine calls are passed
    // over, the tenth sets the start time, and the later ones record the time since the call
    // before.
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock)
    {
        gint64 now = clock->get_frame_time();
        if (!m_started) {
            // The first frames lay out and load fonts: not counted.
            if (++m_warmup < 10)
                return true;
            m_started = now;
        } else {
            // Frame times are in microseconds, so the division gives milliseconds.
            m_intervals.push_back(static_cast<double>(now - m_last) / 1000.0);
        }
        m_last = now;
        double elapsed = static_cast<double>(now - m_started) / 1e6;
        if (auto* content = m_window.get_child()) {
            // A slow scroll of 40 points either way: every component is laid
            // out and drawn again each frame.
            int offset = static_cast<int>(std::lround(40 + 40 * std::sin(elapsed * 3)));
            content->set_margin_top(offset);
            content->set_margin_bottom(80 - offset);
        }
        if (elapsed < m_seconds)
            return true;
        report();
        // Not an idle: frames slower than the frame clock never leave one a turn.
        Glib::signal_timeout().connect_once([window = &m_window] {
            // The measuring run ends with its window.
            auto application = window->get_application();
            // Closing hides the window, and the hide handler deletes both the window and this
            // timer. That is why the application is fetched beforehand and the lambda captures the
            // window but not this; neither may be used after this line.
            window->close();
            if (application)
                application->quit();
        }, 0);
        return false;
    }

    // Takes the values as a copy, because sorting must not disturb the recorded order. With ten
    // values, 0.5 picks index 5, 0.95 picks index 9, and 1.0 would give 10 but is held to the last
    // index, the maximum. An empty list gives 0.
    static double percentile(std::vector<double> values, double fraction)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
    }

    void report() const
    {
        const char* renderer = g_getenv("GSK_RENDERER");
        size_t slow = std::count_if(m_intervals.begin(), m_intervals.end(), [](double milliseconds) { return milliseconds > 25; });
        // Adds up the measured intervals instead of using the requested length, so the rate
        // matches the frames counted: 300 intervals adding up to 5000 ms print as 5.0 s and 60.0
        // per second. With no intervals both figures are 0 and nothing is divided by zero.
        double seconds = m_intervals.empty() ? 0 : std::accumulate(m_intervals.begin(), m_intervals.end(), 0.0) / 1000.0;
        std::printf("renderer %s: %zu frames in %.1f s (%.1f per second); frame interval median %.1f ms, 95th %.1f ms, max %.1f ms, %zu over 25 ms; paint median %.1f ms, 95th %.1f ms\n",
            renderer && *renderer ? renderer : "default", m_intervals.size(), seconds, seconds > 0 ? static_cast<double>(m_intervals.size()) / seconds : 0.0,
            percentile(m_intervals, 0.5), percentile(m_intervals, 0.95), percentile(m_intervals, 1.0), slow,
            percentile(m_paints, 0.5), percentile(m_paints, 0.95));
        // Output to a pipe or a file is buffered, so this sends the line out before the
        // application begins to quit.
        std::fflush(stdout);
    }

    Gtk::Window& m_window;
    double m_seconds;
    guint m_tick = 0;
    int m_warmup = 0;
    // Zero until the warm-up ends; it serves as the flag that measuring has begun as well as the
    // start time.
    gint64 m_started = 0;
    gint64 m_last = 0;
    // Written by the before-paint handler and read by the after-paint handler of the same frame.
    gint64 m_paintStart = 0;
    std::vector<double> m_intervals;
    std::vector<double> m_paints;
    // Holding a reference keeps the clock alive until the destructor has disconnected the
    // handlers.
    Glib::RefPtr<Gdk::FrameClock> m_clock;
    gulong m_handlers[2] {};
};

}

// Returns as soon as the window is presented; measuring and export go on later from the main loop.
// With neither a frame time nor a path in the request, the window simply stays open until it is
// closed.
void openGallery(const Glib::RefPtr<Gtk::Application>& application, const GalleryRequest& request)
{
    auto* window = makeGalleryWindow();
    // Ties the window to the application, which keeps running while it has a window; the timer
    // also reaches the application through this link.
    application->add_window(*window);
    // Hidden when closed, so the hide signal below frees it.
    window->set_hide_on_close(true);
    // Shared and not unique because the slot below has to be copyable, and a lambda that captures
    // a unique_ptr is not.
    std::shared_ptr<FrameTimer> timer;
    if (request.frameSeconds)
        timer = std::make_shared<FrameTimer>(*window, *request.frameSeconds);
    // This handler owns the timer and the window from here on. The timer goes first, since it
    // refers to the window; the lambda is mutable so that reset can change its captured copy.
    window->signal_hide().connect([window, timer]() mutable {
        timer.reset();
        delete window;
    });
    window->present();
    if (!request.pngPath)
        return;
    // Writes once the window has drawn a few frames (the shimmer is moving,
    // the fonts are laid out), then closes it.
    std::string path = *request.pngPath;
    Glib::signal_timeout().connect_once(
        [window, path] {
            // Takes the window's child, so the picture holds the two halves without a title bar.
            Gtk::Widget* content = window->get_child();
            bool written = content && writeWidgetPng(*content, path);
            if (!written)
                g_printerr("vantrel: could not write %s\n", path.c_str());
            // Closes whether or not the file was written; this leads through hide to the deletion,
            // so the window is not to be used afterwards.
            window->close();
        },
        800);
}

}
