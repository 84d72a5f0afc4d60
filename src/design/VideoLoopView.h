// The person's own backdrop video: played muted and looping through the
// toolkit's media backend (GStreamer), filling the view at its aspect ratio
// with the overflow cropped. Playback lives exactly as long as the view and
// runs only while the view is on screen; it never keeps the screen awake
// (the view asks for no idle inhibition).
#pragma once

#include <gtkmm/mediafile.h>
#include <gtkmm/widget.h>

#include <string>

namespace vantrel {

class VideoLoopView : public Gtk::Widget {
public:
    explicit VideoLoopView(std::string path);
    ~VideoLoopView() override;

    const std::string& path() const { return m_path; }
    Glib::RefPtr<Gtk::MediaFile> media() const { return m_media; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string m_path;
    Glib::RefPtr<Gtk::MediaFile> m_media;
    sigc::connection m_contents;
    sigc::connection m_size;
};

}
