#include "design/GlassBackground.h"

#include <gdkmm/display.h>

#include "design/ColorScheme.h"
#include "design/Drawing.h"
#include "design/KeptPicture.h"
#include "design/NoiseOverlay.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>

#include <cstdio>

namespace vantrel {

namespace {

VisualEffectBlur::Material materialFor(GlassStyle style)
{
    switch (style) {
    case GlassStyle::clear:
        return VisualEffectBlur::Material::fullScreenUI;
    case GlassStyle::standard:
        return VisualEffectBlur::Material::hudWindow;
    case GlassStyle::frosted:
        return VisualEffectBlur::Material::sidebar;
    }
    return VisualEffectBlur::Material::fullScreenUI;
}

}

GlassBackground::GlassBackground()
    : GlassBackground(SettingsStore::shared())
{
}

GlassBackground::GlassBackground(SettingsStore& settings, Clock clock)
    : m_settings(settings)
    , m_clock(std::move(clock))
{
    add_css_class("vn-glass-background");
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);

    auto reevaluate = sigc::mem_fun(*this, &GlassBackground::evaluate);
    settings.glassMode.changed().connect(reevaluate);
    settings.glassPreset.changed().connect(reevaluate);
    settings.customStart.changed().connect(reevaluate);
    settings.customEnd.changed().connect(reevaluate);
    settings.appearanceMode.changed().connect(reevaluate);
    settings.systemDark.changed().connect(reevaluate);
    settings.backgroundKind.changed().connect(reevaluate);
    settings.glassTint.changed().connect(reevaluate);
    settings.transparency.changed().connect(reevaluate);
    settings.glassBlur.changed().connect(reevaluate);
    settings.glassStyle.changed().connect(reevaluate);
    settings.glassGrain.changed().connect(reevaluate);

    m_colorProgress.changed().connect(sigc::mem_fun(*this, &GlassBackground::queue_draw));
    m_privateAmount.changed().connect(sigc::mem_fun(*this, &GlassBackground::queue_draw));
    // The clock runs only while the background is on screen.
    signal_map().connect([this] {
        evaluate();
        startRefreshTimer();
    });
    signal_unmap().connect([this] {
        m_refreshTimer.disconnect();
        // A window off screen keeps no picture of its background.
        m_kept.reset();
        m_keptKey.clear();
    });

    Date date = m_clock();
    m_to = m_from = glassColors(m_settings, m_tint, date);
    m_dark = isDarkTheme(m_settings, m_tint, date);
}

GlassBackground::~GlassBackground()
{
    m_refreshTimer.disconnect();
    m_steadyRedraw.disconnect();
}

void GlassBackground::setKeeping(Keeping keeping)
{
    if (keeping == m_keeping)
        return;
    m_keeping = keeping;
    m_kept.reset();
    m_keptKey.clear();
    queue_draw();
}

void GlassBackground::startRefreshTimer()
{
    m_refreshTimer.disconnect();
    m_refreshTimer = Glib::signal_timeout().connect_seconds(
        [this] {
            evaluate();
            return true;
        },
        refreshSeconds);
}

void GlassBackground::scheduleSteadyRedraw()
{
    if (m_steadyRedraw.connected())
        return;
    m_steadyRedraw = Glib::signal_idle().connect([this] {
        queue_draw();
        return false;
    });
}

void GlassBackground::setPrivateMode(bool privateMode)
{
    if (privateMode == m_privateMode)
        return;
    m_privateMode = privateMode;
    m_privateAmount.animateTo(privateMode ? 1 : 0, TimedCurve { privateFadeDuration, CubicBezier::easeInOut() });
    evaluate();
}

void GlassBackground::setWorkspaceTint(std::optional<std::string> tint)
{
    if (tint == m_tint)
        return;
    m_tint = std::move(tint);
    evaluate();
}

void GlassBackground::bindColorScheme(Gtk::Widget& widget)
{
    setColorScheme(widget, m_dark ? ColorScheme::dark : ColorScheme::light);
    m_darkChanged.connect([this, &widget] { setColorScheme(widget, m_dark ? ColorScheme::dark : ColorScheme::light); });
}

GlassColorPair GlassBackground::shownColors() const
{
    double t = m_colorProgress.value();
    return { m_from.start.blended(m_to.start, t), m_from.end.blended(m_to.end, t) };
}

