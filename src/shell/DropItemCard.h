// One item of the Dropzone shelf as a card: the picture of an image, a text,
// a link's site or a file's name. The card can be dragged out again (as the
// file, the text or the address) and, under the pointer, offers a button
// that takes the item off the shelf.
#pragma once

#include "library/DropItem.h"

#include <gtkmm/overlay.h>

#include <memory>

namespace Gtk {
class Button;
class Picture;
}

namespace vantrel {

class DropzoneStore;

class DropItemCard : public Gtk::Overlay {
public:
    DropItemCard(DropzoneStore& dropzone, DropItem item);

    const DropItem& item() const { return m_item; }
    // The text a link card shows: its host, or its full address without one.
    static std::string linkCaption(const Url& url);
    // The file name a file card shows.
    static std::string fileCaption(const Url& url);

    Gtk::Button& removeButton() { return *m_remove; }

private:
    Glib::RefPtr<Gdk::ContentProvider> dragContent() const;
    void setHover(bool hover);
    void loadPicture(Gtk::Picture& picture, const std::string& path);

    DropzoneStore& m_dropzone;
    DropItem m_item;
    Gtk::Button* m_remove { nullptr };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
