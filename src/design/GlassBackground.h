// The browser window's background: the glass colours of the settings (or of
// the current workspace's tint) as a tinted translucent gradient over the
// window material, with a sheen and the grain; in private mode a dark violet
// look instead. It re-evaluates every 60 s while on screen (the day cycle
// moves by the minute) and whenever a glass setting changes; colour changes
// fade over 1.2 s, entering or leaving private mode over 0.6 s. It also says
// whether the chrome is drawn dark, for the window's colour-scheme class.
#pragma once

#include "design/AnimatedValue.h"
#include "design/GlassColors.h"
#include "design/VisualEffectBlur.h"
#include "platform/Date.h"

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class KeptPicture;
class SettingsStore;

class GlassBackground : public Gtk::Widget {
public:
    using Clock = std::function<Date()>;

    static constexpr unsigned refreshSeconds = 60;
    static constexpr double colorFadeDuration = 1.2;
    static constexpr double privateFadeDuration = 0.6;

    explicit GlassBackground(SettingsStore& settings, Clock clock = [] { return now(); });
    // Over the shared settings store and the real clock.
    GlassBackground();
    ~GlassBackground() override;

    // The browser state the background reads; the browser window keeps them
    // current. Until then the background shows the user's glass, not private.
    void setPrivateMode(bool privateMode);
    void setWorkspaceTint(std::optional<std::string> tint);

    // Whether the chrome over this background is drawn dark: always in
    // private mode, else isDarkTheme() of the settings, the tint and the time.
    bool isDark() const { return m_dark; }
    sigc::signal<void()>& darkChanged() { return m_darkChanged; }
    // Keeps the colour-scheme class of `widget` (usually the window holding
    // the background, which outlives it) in step with isDark(), from now on.
    void bindColorScheme(Gtk::Widget& widget);

    // The colours the evaluation chose, and those drawn now (mid-fade).
    const GlassColorPair& targetColors() const { return m_to; }
    GlassColorPair shownColors() const;

    // Reads the settings and the clock again.
    void evaluate();

    // What the layers are made of, as a pure function of the settings.
    struct Layers {
        bool blur = false;
        VisualEffectBlur::Material material = VisualEffectBlur::Material::fullScreenUI;
        double blurOpacity = 0;
        double gradientOpacity = 0;
        double radialOpacity = 0;
        double sheenOpacity = 0;
        double grainOpacity = 0;
    };
    static Layers layers(const SettingsStore& settings, bool privateMode);

    // Whether the layers, once settled (no fade running), are drawn once
    // into a kept picture: under GTK's cairo renderer (used without a
    // graphics card) the full-window gradients cost about 15 ms of every
    // frame that redraws most of the window, such as the one that opens a
    // side panel; the kept picture is copied in about 1 ms. The other
    // renderers draw the gradients on the graphics card and are left to it.
    enum class Keeping { underCairo, never };
    void setKeeping(Keeping keeping);
    // Whether the last frame drew the layers from the kept picture.
    bool drewKept() const { return m_drewKept; }
    // How many times the layers have been drawn, into the kept picture or
    // straight into a frame.
    int layerDrawings() const { return m_layerDrawings; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void startRefreshTimer();
    // Draws again on the next turn, so that a frame at an unchanged size
    // takes the kept picture.
    void scheduleSteadyRedraw();
    void drawRegular(GtkSnapshot* snapshot, const graphene_rect_t& bounds);
    void drawPrivate(GtkSnapshot* snapshot, const graphene_rect_t& bounds);
    // Draws the settled layers (regular or private) from the kept picture,
    // made anew when anything they are drawn from has changed.
    void appendKept(GtkSnapshot* snapshot, const graphene_rect_t& bounds, bool privateLook);
    std::string keptKey(bool privateLook) const;

    SettingsStore& m_settings;
    Clock m_clock;
    bool m_privateMode = false;
    std::optional<std::string> m_tint;
    bool m_dark = false;
    GlassColorPair m_from;
    GlassColorPair m_to;
    AnimatedValue m_colorProgress { *this, 1 };
    AnimatedValue m_privateAmount { *this, 0 };
    sigc::connection m_refreshTimer;
    sigc::connection m_steadyRedraw;
    Keeping m_keeping = Keeping::underCairo;
    std::unique_ptr<KeptPicture> m_kept;
    std::string m_keptKey;
    bool m_drewKept = false;
    int m_layerDrawings = 0;
    // The size of the last frame drawn.
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    sigc::signal<void()> m_darkChanged;
};

}