void GlassBackground::evaluate()
{
    Date date = m_clock();
    GlassColorPair colors = glassColors(m_settings, m_tint, date);
    if (colors.start.hexString() != m_to.start.hexString()) {
        // A new start colour fades in from what is drawn now.
        m_from = shownColors();
        m_to = colors;
        m_colorProgress.setValue(0);
        m_colorProgress.animateTo(1, TimedCurve { colorFadeDuration, CubicBezier::easeInOut() });
    } else if (!(colors == m_to)) {
        m_to = colors;
        m_from = colors;
    }
    bool dark = m_privateMode || isDarkTheme(m_settings, m_tint, date);
    if (dark != m_dark) {
        m_dark = dark;
        m_darkChanged.emit();
    }
    queue_draw();
}

GlassBackground::Layers GlassBackground::layers(const SettingsStore& settings, bool privateMode)
{
    Layers layers;
    layers.grainOpacity = settings.glassGrain.get();
    if (privateMode) {
        layers.blur = true;
        layers.material = VisualEffectBlur::Material::hudWindow;
        layers.blurOpacity = 1;
        layers.sheenOpacity = 0.04;
        return layers;
    }
    double transparency = settings.transparency.get();
    double tint = settings.glassTint.get();
    layers.blur = settings.glassBlur.get();
    layers.material = materialFor(settings.glassStyle.get());
    layers.blurOpacity = layers.blur ? 1 - 0.85 * transparency : 0;
    layers.gradientOpacity = tint * (1 - 0.6 * transparency) + (layers.blur ? 0 : 0.06);
    layers.radialOpacity = tint * 1.3;
    layers.sheenOpacity = 0.09;
    return layers;
}

void GlassBackground::drawRegular(GtkSnapshot* snapshot, const graphene_rect_t& bounds)
{
    ++m_layerDrawings;
    Layers look = layers(m_settings, false);
    auto [start, end] = shownColors();
    // Without a compositor the window cannot be see-through: lay the
    // scheme's own base under the material, as a plain desktop behind a
    // blurred window would look, so the dark look stays dark.
    if (auto display = get_display(); display && !display->is_composited()) {
        GdkRGBA base = drawing::rgba(m_dark ? Color { 0.08, 0.08, 0.10, 1 } : Color { 0.94, 0.94, 0.96, 1 });
        gtk_snapshot_append_color(snapshot, &base, &bounds);
    }
    if (look.blur) {
        GdkRGBA material = drawing::rgba(VisualEffectBlur::materialColor(look.material, m_dark).withOpacity(look.blurOpacity));
        gtk_snapshot_append_color(snapshot, &material, &bounds);
    }
    gtk_snapshot_push_opacity(snapshot, std::clamp(look.gradientOpacity, 0.0, 1.0));
    drawing::linearGradient(snapshot, bounds, LinearGradient::evenlySpaced({ start, end }, UnitPoint::topLeading(), UnitPoint::bottomTrailing()));
    gtk_snapshot_pop(snapshot);
    drawing::radialGradient(snapshot, bounds, UnitPoint::topLeading(), 620, start.withOpacity(std::min(look.radialOpacity, 1.0)),
        start.withOpacity(0));
    drawing::linearGradient(snapshot, bounds,
        LinearGradient::evenlySpaced({ Color { 1, 1, 1, look.sheenOpacity }, Color { 1, 1, 1, 0 } }, UnitPoint::top(), UnitPoint::center()));
}

void GlassBackground::drawPrivate(GtkSnapshot* snapshot, const graphene_rect_t& bounds)
{
    ++m_layerDrawings;
    Layers look = layers(m_settings, true);
    GdkRGBA material = drawing::rgba(VisualEffectBlur::materialColor(look.material, true));
    gtk_snapshot_append_color(snapshot, &material, &bounds);
    GdkRGBA shade = drawing::rgba(Color { 0, 0, 0, 0.62 });
    gtk_snapshot_append_color(snapshot, &shade, &bounds);
    Color violet = Color::fromHex("#5B3FD9");
    drawing::radialGradient(snapshot, bounds, UnitPoint::topLeading(), 650, violet.withOpacity(0.22), violet.withOpacity(0));
    Color blue = Color::fromHex("#1D3B8F");
    drawing::radialGradient(snapshot, bounds, UnitPoint::bottomTrailing(), 700, blue.withOpacity(0.18), blue.withOpacity(0));
    drawing::linearGradient(snapshot, bounds,
        LinearGradient::evenlySpaced({ Color { 1, 1, 1, look.sheenOpacity }, Color { 1, 1, 1, 0 } }, UnitPoint::top(), UnitPoint::center()));
}

