// A site's icon square: the cached favicon of the host when the cache has
// one, else a rounded square in the warm gradient with the first character
// of a fallback text, in white and upper case.
#pragma once

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace vantrel {

class FaviconView : public Gtk::Widget {
public:
    FaviconView(std::optional<std::string> host, std::string fallbackText, double size);
    ~FaviconView() override;

    // The character drawn without an icon ("?" for an empty text).
    static std::string fallbackLetter(const std::string& text);
    bool showsCachedIcon() const { return m_image != nullptr; }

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
