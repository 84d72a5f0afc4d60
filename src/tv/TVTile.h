// The tile of a channel or of one of the browser's favorites. A channel's
// tile is filled with its start colour, carries its logo (or name mark) in
// the middle and, when the user chose a backdrop picture for it, that
// picture; focused, it glows in its colour and the shine sweeps over it. A
// favorite's tile is grey with the site's icon above its title. Without
// either it is an empty grey tile.
#pragma once

#include "browser/Favorite.h"
#include "platform/Connections.h"
#include "storage/Records.h"
#include "tv/TVFocusShine.h"
#include "tv/TVLogo.h"
#include "tv/TVTileBase.h"

#include <gdkmm/texture.h>
#include <gtkmm/box.h>

#include <memory>
#include <optional>

namespace vantrel {

class FaviconView;

class TVTile : public TVTileBase {
public:
    static constexpr const char* emptyFill = "#3F4147";
    static constexpr double logoRatio = 0.34;
    static constexpr double faviconRatio = 0.2;

    TVTile(const TVTileContext& context, std::optional<TVChannel> channel, std::optional<Favorite> favorite, bool focused, double width);
    ~TVTile() override;

    const std::optional<TVChannel>& channel() const { return m_channel; }
    Color fillColor() const;
    std::optional<Shadow> glow() const override;
    // Whether the channel's backdrop picture is drawn.
    bool drawsBackdrop() const { return static_cast<bool>(m_backdrop); }

    TVFocusShine& shine() { return m_shine; }
    TVLogo* logo() { return m_logo.get(); }
    FaviconView* favicon() { return m_favicon; }

protected:
    void widthChanged() override;
    void focusChanged(bool focused) override;
    void snapshotContent(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double width, double height) override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void buildFavorite();
    void refreshBackdrop();
    void release();
    Gtk::Widget* mark() const;

    TVTileContext m_context;
    std::optional<TVChannel> m_channel;
    std::optional<Favorite> m_favorite;
    std::unique_ptr<TVLogo> m_logo;
    std::unique_ptr<Gtk::Box> m_favoriteMark;
    FaviconView* m_favicon { nullptr };
    TVFocusShine m_shine;
    Glib::RefPtr<Gdk::Texture> m_backdrop;
    Connections m_connections;
    sigc::connection m_destroyConnection;
};

}
