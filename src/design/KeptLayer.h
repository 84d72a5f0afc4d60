// A still part of a view (text with soft shadows over a gradient) drawn once
// and kept while it does not change. GTK 4.8's cairo renderer draws every
// node again at each frame that covers it, and a blurred text shadow costs
// it a blur of the text's whole area: a frame of the whole window (the
// command bar's backdrop darkening it) paid for it each time. The layer
// draws its one child into a kept picture and paints that picture until the
// child draws anew; the other renderers keep their own caches and get the
// child's drawing as it is.
#pragma once

#include "design/KeptPicture.h"

#include <gtkmm/widget.h>

#include <memory>

namespace vantrel {

class KeptLayer : public Gtk::Widget {
public:
    // Takes `child` as its only child; the layer lays it out as a bin.
    explicit KeptLayer(Gtk::Widget& child);
    ~KeptLayer() override;

    // How many pictures of the child were made (for the tests and benchmarks).
    int picturesMade() const { return m_picturesMade; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void releaseChild();

    Gtk::Widget* m_child;
    sigc::connection m_destroyConnection;
    std::unique_ptr<KeptPicture> m_picture;
    // The child's own drawing the picture was made from: GTK hands back the
    // same node while the child has not drawn anew.
    GskRenderNode* m_source { nullptr };
    graphene_rect_t m_sourceBounds {};
    graphene_rect_t m_pictureBounds {};
    int m_pictureScale { 0 };
    int m_picturesMade { 0 };
};

}
