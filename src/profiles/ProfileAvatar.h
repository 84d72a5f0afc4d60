// The round badge of a profile: its colour as a soft diagonal gradient,
// its initial or its symbol in white, and a faint white ring inside the
// edge. The profile menu (20 points), the profiles card (28), the profile
// sheet's preview (74) and the TV mode draw it.
#pragma once

#include "storage/ZelthProfile.h"

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <string>

namespace vantrel {

class SymbolImage;

class ProfileAvatar : public Gtk::Widget {
public:
    ProfileAvatar(ZelthProfile profile, double size);
    ~ProfileAvatar() override;

    const ZelthProfile& profile() const { return m_profile; }
    double size() const { return m_size; }
    void setProfile(ZelthProfile profile);

    // The letter drawn (empty for a symbol avatar or a blank name).
    std::string letter() const;
    // The symbol drawn; null for a letter avatar.
    SymbolImage* symbol() const { return m_symbol; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void rebuild();
    void releaseSymbol();

    ZelthProfile m_profile;
    double m_size;
    SymbolImage* m_symbol { nullptr };
    sigc::connection m_destroyConnection;
};

}
