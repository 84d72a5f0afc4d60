// A container for one child that draws a decoration behind and in front of
// it (cards, surfaces, button faces) and can scale and fade its whole drawing
// about its centre. Layout is the child's: the decoration takes the child's
// size, as a background does.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace vantrel {

class DecoratedBin : public Gtk::Widget {
public:
    DecoratedBin();
    ~DecoratedBin() override;

    // Takes `child` as the content, replacing (and releasing) the previous
    // one. Null leaves the bin empty.
    void setChild(Gtk::Widget* child);
    Gtk::Widget* child() const { return m_child; }

    // Drawing-only transform of decoration and child together: layout and
    // hit testing keep the unscaled frame.
    void setContentScale(double scale);
    double contentScale() const { return m_scale; }
    void setContentOpacity(double opacity);

protected:
    virtual void drawBehind(GtkSnapshot*, double /*width*/, double /*height*/) { }
    virtual void drawInFront(GtkSnapshot*, double /*width*/, double /*height*/) { }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Widget* m_child = nullptr;
    sigc::connection m_destroyConnection;
    double m_scale = 1;
    double m_opacity = 1;
};

}
