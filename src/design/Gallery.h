// The developer gallery: one window that shows every component of the design
// system side by side in the light and the dark scheme, so their look can be
// checked by eye and by screenshot. Opened with "vantrel --gallery";
// "vantrel --gallery-png FILE" writes the window to a PNG file and quits.
#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>

namespace vantrel {

struct GalleryRequest {
    // Where to write the picture; none opens the window for a person.
    std::optional<std::string> pngPath;
    // "--gallery-frames SECONDS": moves every component for that long, one
    // step a frame (as a scroll would), prints the frame times and closes.
    std::optional<double> frameSeconds;
};

// Finds "--gallery", "--gallery-png FILE" or "--gallery-frames SECONDS"
// among the arguments and removes them, so the toolkit never sees them.
// None when neither is there.
std::optional<GalleryRequest> takeGalleryRequest(int& argc, char** argv);

// A new gallery window (not shown). The caller owns it.
Gtk::Window* makeGalleryWindow();

// Shows the gallery for `application`; with a PNG path, writes the picture
// once the window has drawn, then closes it (and so ends the program).
void openGallery(const Glib::RefPtr<Gtk::Application>& application, const GalleryRequest& request);

// Renders a mapped widget as it looks on screen.
Glib::RefPtr<Gdk::Texture> renderWidget(Gtk::Widget& widget);
// Renders and saves as PNG; returns whether the file was written.
bool writeWidgetPng(Gtk::Widget& widget, const std::string& path);

}
