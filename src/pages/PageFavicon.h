// A site's icon square in the internal pages: the favicon cache's icon of
// the host, else a rounded square in the warm gradient with the first
// character of a fallback text ("?" without one) in white.
#pragma once

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace vantrel {

class PageFavicon : public Gtk::Widget {
public:
    PageFavicon(std::optional<std::string> host, const std::string& fallbackText, double size);
    ~PageFavicon() override;

    // The upper-cased first character of `text`, else of `host`, else "?".
    static std::string fallbackLetter(const std::string& text, const std::optional<std::string>& host);
    const std::string& letter() const { return m_letter; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string m_letter;
    double m_size;
    Gtk::Image* m_image { nullptr };
};

}
