// The tile of one home item: a channel's or a favorite's tile, a recent's
// or an idea's, chosen by the item's kind.
#pragma once

#include "tv/TVFocusable.h"
#include "tv/TVItem.h"
#include "tv/TVTileBase.h"

#include <gtkmm/widget.h>

#include <memory>

namespace vantrel {

class TVItemTile : public Gtk::Widget, public TVFocusable {
public:
    TVItemTile(const TVTileContext& context, const TVItem& item, bool focused, double width);
    ~TVItemTile() override;

    void setFocused(bool focused) override;
    bool isFocused() const override;
    void setWidth(double width);

    // The tile drawn (TVTile, TVRecentTile or TVIdeaTile).
    TVTileBase& tile() { return *m_tile; }

private:
    std::unique_ptr<TVTileBase> m_tile;
    sigc::connection m_destroyConnection;
};

}
