/*
 * Connects the TV pane to the TV store and carries out the reordering of a drag. TVStoreChannels
 * forwards to the store and keeps no copy, so the list and the signal it returns are the store's
 * own. ChannelDrag holds the dragged id from begin to finish and turns entering another cell into
 * a move in the list.
 */
#include "settings/ChannelList.h"

#include "tv/TVStore.h"

namespace vantrel {

TVStoreChannels::TVStoreChannels(TVStore& store)
    : m_store(store)
{
}

const std::vector<TVChannel>& TVStoreChannels::channels() const
{
    return m_store.channels.get();
}

sigc::signal<void()>& TVStoreChannels::changed()
{
    return m_store.channels.changed();
}

void TVStoreChannels::updateChannel(const TVChannel& channel)
{
    m_store.updateChannel(channel);
}

void TVStoreChannels::removeChannel(const TVChannel& channel)
{
    m_store.removeChannel(channel);
}

void TVStoreChannels::moveChannel(const std::string& from, const std::string& to)
{
    m_store.moveChannel(from, to);
}

bool TVStoreChannels::appendChannel(const TVChannel& channel)
{
    return m_store.addChannel(channel);
}

ChannelDrag::ChannelDrag(ChannelList& channels)
    : m_channels(channels)
{
}

void ChannelDrag::begin(const std::string& id)
{
    setDragging(id);
}

void ChannelDrag::enter(const std::string& target)
{
    if (!m_dragging || *m_dragging == target)
        return;
    // Copied: the move's observers may end the drag.
    std::string from = *m_dragging;
    m_channels.moveChannel(from, target);
}

void ChannelDrag::finish()
{
    setDragging(std::nullopt);
}

void ChannelDrag::setDragging(std::optional<std::string> id)
{
    // A second finish for the same drag emits nothing, so both a drop and the drag's end may call
    // it.
    if (id == m_dragging)
        return;
    // Stored before the signal, so observers that read dragging() see the new state.
    m_dragging = std::move(id);
    m_changed.emit();
}

}
