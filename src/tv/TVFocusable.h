// What the rows of the TV home ask of a tile: to be drawn focused or not.
// The home decides which tile has the focus; a tile only shows it.
#pragma once

namespace vantrel {

class TVFocusable {
public:
    virtual ~TVFocusable() = default;
    virtual void setFocused(bool focused) = 0;
    virtual bool isFocused() const = 0;
};

}