std::string GlassBackground::keptKey(bool privateLook) const
{
    // Everything the two drawings read, to the last bit of each number.
    auto [start, end] = shownColors();
    Layers look = layers(m_settings, privateLook);
    auto display = get_display();
    char key[512];
    std::snprintf(key, sizeof key, "%d %d %d %d %d %d | %a %a %a %a | %a %a %a %a | %d %d %a %a %a %a", get_width(), get_height(),
        get_scale_factor(), privateLook, m_dark, display && display->is_composited(), start.r, start.g, start.b, start.a, end.r, end.g,
        end.b, end.a, look.blur, static_cast<int>(look.material), look.blurOpacity, look.gradientOpacity, look.radialOpacity,
        look.sheenOpacity);
    return key;
}

void GlassBackground::appendKept(GtkSnapshot* snapshot, const graphene_rect_t& bounds, bool privateLook)
{
    std::string key = keptKey(privateLook);
    if (!m_kept || key != m_keptKey) {
        m_kept.reset();
        m_keptKey.clear();
        int scale = std::max(get_scale_factor(), 1);
        int width = get_width() * scale;
        int height = get_height() * scale;
        GtkSnapshot* layers = gtk_snapshot_new();
        if (privateLook)
            drawPrivate(layers, bounds);
        else
            drawRegular(layers, bounds);
        GskRenderNode* node = gtk_snapshot_free_to_node(layers);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cairo_t* cr = cairo_create(surface);
            cairo_scale(cr, scale, scale);
            if (node)
                gsk_render_node_draw(node, cr);
            cairo_destroy(cr);
            // The picture takes the drawn pixels as they are.
            m_kept = std::make_unique<KeptPicture>(surface);
            m_keptKey = key;
        } else {
            cairo_surface_destroy(surface);
        }
        if (node)
            gsk_render_node_unref(node);
        if (!m_kept) {
            // No memory for the picture: drawn as it is.
            m_drewKept = false;
            privateLook ? drawPrivate(snapshot, bounds) : drawRegular(snapshot, bounds);
            return;
        }
    }
    m_kept->append(snapshot, KeptPicture::Means::cairoNode, bounds);
}

void GlassBackground::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    double grain = m_settings.glassGrain.get();
    bool withGrain = NoiseOverlay::draws(grain);
    // The grain blends with the layers under it in the overlay mode.
    if (withGrain)
        gtk_snapshot_push_blend(snapshot, GSK_BLEND_MODE_OVERLAY);
    double privateAmount = m_privateAmount.value();
    bool settled = !m_colorProgress.isAnimating() && !m_privateAmount.isAnimating() && (privateAmount == 0 || privateAmount == 1);
    // While the window is being resized every frame has a new size: a
    // picture made for one frame would be thrown away at the next. The first
    // drawing is at the size the window opens with, which nearly always
    // stays: kept at once, the layers are not drawn a second time on the
    // window's next turn, which at start-up is one of its longest.
    bool firstDrawing = m_lastWidth == 0 && m_lastHeight == 0;
    bool sizeSteady = firstDrawing || (get_width() == m_lastWidth && get_height() == m_lastHeight);
    m_lastWidth = get_width();
    m_lastHeight = get_height();
    bool keepable = settled && m_keeping == Keeping::underCairo && get_width() > 0 && get_height() > 0
        && KeptPicture::meansFor(GTK_WIDGET(gobj())) == KeptPicture::Means::cairoNode;
    bool keep = keepable && sizeSteady;
    // GTK draws a widget again only when it asks to: without another frame,
    // the layers drawn at a new size (the window's first frames, the end of
    // a resize) would stay in the window's picture, and every frame of the
    // page over them (each step of a scroll) would compute their gradients
    // under the page again until the next evaluation, up to a minute later.
    if (keepable && !sizeSteady)
        scheduleSteadyRedraw();
    m_drewKept = keep;
    if (keep) {
        appendKept(snapshot, bounds, privateAmount == 1);
    } else if (privateAmount < 1) {
        gtk_snapshot_push_opacity(snapshot, 1 - privateAmount);
        drawRegular(snapshot, bounds);
        gtk_snapshot_pop(snapshot);
    }
    if (!keep && privateAmount > 0) {
        gtk_snapshot_push_opacity(snapshot, privateAmount);
        drawPrivate(snapshot, bounds);
        gtk_snapshot_pop(snapshot);
    }
    if (withGrain) {
        gtk_snapshot_pop(snapshot);
        NoiseOverlay::appendGrain(snapshot, bounds, grain);
        gtk_snapshot_pop(snapshot);
    }
}

}
