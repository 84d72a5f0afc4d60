// A tile of the TV home as a control: a flat button around the item's tile
// (so it takes the keyboard focus, answers Return and clicks, and carries
// the item's name for assistive technologies), drawn by the tile alone.
#pragma once

#include "tv/TVFocusable.h"
#include "tv/TVItemTile.h"

#include <gtkmm/button.h>

namespace vantrel {

class TVTileButton : public Gtk::Button, public TVFocusable {
public:
    TVTileButton(const TVTileContext& context, const TVItem& item, bool focused, double width);

    void setFocused(bool focused) override;
    bool isFocused() const override { return m_tile->isFocused(); }
    void setWidth(double width) { m_tile->setWidth(width); }

    TVItemTile& itemTile() { return *m_tile; }

private:
    TVItemTile* m_tile { nullptr };
};

}
