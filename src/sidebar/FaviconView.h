// The square site icon of every list of sites: the caller's image, else the
// favicon cache's icon for the host, else a letter tile (first character of
// the title, else of the host, else "?") on the warm orange-to-pink
// gradient. Keeps no state beyond what its caller gives it.
#pragma once

#include "browser/FaviconLookup.h"

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace vantrel {

class FaviconView : public Gtk::Widget {
public:
    FaviconView(std::optional<std::string> host, std::string fallbackText, double size, FaviconImage image = {});

    // Changes what the view shows and redraws it.
    void setSource(std::optional<std::string> host, std::string fallbackText, FaviconImage image = {});

    // The letter of the tile: the first grapheme of the title, else of the
    // host, else "?", in upper case.
    static std::string fallbackLetter(const std::string& title, const std::optional<std::string>& host = std::nullopt);
    // Side of the letter's font and the face it is set in.
    static double letterSize(double size) { return size * 0.62; }
    static std::string letterFace(double size);
    // The drawable picture of an icon (a texture, or image bytes decoded);
    // none when it cannot be decoded.
    static Glib::RefPtr<Gdk::Texture> textureOf(const FaviconImage& image);

    const std::string& letter() const { return m_letter; }
    bool showsIcon() const { return static_cast<bool>(m_texture); }
    double size() const { return m_size; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double m_size;
    std::string m_letter;
    Glib::RefPtr<Gdk::Texture> m_texture;
};

}
