// One channel of the TV pane's grid: the channel's tile at the cell's width
// with, over its top trailing corner, the eye (hide or show) and the pencil
// (edit). The two buttons show while the pointer is over the cell, and
// always for a hidden channel, which is drawn grey and faint. A click on
// the tile edits the channel too. The cell is a drag source carrying the
// channel's id as plain text, and a drop target for plain text.
#pragma once

#include "storage/Records.h"

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>

namespace vantrel {

class ChannelDrag;
class SymbolImage;

class ChannelCell : public Gtk::Overlay {
public:
    // Builds the tile of a channel at a width (a TVTile in the program).
    using TileMaker = std::function<Gtk::Widget*(const TVChannel& channel, double width)>;

    ChannelCell(const TVChannel& channel, double width, TileMaker tileMaker, std::shared_ptr<ChannelDrag> drag, std::function<void()> onEdit,
        std::function<void()> onToggle);

    const TVChannel& channel() const { return m_channel; }
    // Redraws for a changed record or width (the same channel id).
    void setChannel(const TVChannel& channel);
    void setWidth(double width);
    double width() const { return m_width; }

    bool isHovered() const { return m_hover; }
    // Whether the eye and pencil are shown.
    bool buttonsShown() const;
    // Whether the cell is faded as the channel being dragged.
    bool isFaded() const;
    // Redraws the hidden, hovered and faded look.
    void updateLook();

    Gtk::Button& eyeButton() { return *m_eye; }
    Gtk::Button& pencilButton() { return *m_pencil; }
    Gtk::Widget& tile() { return *m_tile; }
    SymbolImage& eyeSymbol() { return *m_eyeSymbol; }

    static constexpr double aspect = 9.0 / 16.0;
    static constexpr double draggedOpacity = 0.4;

private:
    void rebuildTile();
    void setHover(bool hover);

    TVChannel m_channel;
    double m_width;
    TileMaker m_tileMaker;
    std::shared_ptr<ChannelDrag> m_drag;
    std::function<void()> m_onEdit;
    std::function<void()> m_onToggle;
    bool m_hover = false;
    bool m_focusWithin = false;
    Gtk::Widget* m_tile = nullptr;
    Gtk::Box* m_buttons = nullptr;
    Gtk::Button* m_eye = nullptr;
    Gtk::Button* m_pencil = nullptr;
    SymbolImage* m_eyeSymbol = nullptr;
};

}
