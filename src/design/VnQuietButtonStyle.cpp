/*
 * Gives a button a flat capsule whose press shows at once: the face takes the Immediate curve, and
 * the fill switches between two opacities on isPressed() with no blend. apply() installs the face
 * first, then pads its child if there is one.
 */
#include "design/VnQuietButtonStyle.h"

#include "design/Drawing.h"

namespace vantrel {

namespace {

class QuietFace final : public ButtonFace {
public:
    QuietFace()
        : ButtonFace({ VnQuietButtonStyle::pressedScale, Immediate {} })
    {
        add_css_class("vn-quiet-face");
        set_size_request(-1, static_cast<int>(VnQuietButtonStyle::height));
    }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override
    {
        Color primary = drawing::foreground(GTK_WIDGET(gobj()));
        primary.a = 1;
        // A radius of half the height rounds the ends fully: 14 at the minimum height of 28.
        drawing::fillRounded(snapshot, drawing::rect(0, 0, width, height), height / 2,
            primary.withOpacity(VnQuietButtonStyle::fillOpacity(isPressed())));
    }
};

}

ButtonFace* VnQuietButtonStyle::apply(Gtk::Button& button)
{
    auto* face = Gtk::make_managed<QuietFace>();
    ButtonFace::install(button, face);
    if (auto* content = face->child()) {
        content->set_margin_start(static_cast<int>(horizontalPadding));
        content->set_margin_end(static_cast<int>(horizontalPadding));
        content->set_valign(Gtk::Align::CENTER);
    }
    button.add_css_class("vn-quiet-button");
    return face;
}

}
