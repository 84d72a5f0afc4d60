// The small floating capsule that tells about an update without getting in
// the way: what the updater is doing, the kind of update and its version.
// A click opens the detail in a popover; hovering reveals a close button
// that puts the update aside (never for a security fix). Shown by the
// update layer when the sidebar is hidden, and by the sidebar otherwise.
#pragma once

#include <optional>

#include "design/AnimatedValue.h"
#include "design/BackdropBlur.h"
#include "design/Spring.h"
#include "platform/Connections.h"

#include <gtkmm/widget.h>

namespace Gtk {
class Box;
class Button;
class Label;
class Popover;
class Spinner;
}

namespace vantrel {

class SymbolImage;
class Updater;
class UpdateDetail;

class UpdateBadge : public Gtk::Widget {
public:
    static constexpr int height = 42;
    static constexpr int maximumWidth = 228;
    static constexpr double cornerRadius = 13;
    static constexpr Spring hoverSpring { 0.3, 0.75 };

    explicit UpdateBadge(Updater& updater);
    ~UpdateBadge() override;

    std::string title() const;
    std::string subtitle() const;
    std::string tag() const;
    // The kind's symbol, or a spinner while downloading or verifying.
    bool showsSpinner() const;
    const std::string& symbolName() const;
    // Null for a security fix, which cannot be put aside, and for a failure,
    // which stays until it is resolved.
    Gtk::Button* closeButton() const { return m_close; }
    Gtk::Button& button() const { return *m_button; }
    bool hover() const { return m_hover; }
    double hoverAmount() const { return m_hoverAmount.value(); }

    bool isOpen() const;
    void setOpen(bool open);
    Gtk::Popover& popover() const { return *m_popover; }
    // The detail while the popover is open.
    UpdateDetail* detail() const { return m_detail; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void refresh();
    void updateTag();
    void setHover(bool hover);
    void release();

    Updater& m_updater;
    Gtk::Button* m_button { nullptr };
    Gtk::Widget* m_icon { nullptr };
    SymbolImage* m_symbol { nullptr };
    Gtk::Spinner* m_spinner { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_tag { nullptr };
    Gtk::Label* m_subtitle { nullptr };
    Gtk::Box* m_row { nullptr };
    Gtk::Button* m_close { nullptr };
    Gtk::Popover* m_popover { nullptr };
    UpdateDetail* m_detail { nullptr };
    std::string m_tagText;
    // The scheme the tag's colour was chosen for: the badge learns its
    // window's scheme once it is drawn there.
    std::optional<bool> m_tagDark;
    sigc::connection m_tagUpdate;
    bool m_hover { false };
    AnimatedValue m_hoverAmount { *this, 0 };
    BackdropBlur m_backdrop { *this };
    Connections m_connections;
    sigc::connection m_destroyConnection;
    sigc::connection m_dropDetail;
};

}
