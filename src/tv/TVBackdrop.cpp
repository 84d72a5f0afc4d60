#include "tv/TVBackdrop.h"

#include "design/Drawing.h"
#include "design/MountainView.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "storage/SettingsStore.h"
#include "tv/ArtworkImage.h"

#include <gdkmm/pixbuf.h>

namespace vantrel {

namespace {

// A user's photo may be a camera's full picture: a larger declared side than
// an icon's is allowed, and what is kept is scaled to a backdrop's size.
ArtworkLimits photoLimits()
{
    auto limits = ArtworkLimits::backdrop();
    limits.largestDeclaredSide = 8192;
    return limits;
}

void verticalShade(GtkSnapshot* snapshot, double width, double height, double top, double bottom)
{
    auto gradient = LinearGradient::evenlySpaced({ Color { 0, 0, 0, top }, Color { 0, 0, 0, bottom } }, UnitPoint::top(), UnitPoint::bottom());
    drawing::linearGradient(snapshot, drawing::rect(0, 0, width, height), gradient);
}

}

TVBackdrop::TVBackdrop(SettingsStore& settings)
    : m_settings(settings)
{
    // A painted backdrop says nothing to a screen reader.
    property_accessible_role() = Gtk::Accessible::Role::GROUP;
    add_css_class("tv-backdrop");
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    m_connections += settings.tvBackground.changed().connect(sigc::mem_fun(*this, &TVBackdrop::rebuild));
    m_connections += settings.tvPhotoPath.changed().connect(sigc::mem_fun(*this, &TVBackdrop::rebuild));
    rebuild();
}

TVBackdrop::~TVBackdrop() = default;

void TVBackdrop::rebuild()
{
    ++m_rebuilds;
    std::optional<std::string> path;
    if (m_settings.tvBackground.get() == "photo")
        path = m_settings.tvPhotoPath.get();
    if (path && path->empty())
        path.reset();
    // Another picture: the old one goes at once. The same one is read anew
    // (the file may have changed on disk) and stays until the read is back.
    if (path != m_photoPath)
        m_photo = {};
    m_photoPath = path;
    ++m_photoRequest;
    m_loadingPhoto = false;
    if (path)
        loadPhoto(*path);
    applyLook();
}

void TVBackdrop::loadPhoto(const std::string& path)
{
    m_loadingPhoto = true;
    std::weak_ptr<bool> alive = m_alive;
    artworkQueue().submit([this, alive, path, request = m_photoRequest] {
        auto decoded = std::make_shared<std::optional<DecodedArtwork>>(loadArtworkFile(path, photoLimits()));
        MainQueue::post([this, alive, decoded, request] {
            if (!alive.lock() || request != m_photoRequest)
                return;
            m_loadingPhoto = false;
            m_photo = {};
            if (*decoded && (*decoded)->pixbuf)
                m_photo = Gdk::Texture::create_for_pixbuf(Glib::wrap((*decoded)->pixbuf.release()));
            applyLook();
        });
    });
}

void TVBackdrop::applyLook()
{
    const std::string value = m_settings.tvBackground.get();
    m_look = tvBackdropLook(value, static_cast<bool>(m_photo));
    if (m_look == TVBackdropLook::horizon) {
        // A new view for a new phase name; the same one keeps its picture
        // (and any cross-fade it is in).
        if (!m_mountain || m_mountain->mode() != value) {
            m_mountain = Gtk::make_managed<MountainView>(value);
            setChild(m_mountain);
        }
    } else if (m_mountain) {
        m_mountain = nullptr;
        setChild(nullptr);
    }
    queue_draw();
}

void TVBackdrop::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    if (width <= 0 || height <= 0)
        return;
    auto bounds = drawing::rect(0, 0, width, height);
    switch (m_look) {
    case TVBackdropLook::horizon:
        break;
    case TVBackdropLook::dark: {
        GdkRGBA fill = drawing::rgba(Color::fromHex("#0C0C0E"));
        gtk_snapshot_append_color(snapshot, &fill, &bounds);
        break;
    }
    case TVBackdropLook::photo: {
        auto area = coverRect(width, height, m_photo->get_width(), m_photo->get_height());
        gtk_snapshot_push_clip(snapshot, &bounds);
        gtk_snapshot_append_texture(snapshot, m_photo->gobj(), &area);
        gtk_snapshot_pop(snapshot);
        verticalShade(snapshot, width, height, 0.25, 0.65);
        break;
    }
    case TVBackdropLook::grey: {
        auto ramp = LinearGradient::evenlySpaced({ Color::fromHex("#4A4C52"), Color::fromHex("#2C2D31"), Color::fromHex("#1D1E21") },
            UnitPoint::top(), UnitPoint::bottom());
        drawing::linearGradient(snapshot, bounds, ramp);
        // A faint light from the upper left.
        drawing::radialGradient(snapshot, bounds, UnitPoint { 0.25, 0.05 }, 900, Color { 1, 1, 1, 0.08 }, Color { 1, 1, 1, 0 });
        break;
    }
    }
}

void TVBackdrop::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    if (m_look == TVBackdropLook::horizon && width > 0 && height > 0)
        verticalShade(snapshot, width, height, 0.15, 0.55);
}

}
