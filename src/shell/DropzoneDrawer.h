// The Dropzone drawer along the window's trailing edge, over the shelf of
// DropzoneStore. Closed, it is a thin handle that lights up under the pointer,
// opens on a click and takes drops; open (BrowserStore::showDropzone), a glass
// card lists the kept items, newest first, takes more drops, exports the
// shelf as Markdown and empties it; a long copy of a dropped file shows its
// progress above the items. Files, images, texts and links come from
// other applications through the toolkit's drag and drop. A content drag
// over the window opens the drawer, which folds again shortly after the drag
// if it was opened that way.
#pragma once

#include "library/DropzoneStore.h"
#include "platform/Connections.h"

#include <gdkmm/texture.h>
#include <giomm/file.h>
#include <gtkmm/box.h>
#include <gtkmm/droptarget.h>

#include <string>
#include <vector>

namespace Gtk {
class Button;
class DropControllerMotion;
class Label;
class ProgressBar;
}

namespace vantrel {

class BrowserStore;
struct Toast;

class DropzoneDrawer : public Gtk::Box {
public:
    static constexpr double cardWidth = 270;
    static constexpr double agentPanelInset = 340;
    // How long after a content drag the drawer it opened folds.
    static constexpr unsigned autoFoldMilliseconds = 1600;

    DropzoneDrawer(BrowserStore& browser, DropzoneStore& dropzone);
    ~DropzoneDrawer() override;

    // A dropped text: a single web address is a link, anything else a text.
    static DropItem::Kind classifyText(const std::string& text);
    // What the export's toast says about it.
    static Toast exportToast(const DropzoneExport& result, const std::string& destinationFolder);

    // The dropped content, as the drop targets deliver it.
    void dropFiles(const std::vector<Glib::RefPtr<Gio::File>>& files);
    void dropImage(const Glib::RefPtr<Gdk::Texture>& texture);
    void dropText(const std::string& text);
    // Exports the shelf into `folder` and tells the user with a toast.
    DropzoneExport exportTo(const std::string& folder);

    // A content drag starting (true) or ending (false) somewhere over the
    // window.
    void draggingContentChanged(bool dragging);

    bool isOpen() const;
    void open();
    void fold();

    Gtk::Widget& handle() { return *m_handle; }
    Gtk::Widget& card() { return *m_card; }
    Gtk::Button& exportButton() { return *m_export; }
    Gtk::Button& clearButton() { return *m_clear; }
    Gtk::Label& countBadge() { return *m_count; }
    Gtk::Box& itemList() { return *m_list; }
    // The rows of the long copies under way.
    Gtk::Box& copyList() { return *m_copyList; }
    const Glib::RefPtr<Gtk::DropTarget>& cardDropTarget() const { return m_cardDrop; }
    const Glib::RefPtr<Gtk::DropTarget>& handleDropTarget() const { return m_handleDrop; }

private:
    Glib::RefPtr<Gtk::DropTarget> makeDropTarget(bool opens);
    bool takeDrop(const Glib::ValueBase& value);
    void chooseExportFolder();
    void updateOpen();
    void updateItems();
    void updateCopies();
    void updateEmpty();
    void tellProblem(const std::string& message);
    void updateTargeted();
    void updateHint();
    void watchWindowDrags();

    BrowserStore& m_browser;
    DropzoneStore& m_dropzone;
    bool m_targeted { false };
    bool m_edgeHover { false };
    bool m_autoOpened { false };
    bool m_draggingContent { false };
    Gtk::Widget* m_handle { nullptr };
    Gtk::Widget* m_edge { nullptr };
    Gtk::Widget* m_card { nullptr };
    Gtk::Label* m_count { nullptr };
    Gtk::Label* m_hint { nullptr };
    Gtk::Box* m_list { nullptr };
    Gtk::Box* m_copyList { nullptr };
    // The copies the rows show, and their bars.
    std::vector<uint64_t> m_copyIDs;
    std::vector<Gtk::ProgressBar*> m_copyBars;
    Gtk::Widget* m_empty { nullptr };
    Gtk::Button* m_export { nullptr };
    Gtk::Button* m_clear { nullptr };
    Glib::RefPtr<Gtk::DropTarget> m_handleDrop;
    Glib::RefPtr<Gtk::DropTarget> m_cardDrop;
    Glib::RefPtr<Gtk::DropControllerMotion> m_windowDrags;
    Gtk::Widget* m_watchedRoot { nullptr };
    sigc::connection m_foldTimer;
    Connections m_connections;
};

}
