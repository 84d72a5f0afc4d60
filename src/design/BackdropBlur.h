// The glass of a card that floats over the window's content: what lies
// behind the card inside the window, drawn through a strong blur and clipped
// to the card, so that a page's text cannot be read through the card's own
// text. GTK cannot see behind the window; inside it the content is at hand.
//
// The content behind a card is found by walking up from the card to the
// first holder marked with markBackdrop(): the browser window marks its main
// layout, a pane marks the page under its find bar and peek card. A card
// inside the marked content itself, or without a marked holder, gets no blur
// and its caller draws a denser tint instead.
//
// The blurred picture is made at a quarter of the size, once, and kept until
// the content behind changes or the card moves: a card redrawn for its own
// sake (a keystroke, a hovered row) only draws the kept picture.
#pragma once

#include "design/Color.h"

#include <gdkmm/texture.h>
#include <gtk/gtk.h>
#include <gtkmm/widgetpaintable.h>

namespace vantrel {

class BackdropBlur {
public:
    // The blur's radius in points: wide enough to melt 20-point text.
    static constexpr double radius = 30;
    // The size of the blurred picture against the card's.
    static constexpr double pictureScale = 0.25;

    explicit BackdropBlur(Gtk::Widget& owner);
    ~BackdropBlur();
    BackdropBlur(const BackdropBlur&) = delete;
    BackdropBlur& operator=(const BackdropBlur&) = delete;

    // Draws the blurred content behind `bounds` (in the owner's coordinates)
    // clipped to a rounded rectangle, over an opaque ground of `base`'s
    // colour; false when there is nothing to blur (nothing is drawn then).
    bool draw(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double cornerRadius, const Color& base);

    // The content behind the cards inside `holder`: `content`, or the main
    // child of `holder` when it is an overlay and `content` is null.
    static void markBackdrop(Gtk::Widget& holder, Gtk::Widget* content);
    static void unmarkBackdrop(Gtk::Widget& holder);
    // The content a card at `widget` would blur now; none without one.
    static Gtk::Widget* backdropFor(Gtk::Widget& widget);

    // How many blurred pictures were made (for the tests and benchmarks).
    int picturesMade() const { return m_picturesMade; }

private:
    void follow(Gtk::Widget* source);
    bool makePicture(Gtk::Widget& source, const graphene_rect_t& area);

    Gtk::Widget& m_owner;
    Glib::RefPtr<Gtk::WidgetPaintable> m_paintable;
    sigc::connection m_invalidated;
    // The kept picture and the area of the content it shows.
    Glib::RefPtr<Gdk::Texture> m_picture;
    graphene_rect_t m_pictureArea {};
    bool m_stale { true };
    int m_picturesMade { 0 };
};

}
