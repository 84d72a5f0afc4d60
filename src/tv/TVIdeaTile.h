// The tile of an idea for the assistant: its symbol above its text, in
// white, on a faint glass gradient through which the screen shows.
#pragma once

#include "storage/Records.h"
#include "tv/TVItem.h"
#include "tv/TVTileBase.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vantrel {

class SymbolImage;

class TVIdeaTile : public TVTileBase {
public:
    TVIdeaTile(TVIdea idea, bool focused, double width);
    ~TVIdeaTile() override;

protected:
    void widthChanged() override;
    void snapshotContent(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double width, double height) override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void applyFonts();

    TVIdea m_idea;
    Gtk::Box m_content;
    SymbolImage* m_symbol { nullptr };
    Gtk::Label m_text;
    sigc::connection m_destroyConnection;
};

}
