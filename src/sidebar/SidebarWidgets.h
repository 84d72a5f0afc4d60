// Small builders the sidebar's views share: labels set in one of the
// program's faces, plain buttons with the press feedback, the site host of a
// tab, and the plain-text drag source and drop target that carry a tab's or
// a favourite's id.
#pragma once

#include "design/Typography.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class BrowserTab;

// A label in `faceName` at `size` points, with optional CSS classes.
Gtk::Label* makeLabel(const std::string& text, const std::string& faceName, double size, const char* cssClass = nullptr);

// A plain button around `content` with the press feedback; `help` is its
// tooltip and accessible name (already localised).
Gtk::Button* makePressableButton(Gtk::Widget* content, const std::string& help, std::function<void()> action);

// The host a favicon is looked up by: the URL's host, none without one.
std::optional<std::string> faviconHost(const std::optional<Url>& url);

// The id carried by a dropped plain text: a canonical UUID, surrounding
// white space ignored; none for any other text.
std::optional<Uuid> droppedID(std::string_view text);

// A drag source that offers `payload()` as plain text (copy only).
// `began` runs when the drag starts, `ended` when it ends either way. The
// picture under the pointer is `picture` as it looks when the drag starts
// (the dragged row or tile), held where it was grabbed; without one the
// toolkit would show the payload's text.
Glib::RefPtr<Gtk::DragSource> makeTextDragSource(std::function<std::string()> payload, std::function<void()> began,
    std::function<void()> ended, Gtk::Widget* picture = nullptr);

// The picture a drag shows for `widget`: how it looks now, kept as it is.
Glib::RefPtr<Gdk::Paintable> dragPicture(Gtk::Widget& widget);

// A drop target for plain text (copy only). `hovering` follows a drag over
// it; `dropped` returns whether the drop changed anything.
Glib::RefPtr<Gtk::DropTarget> makeTextDropTarget(std::function<bool(const std::string&)> dropped,
    std::function<void(bool)> hovering);

}
