/*
 * Builds, lays out and paints one tile whose caption box and play mark are parented straight to
 * it, so it measures, places and draws both by hand. The thumbnail is resolved once in the
 * constructor, while the channel is looked up again whenever the store's channel list changes,
 * which renews the name line and the fill. Type and mark sizes derive from the base class's width
 * and are reapplied when that changes. Both GTK disposal and the C++ destructor lead to release(),
 * which therefore has to bear a second run.
 */
#include "tv/TVRecentTile.h"

#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "tv/TVArtworkTextures.h"
#include "tv/TVFont.h"
#include "tv/TVStore.h"
#include "tv/TVTile.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

TVRecentTile::TVRecentTile(const TVTileContext& context, TVRecent recent, bool focused, double width)
    : TVTileBase(focused, width, true)
    , m_context(context)
    , m_recent(std::move(recent))
    , m_caption(Gtk::Orientation::VERTICAL, 3)
{
    m_channelName.set_xalign(0);
    m_channelName.set_opacity(0.75);
    m_channelName.set_ellipsize(Pango::EllipsizeMode::END);
    m_channelName.set_single_line_mode(true);
    // A one-character maximum keeps a long name from asking for its full natural width; the tile
    // decides the width and the rest is ellipsized.
    m_channelName.set_max_width_chars(1);
    m_title.set_text(L(m_recent.title));
    m_title.set_xalign(0);
    m_title.set_wrap(true);
    m_title.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_title.set_lines(2);
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_title.set_max_width_chars(1);
    m_caption.append(m_channelName);
    m_caption.append(m_title);
    m_caption.set_can_target(false);
    m_caption.set_parent(*this);
    m_play = Gtk::make_managed<SymbolImage>("play.circle.fill", 0.14 * width);
    m_play->setColorOpacity(0.9);
    m_play->set_parent(*this);

    // A thumbnail is a file name in the profile's "Media" folder, never a
    // path of its own.
    if (m_recent.thumb && !m_recent.thumb->empty() && m_recent.thumb->find('/') == std::string::npos && *m_recent.thumb != ".."
        && *m_recent.thumb != ".")
        m_thumbnail = tvThumbnail(joinPath(m_context.mediaFolder, *m_recent.thumb));
    m_connections += m_context.tv.channels.changed().connect(sigc::mem_fun(*this, &TVRecentTile::refreshChannel));
    refreshChannel();
    applyFonts();
    // Children are let go when the GTK object is disposed (a managed tile
    // loses it before its C++ destructor runs).
    m_destroyConnection = signal_destroy().connect(sigc::mem_fun(*this, &TVRecentTile::release));
}

TVRecentTile::~TVRecentTile()
{
    // Cut first, so that the destroy signal cannot call release() while the C++ object is coming
    // apart.
    m_destroyConnection.disconnect();
    if (gobj())
        release();
}

void TVRecentTile::release()
{
    m_connections.clear();
    // The parent checks and the cleared m_play let a second run pass without unparenting anything
    // twice.
    if (m_caption.get_parent() == this)
        m_caption.unparent();
    if (m_play && m_play->get_parent() == this)
        m_play->unparent();
    m_play = nullptr;
}

void TVRecentTile::refreshChannel()
{
    // Reset first, so a channel that has left the list leaves no old name or colour behind.
    m_channel.reset();
    if (m_recent.channelID) {
        const auto& channels = m_context.tv.channels.get();
        auto found = std::find_if(channels.begin(), channels.end(), [&](const TVChannel& channel) { return channel.id == *m_recent.channelID; });
        if (found != channels.end())
            m_channel = *found;
    }
    m_channelName.set_text(channelLine());
    queue_draw();
}

std::string TVRecentTile::channelLine() const
{
    return m_channel ? m_channel->name : std::string();
}

Color TVRecentTile::fillColor() const
{
    return Color::fromHex(m_channel ? m_channel->start : TVTile::emptyFill);
}

// Sizes follow the tile's width down to a floor: at 400 the name is 18 and the title 24, while at
// 200 the computed 9 and 12 give way to 11 and 13.
void TVRecentTile::applyFonts()
{
    double w = width();
    double nameSize = std::max(0.045 * w, 11.0);
    double titleSize = std::max(0.06 * w, 13.0);
    applyFont(m_channelName, tvFont(nameSize, FontWeight::bold), nameSize);
    applyFont(m_title, tvFont(titleSize, FontWeight::semibold), titleSize);
    m_play->setPointSize(0.14 * w);
}

void TVRecentTile::widthChanged()
{
    applyFonts();
}

void TVRecentTile::size_allocate_vfunc(int width, int height, int baseline)
{
    // The padding uses the tile's own width(), not the allocated width that the parameter of the
    // same name holds.
    int padding = static_cast<int>(std::lround(0.06 * this->width()));
    int captionWidth = std::max(0, width - 2 * padding);
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    m_caption.measure(Gtk::Orientation::VERTICAL, captionWidth, minimum, natural, ignored, ignored);
    int captionHeight = std::min(natural, std::max(0, height - 2 * padding));
    // The caption is anchored to the bottom and grows upwards: in a height of 225 with padding 24,
    // a caption 80 high starts at 121.
    m_caption.size_allocate(Gtk::Allocation(padding, height - padding - captionHeight, captionWidth, captionHeight), baseline);

    m_play->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    int side = natural;
    m_play->size_allocate(Gtk::Allocation((width - side) / 2, (height - side) / 2, side, side), -1);
}

void TVRecentTile::snapshotContent(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef, double width, double height)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto bounds = drawing::rect(0, 0, width, height);
    GdkRGBA fill = drawing::rgba(fillColor());
    gtk_snapshot_append_color(snapshot, &fill, &bounds);
    if (m_thumbnail) {
        // The larger ratio makes the picture cover the tile without distortion. An 800 by 600
        // texture on a 400 by 225 tile gives 0.5 and 0.375; at 0.5 it is drawn 400 by 300,
        // centred, reaching 37.5 past the top and the bottom.
        double scale = std::max(width / m_thumbnail->get_width(), height / m_thumbnail->get_height());
        double drawnWidth = m_thumbnail->get_width() * scale;
        double drawnHeight = m_thumbnail->get_height() * scale;
        auto picture = drawing::rect((width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight);
        gtk_snapshot_append_texture(snapshot, m_thumbnail->gobj(), &picture);
    }
    // A shade from the middle down, under the caption.
    drawing::linearGradient(snapshot, drawing::rect(0, height / 2, width, height / 2),
        LinearGradient { { { Color { 0, 0, 0, 0 }, 0 }, { Color { 0, 0, 0, 0.7 }, 1 } }, UnitPoint::top(), UnitPoint::bottom() });
    snapshot_child(m_caption, snapshotRef);
    snapshot_child(*m_play, snapshotRef);
}

}
