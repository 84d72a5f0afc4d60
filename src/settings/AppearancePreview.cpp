/*
 * Draws a small mock window from the live settings and fades its glass from one colour pair to the
 * next. The state of a fade is m_from, m_to and m_progress, which shownColors blends into the pair
 * that snapshot_vfunc paints. Changes of mode, preset or custom colours go through followGlass,
 * while tint and backdrop changes only ask for a redraw, since both are read at drawing time.
 */
#include "settings/AppearancePreview.h"

#include "design/Drawing.h"
#include "design/GlassColors.h"
#include "design/Gradient.h"
#include "storage/SettingsStore.h"

namespace vantrel {

// Members are initialised in the order the class declares them: m_clock has to come before m_from,
// whose initialiser calls it, and m_from before m_to. With both pairs equal and the progress at 1,
// nothing fades on the first drawing.
AppearancePreview::AppearancePreview(SettingsStore& settings, Clock clock)
    : m_settings(settings)
    , m_clock(std::move(clock))
    , m_from(glassColors(settings, std::nullopt, m_clock()))
    , m_to(m_from)
    , m_progress(*this, 1)
{
    add_css_class("vn-appearance-preview");
    set_hexpand(true);
    set_can_focus(false);
    m_progress.changed().connect([this] { queue_draw(); });
    auto redraw = [this] { queue_draw(); };
    for (auto* signal : { &settings.glassMode.changed(), &settings.glassPreset.changed(), &settings.customStart.changed(), &settings.customEnd.changed() })
        m_connections.push_back(signal->connect(sigc::mem_fun(*this, &AppearancePreview::followGlass)));
    for (auto* signal : { &settings.glassTint.changed(), &settings.backgroundKind.changed() })
        m_connections.push_back(signal->connect(redraw));
}

GlassColorPair AppearancePreview::shownColors() const
{
    // Clamped so that a progress outside 0 to 1 cannot push the blend past either pair.
    double progress = std::clamp(m_progress.value(), 0.0, 1.0);
    return { m_from.start.blended(m_to.start, progress), m_from.end.blended(m_to.end, progress) };
}

void AppearancePreview::followGlass()
{
    auto target = glassColors(m_settings, std::nullopt, m_clock());
    if (target.start.hexString() == m_to.start.hexString()) {
        // The same start colour: the end follows without a fade.
        m_to.end = target.end;
        queue_draw();
        return;
    }
    // Starting from the colours on screen, not from the old target, keeps a change made in
    // mid-fade from jumping. This must run before m_to and the progress are overwritten, as
    // shownColors reads both.
    m_from = shownColors();
    m_to = target;
    m_progress.setValue(0);
    m_progress.animateTo(1, TimedCurve { 0.5 });
    queue_draw();
}

AppearancePreview::~AppearancePreview()
{
    // The settings' signals hold handlers that use this widget, so they are cut before it goes
    // away.
    for (auto& connection : m_connections)
        connection.disconnect();
}

double AppearancePreview::pageOpacity() const
{
    return m_settings.backgroundKind.get() == BackgroundKind::white ? 1.0 : 0.35;
}

void AppearancePreview::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    if (orientation == Gtk::Orientation::VERTICAL)
        minimum = natural = height;
    else
        minimum = natural = 320;
    // In GTK, -1 means that the widget has no baseline to align on.
    minimumBaseline = naturalBaseline = -1;
}

void AppearancePreview::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double fullHeight = get_height();
    auto bounds = drawing::rect(0, 0, width, fullHeight);
    auto clip = drawing::roundedRect(bounds, 16);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);

    drawing::linearGradient(snapshot, bounds,
        LinearGradient::evenlySpaced({ Color::fromHex("#C7D2FE"), Color::fromHex("#FBCFE8"), Color::fromHex("#FDE68A") }, UnitPoint::topLeading(),
            UnitPoint::bottomTrailing()));

    // A margin of 26 on each side: at 320 × 210 the window is 268 × 158. The max keeps a very
    // small allocation from giving negative sizes.
    auto window = drawing::rect(26, 26, std::max(0.0, width - 52), std::max(0.0, fullHeight - 52));
    drawing::shadow(snapshot, window, 14, Color { 0, 0, 0, 0.2 }, 20, 0, 10);
    auto glass = shownColors();
    double tint = std::clamp(m_settings.glassTint.get() + 0.1, 0.0, 1.0);
    drawing::fillRounded(snapshot, window, 14, Color { 1, 1, 1, 0.55 });
    drawing::fillRoundedGradient(snapshot, window, 14,
        LinearGradient::evenlySpaced({ glass.start.withOpacity(tint), glass.end.withOpacity(tint) }, UnitPoint::topLeading(),
            UnitPoint::bottomTrailing()));

    // The sidebar sketch: three dots, the address field, five tabs.
    double x = window.origin.x + 10;
    double y = window.origin.y + 10;
    for (int dot = 0; dot < 3; ++dot)
        drawing::fillRounded(snapshot, drawing::rect(x + dot * 10, y, 6, 6), 3, Color { 1, 1, 1, 0.7 });
    y += 12;
    drawing::fillRounded(snapshot, drawing::rect(x, y, 90, 14), 5, Color { 1, 1, 1, 0.5 });
    y += 20;
    for (int row = 0; row < 5; ++row) {
        drawing::fillRounded(snapshot, drawing::rect(x, y, 90, 12), 5, Color { 1, 1, 1, row == 1 ? 0.85 : 0.3 });
        y += 18;
    }

    // The page beside it.
    double windowWidth = window.size.width;
    double windowHeight = window.size.height;
    // The page starts 116 in, past the 10 + 90 of the sidebar sketch, and keeps 8 free on the
    // other sides: a window 268 wide leaves it 144.
    auto page = drawing::rect(window.origin.x + 116, window.origin.y + 8, std::max(0.0, windowWidth - 116 - 8), std::max(0.0, windowHeight - 16));
    drawing::fillRounded(snapshot, page, 9, Color { 1, 1, 1, pageOpacity() });

    gtk_snapshot_pop(snapshot);
}

}
