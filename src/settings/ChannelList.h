// What the TV pane's channel grid and editor sheets need of the channel
// store: the channels in wall order, a signal when they change, and the
// four operations the pane performs. The running program hands the grid
// TVStoreChannels (over the shared TVStore); tests can hand it their own.
#pragma once

#include "storage/Records.h"

#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace vantrel {

class TVStore;

class ChannelList {
public:
    virtual ~ChannelList() = default;

    // Every channel, hidden ones included, in wall order.
    virtual const std::vector<TVChannel>& channels() const = 0;
    virtual sigc::signal<void()>& changed() = 0;

    virtual void updateChannel(const TVChannel& channel) = 0;
    virtual void removeChannel(const TVChannel& channel) = 0;
    // Moves `from` to just before `to`.
    virtual void moveChannel(const std::string& from, const std::string& to) = 0;
    // Appends a new channel; false when it could not be added.
    virtual bool appendChannel(const TVChannel& channel) = 0;
};

class TVStoreChannels : public ChannelList {
public:
    explicit TVStoreChannels(TVStore& store);

    const std::vector<TVChannel>& channels() const override;
    sigc::signal<void()>& changed() override;
    void updateChannel(const TVChannel& channel) override;
    void removeChannel(const TVChannel& channel) override;
    void moveChannel(const std::string& from, const std::string& to) override;
    bool appendChannel(const TVChannel& channel) override;

    TVStore& store() { return m_store; }

private:
    TVStore& m_store;
};

// The reordering of a drag in the grid: which channel is being dragged, the
// live moves as the pointer enters other channels, and the end of the drag
// however it ends. The dragged channel's cell is faded while `dragging`
// holds its id.
class ChannelDrag {
public:
    explicit ChannelDrag(ChannelList& channels);

    const std::optional<std::string>& dragging() const { return m_dragging; }
    sigc::signal<void()>& changed() { return m_changed; }

    // A drag of this channel started in the grid.
    void begin(const std::string& id);
    // The pointer entered the cell of `target`: the dragged channel moves
    // before it. Nothing happens when no channel of the grid is being
    // dragged (text from elsewhere) or over the dragged channel's own cell.
    void enter(const std::string& target);
    // A drop on a channel cell, or the drag's end anywhere (outside the
    // window, on the add tile, cancelled): the order reached stays and the
    // fade goes.
    void finish();

private:
    void setDragging(std::optional<std::string> id);

    ChannelList& m_channels;
    std::optional<std::string> m_dragging;
    sigc::signal<void()> m_changed;
};

}
