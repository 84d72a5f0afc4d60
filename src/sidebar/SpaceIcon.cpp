/*
 * Turns a piece of text into one child widget of a box: an illustration, an emoji label or a
 * symbol. The constructor and setIcon() both end in rebuild(), which empties the box, asks
 * kindFor() what the text is, appends the matching child and hands the stored dimming to
 * setDimming(). Because dimming is kept in the object and applied again after a rebuild, a dimmed
 * icon stays dimmed when its text changes.
 */
#include "sidebar/SpaceIcon.h"

#include "browser/SpaceIcon.h"
#include "design/Illustration.h"
#include "design/SymbolImage.h"
#include "design/SymbolTable.h"
#include "design/Typography.h"
#include "sidebar/SidebarWidgets.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace vantrel {

SpaceIcon::SpaceIcon(std::string icon, double size)
    : m_icon(std::move(icon))
    , m_size(size)
{
    add_css_class("vn-space-icon");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    rebuild();
}

void SpaceIcon::setIcon(std::string icon)
{
    if (icon == m_icon)
        return;
    m_icon = std::move(icon);
    rebuild();
}

// Stores both values first, so that rebuild() can apply them to the next child. An illustration
// takes saturation and opacity itself; for other children the whole box fades and the saturation
// waits unused until an illustration is shown.
void SpaceIcon::setDimming(double saturation, double opacity)
{
    m_saturation = saturation;
    m_opacity = opacity;
    if (auto* illustration = dynamic_cast<Illustration*>(get_first_child())) {
        illustration->setSaturation(saturation);
        illustration->setDrawingOpacity(opacity);
    } else {
        set_opacity(opacity);
    }
}

// The order of the tests decides. An illustration name whose picture is absent falls through the
// emoji and symbol table tests before it becomes standIn. Text that matches nothing is still given
// to the symbol drawing.
SpaceIcon::Kind SpaceIcon::kindFor(const std::string& icon, bool illustrationAvailable)
{
    if (normalizedSpaceIcon(icon) && illustrationAvailable)
        return Kind::illustration;
    if (isEmojiIcon(icon))
        return Kind::emoji;
    if (SymbolTable::contains(icon))
        return Kind::symbol;
    return normalizedSpaceIcon(icon) ? Kind::standIn : Kind::symbol;
}

std::string SpaceIcon::standInSymbol(const std::string& illustration)
{
    // The views point at string literals, which live as long as the program, so the static map
    // owns no text. A name not listed here gives "sparkle".
    static const std::unordered_map<std::string_view, std::string_view> symbols {
        { "ill-maison", "house.fill" }, { "ill-travail", "briefcase.fill" }, { "ill-ecole", "graduationcap.fill" },
        { "ill-livre", "book.fill" }, { "ill-code", "chevron.left.forwardslash.chevron.right" }, { "ill-art", "paintpalette.fill" },
        { "ill-musique", "music.note" }, { "ill-jeux", "gamecontroller.fill" }, { "ill-cinema", "film.fill" },
        { "ill-voyage", "globe" }, { "ill-courses", "cart.fill" }, { "ill-coeur", "heart.fill" }, { "ill-plante", "leaf.fill" },
        { "ill-soleil", "sun.max.fill" }, { "ill-lune", "moon.fill" }, { "ill-etoile", "star.fill" }, { "ill-fusee", "sparkles" },
        { "ill-idee", "sparkle" }, { "ill-sport", "figure.wave" }, { "ill-cuisine", "cup.and.saucer.fill" },
        { "ill-photo", "camera.aperture" }, { "ill-zen", "leaf" }, { "ill-vague", "globe.europe.africa.fill" },
        { "ill-montagne", "sun.horizon" }, { "ill-cafe", "cup.and.saucer.fill" }, { "ill-globe", "globe" },
        { "ill-lettre", "envelope" }, { "ill-calendrier", "calendar" }, { "ill-palmier", "sunset" },
    };
    auto found = symbols.find(illustration);
    return std::string(found != symbols.end() ? found->second : std::string_view("sparkle"));
}

void SpaceIcon::rebuild()
{
    while (auto* child = get_first_child())
        remove(*child);
    // An earlier emoji or symbol may have faded the box itself. An illustration fades only its own
    // drawing, so without this reset it would be faded twice.
    set_opacity(1);
    auto illustration = normalizedSpaceIcon(m_icon);
    bool available = illustration && Illustration::picturePath(*illustration).has_value();
    m_kind = kindFor(m_icon, available);
    int frame = static_cast<int>(std::lround(m_size * 1.45));
    switch (m_kind) {
    case Kind::illustration: {
        auto* picture = Gtk::make_managed<Illustration>(*illustration, m_size * 1.45);
        append(*picture);
        break;
    }
    case Kind::emoji: {
        auto* label = makeLabel(m_icon, "sans", m_size * 1.15);
        label->set_ellipsize(Pango::EllipsizeMode::NONE);
        label->set_xalign(0.5);
        // A fixed minimum width, 21 for a size of 16 (20.8 rounded), with the text centred in it.
        label->set_size_request(static_cast<int>(std::lround(m_size * 1.3)), -1);
        append(*label);
        break;
    }
    case Kind::symbol:
        append(*Gtk::make_managed<SymbolImage>(m_icon, m_size, FontWeight::semibold));
        break;
    case Kind::standIn: {
        // Dereferencing is valid here because kindFor() answers standIn only when
        // normalizedSpaceIcon() recognised the same text.
        auto* symbol = Gtk::make_managed<SymbolImage>(standInSymbol(*illustration), m_size, FontWeight::semibold);
        symbol->set_size_request(frame, frame);
        append(*symbol);
        break;
    }
    }
    setDimming(m_saturation, m_opacity);
}

}
