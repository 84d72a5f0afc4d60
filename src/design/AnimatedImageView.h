// The person's own backdrop picture: any format the system reads, animated
// GIFs playing, drawn to fill the view at its aspect ratio (the overflow
// cropped) without ever asking for room of its own. Pictures are loaded
// through a process-wide cache keyed by path and modification time, so a
// redraw or a second window never reads the file again, and a file replaced
// under the same name is read afresh.
#pragma once

#include <gdkmm/pixbufanimation.h>
#include <gdkmm/pixbufanimationiter.h>
#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <string>

namespace vantrel {

// The picture at `path`, or null when the path is empty or the file is
// missing or unreadable.
Glib::RefPtr<Gdk::PixbufAnimation> loadBackdropPicture(const std::string& path);
void clearBackdropPictureCache();
size_t backdropPictureCacheCount();

class AnimatedImageView : public Gtk::Widget {
public:
    AnimatedImageView(std::string path, Glib::RefPtr<Gdk::PixbufAnimation> picture);
    ~AnimatedImageView() override;

    const std::string& path() const { return m_path; }
    bool isAnimated() const { return m_iterator != nullptr; }
    Glib::RefPtr<Gdk::Texture> currentFrame() const { return m_frame; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void scheduleNextFrame();

    std::string m_path;
    Glib::RefPtr<Gdk::PixbufAnimation> m_picture;
    Glib::RefPtr<Gdk::PixbufAnimationIter> m_iterator;
    Glib::RefPtr<Gdk::Texture> m_frame;
    sigc::connection m_frameTimer;
};

}
