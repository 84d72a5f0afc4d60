// The horizon picture of the part of the day behind a page: it looks at the
// clock every 300 seconds and, when the phase has changed, cross-fades to the
// new picture over 1.5 s. The picture fills the view at its aspect ratio,
// centred and cropped. Purely visual: it never takes clicks.
//
// Under the cairo renderer (no graphics card) the picture is scaled to the
// view's size once and kept, shared by the views of that size: drawn from the
// texture, every frame that touches it would convert the whole 16-bit
// picture and scale it again, even for a caret that blinks over it. The
// picture's pixels are converted on a worker as soon as a view holds it, so
// that the first frame only scales them.
#pragma once

#include "design/AnimatedValue.h"
#include "platform/Date.h"

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <memory>

#include <string>

namespace vantrel {

class KeptPicture;

// The rectangle that covers a width × height area with a picture of the
// given size at its aspect ratio, centred (the overflow is cropped).
graphene_rect_t coverRect(double width, double height, double pictureWidth, double pictureHeight);

class MountainView : public Gtk::Widget {
public:
    static constexpr unsigned tickSeconds = 300;
    static constexpr double crossfadeSeconds = 1.5;

    // `mode` is "auto" (follows the hour) or a phase name.
    explicit MountainView(std::string mode, Clock clock = now);
    ~MountainView() override;

    const std::string& mode() const { return m_mode; }
    // The phase shown now, and its picture (none when it cannot be loaded).
    const std::string& phase() const { return m_phase; }
    Glib::RefPtr<Gdk::Texture> picture() const { return m_picture; }
    bool isCrossfading() const { return m_fade.isAnimating(); }
    // Whether the last frame drew the kept picture scaled to the view.
    bool drewKept() const { return m_drewKept; }
    // Never keeps a picture: the texture is drawn every frame (to compare).
    enum class Keeping { underCairo, never };
    void setKeeping(Keeping keeping)
    {
        m_keeping = keeping;
        queue_draw();
    }

    // Looks at the clock now, as the 300-second timer does.
    void tick();

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string m_mode;
    Clock m_clock;
    std::string m_phase;
    Glib::RefPtr<Gdk::Texture> m_picture;
    Glib::RefPtr<Gdk::Texture> m_previous;
    AnimatedValue m_fade;
    sigc::connection m_timer;
    Keeping m_keeping { Keeping::underCairo };
    bool m_drewKept { false };
    // The kept picture this view draws, made from `m_keptSource`; shared
    // with the other views of its size.
    std::shared_ptr<KeptPicture> m_keptPicture;
    Glib::RefPtr<Gdk::Texture> m_keptSource;
};

}
