#include "settings/TVPaneArt.h"

#include "design/HorizonWallpaper.h"
#include "design/Typography.h"
#include "storage/SettingsStore.h"

#include <gdkmm/texture.h>
#include <giomm/file.h>
#include <gtkmm/label.h>
#include <pangomm/attrlist.h>
#include <gtkmm/snapshot.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// A simple backdrop: the horizon picture of the phase, a near-black fill,
// the chosen photo or a soft grey gradient, scaled to cover the area.
class BackdropPreview : public Gtk::Widget {
public:
    explicit BackdropPreview(SettingsStore& settings)
        : m_settings(settings)
    {
        add_css_class("vn-tv-backdrop");
        set_overflow(Gtk::Overflow::HIDDEN);
        auto refresh = [this] { reload(); };
        settings.tvBackground.changed().connect(sigc::track_obj(refresh, *this));
        settings.tvPhotoPath.changed().connect(sigc::track_obj(refresh, *this));
        reload();
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        double width = get_width();
        double height = get_height();
        if (width <= 0 || height <= 0)
            return;
        if (m_texture) {
            double scale = std::max(width / m_texture->get_width(), height / m_texture->get_height());
            double drawnWidth = m_texture->get_width() * scale;
            double drawnHeight = m_texture->get_height() * scale;
            graphene_rect_t rect;
            graphene_rect_init(&rect, static_cast<float>((width - drawnWidth) / 2), static_cast<float>((height - drawnHeight) / 2),
                static_cast<float>(drawnWidth), static_cast<float>(drawnHeight));
            gtk_snapshot_append_texture(snapshot->gobj(), m_texture->gobj(), &rect);
            return;
        }
        graphene_rect_t bounds;
        graphene_rect_init(&bounds, 0, 0, static_cast<float>(width), static_cast<float>(height));
        if (m_settings.tvBackground.get() == "sombre") {
            GdkRGBA black { 0.04f, 0.04f, 0.05f, 1 };
            gtk_snapshot_append_color(snapshot->gobj(), &black, &bounds);
            return;
        }
        GskColorStop stops[2] = { { 0, { 0.55f, 0.56f, 0.6f, 1 } }, { 1, { 0.22f, 0.23f, 0.26f, 1 } } };
        graphene_point_t top;
        graphene_point_init(&top, 0, 0);
        graphene_point_t bottom;
        graphene_point_init(&bottom, 0, static_cast<float>(height));
        gtk_snapshot_append_linear_gradient(snapshot->gobj(), &bounds, &top, &bottom, stops, 2);
    }

private:
    void reload()
    {
        const std::string& mode = m_settings.tvBackground.get();
        m_texture.reset();
        if (mode == "auto" || mode == "jour" || mode == "coucher" || mode == "brume" || mode == "nuit") {
            m_texture = horizonWallpaperImage(mode, true);
        } else if (mode == "photo") {
            if (auto path = m_settings.tvPhotoPath.get()) {
                try {
                    m_texture = Gdk::Texture::create_from_file(Gio::File::create_for_path(*path));
                } catch (const Glib::Error&) {
                    // A photo that is gone or unreadable: the grey fallback.
                }
            }
        }
        queue_draw();
    }

    SettingsStore& m_settings;
    Glib::RefPtr<Gdk::Texture> m_texture;
};

}

Gtk::Widget* makeTVBackdropPreview(SettingsStore& settings)
{
    return Gtk::make_managed<BackdropPreview>(settings);
}

Gtk::Widget* makeTVWordmark(double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>("vantrel");
    label->add_css_class("vn-tv-wordmark");
    auto attributes = Pango::AttrList();
    auto font = Pango::FontDescription(displayFontName(FontWeight::medium));
    font.set_size(static_cast<int>(size * PANGO_SCALE));
    auto attribute = Pango::Attribute::create_attr_font_desc(font);
    attributes.insert(attribute);
    label->set_attributes(attributes);
    return label;
}

}
