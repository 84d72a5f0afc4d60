// The tile of a recently watched page: the colour of the channel it was
// watched on, the page's thumbnail when its file is there, a shade rising
// from the bottom under the channel's name and the page's title, and a play
// mark in the middle. The channel is looked up among all channels, enabled
// or not; a page whose channel is gone is grey with no channel line.
#pragma once

#include "platform/Connections.h"
#include "storage/Records.h"
#include "tv/TVTileBase.h"

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vantrel {

class SymbolImage;

class TVRecentTile : public TVTileBase {
public:
    TVRecentTile(const TVTileContext& context, TVRecent recent, bool focused, double width);
    ~TVRecentTile() override;

    Color fillColor() const;
    std::string channelLine() const;
    bool showsThumbnail() const { return static_cast<bool>(m_thumbnail); }

protected:
    void widthChanged() override;
    void snapshotContent(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double width, double height) override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void refreshChannel();
    void applyFonts();
    void release();

    TVTileContext m_context;
    TVRecent m_recent;
    std::optional<TVChannel> m_channel;
    Glib::RefPtr<Gdk::Texture> m_thumbnail;
    Gtk::Box m_caption;
    Gtk::Label m_channelName;
    Gtk::Label m_title;
    SymbolImage* m_play { nullptr };
    Connections m_connections;
    sigc::connection m_destroyConnection;
};

}
