/*
 * Gives a button a capsule face with a glow. apply() creates the face, installs it on the button
 * and then pads the face's child. On each draw PrimaryFace blends its glow by pressedAmount() and
 * fills the capsule with the current accent gradient, darkened for the white title.
 */
#include "design/VnPrimaryButtonStyle.h"

#include "design/Drawing.h"
#include "design/ReadableFill.h"
#include "design/VnPalette.h"
#include "storage/SettingsStore.h"

namespace vantrel {

namespace {

// The accent gradient under the white title: each stop darkened, hue kept,
// as far as the title needs to read on it.
LinearGradient fillBehindWhite()
{
    // The gradient is a copy of its own, so darkening its stops leaves the shared palette colours
    // alone.
    LinearGradient gradient = accentGradient();
    for (auto& stop : gradient.stops)
        stop.color = darkenedBehind(stop.color, Color { 1, 1, 1, 1 });
    return gradient;
}

class PrimaryFace final : public ButtonFace {
public:
    explicit PrimaryFace(bool small)
        : ButtonFace({ VnPrimaryButtonStyle::pressedScale, VnPrimaryButtonStyle::spring })
    {
        add_css_class("vn-primary-face");
        if (small)
            add_css_class("small");
        // -1 leaves the width to the content; the height is a minimum, so taller content can still
        // grow the face.
        set_size_request(-1, static_cast<int>(VnPrimaryButtonStyle::height(small)));
        // The fill follows the accent; the glow stays coral whatever it is.
        SettingsStore::shared().accent.changed().connect(sigc::mem_fun(*this, &PrimaryFace::queue_draw));
    }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override
    {
        double pressed = pressedAmount();
        // Blends linearly from rest to pressed: at 0.5 the radius is 8 + (2 − 8) × 0.5 = 5 and the
        // offset 4 + (1 − 4) × 0.5 = 2.5.
        double radius = VnPrimaryButtonStyle::shadowRadius(false)
            + (VnPrimaryButtonStyle::shadowRadius(true) - VnPrimaryButtonStyle::shadowRadius(false)) * pressed;
        double offset = VnPrimaryButtonStyle::shadowOffsetY(false)
            + (VnPrimaryButtonStyle::shadowOffsetY(true) - VnPrimaryButtonStyle::shadowOffsetY(false)) * pressed;
        auto bounds = drawing::rect(0, 0, width, height);
        // A spring can overshoot: a pressed amount of 1.4 would make the radius 8 − 6 × 1.4 =
        // −0.4, hence the floor at zero.
        drawing::shadow(snapshot, bounds, height / 2, VnPalette::coral().withOpacity(0.35), std::max(0.0, radius), 0, offset);
        drawing::fillRoundedGradient(snapshot, bounds, height / 2, fillBehindWhite());
    }
};

}

ButtonFace* VnPrimaryButtonStyle::apply(Gtk::Button& button, bool small)
{
    auto* face = Gtk::make_managed<PrimaryFace>(small);
    ButtonFace::install(button, face);
    // Read after install; a face without a child gets no padding.
    if (auto* content = face->child()) {
        content->set_margin_start(static_cast<int>(horizontalPadding(small)));
        content->set_margin_end(static_cast<int>(horizontalPadding(small)));
        content->set_valign(Gtk::Align::CENTER);
    }
    button.add_css_class("vn-primary-button");
    return face;
}

}
