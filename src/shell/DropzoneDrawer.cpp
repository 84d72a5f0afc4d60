/*
 * Builds the drawer's widgets once and then keeps them in step with two stores. User actions write
 * to the stores, opening and closing through showDropzone and content through DropzoneStore, and
 * the change signals come back to the update methods, which redraw the matching part. Both drop
 * targets share one path, takeDrop, which sorts the content into files, a picture or text.
 * Separately, a motion controller on the window's root widget reports passing drags, so that the
 * drawer can open itself and fold again on a timer. The hover, drag and auto-open flags are the
 * state these paths share.
 */
#include "shell/DropzoneDrawer.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/Fonts.h"
#include "design/GlassCard.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "shell/DropItemCard.h"

#include <gdkmm/drop.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/dropcontrollermotion.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cctype>

namespace vantrel {

namespace {

Gtk::Label* uiLabel(const std::string& text, FontWeight weight, double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, uiFontName(weight), size);
    return label;
}

Gtk::Widget* spacer()
{
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    return space;
}

// An all-blank text moves first up to last, so the second loop never runs and the result is empty.
// The casts matter because isspace is undefined for negative values, which the bytes of accented
// UTF-8 letters become where char is signed.
std::string trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

}

// The handle and the card are both built here and stay children of the box for good; updateOpen
// shows one and hides the other. The widget pointers kept in members belong to the widget tree, so
// they must be set before the first update call at the end.
DropzoneDrawer::DropzoneDrawer(BrowserStore& browser, DropzoneStore& dropzone)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
    , m_browser(browser)
    , m_dropzone(dropzone)
{
    add_css_class("vn-dropzone-drawer");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::FILL);
    set_vexpand(true);

    // The handle: a frame along the edge, its light invisible until needed.
    auto* handle = Gtk::make_managed<Gtk::Box>();
    handle->add_css_class("vn-dropzone-handle");
    handle->set_size_request(14, -1);
    handle->set_vexpand(true);
    auto* edge = Gtk::make_managed<Gtk::Box>();
    edge->add_css_class("vn-dropzone-edge");
    edge->set_size_request(5, 90);
    edge->set_halign(Gtk::Align::CENTER);
    edge->set_valign(Gtk::Align::CENTER);
    edge->set_hexpand(true);
    edge->set_margin_end(2);
    handle->append(*edge);
    setAccessibleName(*handle, L("Ouvrir la Dropzone"));
    setTooltip(*handle, L("Dropzone"));
    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect([this](double, double) {
        m_edgeHover = true;
        updateTargeted();
    });
    hover->signal_leave().connect([this] {
        m_edgeHover = false;
        updateTargeted();
    });
    handle->add_controller(hover);
    auto click = Gtk::GestureClick::create();
    // The click acts on release and goes through open(), so the card appears by way of the store's
    // change signal like every other opening here.
    click->signal_released().connect([this](int, double, double) { open(); });
    handle->add_controller(click);
    m_handleDrop = makeDropTarget(true);
    handle->add_controller(m_handleDrop);
    m_handle = handle;
    m_edge = edge;
    append(*handle);

    // The open card.
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    content->set_margin(14);
    // The width asked for leaves out the two side margins of 14: 270 - 28 = 242, so content and
    // margins together take cardWidth.
    content->set_size_request(static_cast<int>(cardWidth) - 28, -1);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* tray = Gtk::make_managed<SymbolImage>("tray.and.arrow.down.fill", 13);
    tray->add_css_class("vn-dropzone-tray");
    tray->set_valign(Gtk::Align::CENTER);
    header->append(*tray);
    header->append(*uiLabel("Dropzone", FontWeight::semibold, 13));
    header->append(*spacer());
    m_count = uiLabel("0", FontWeight::bold, 11);
    m_count->add_css_class("vn-dropzone-count");
    m_count->set_valign(Gtk::Align::CENTER);
    header->append(*m_count);
    auto* close = Gtk::make_managed<ChromeIconButton>("xmark", "", false, 13, [this] { fold(); });
    setAccessibleName(*close, L("Fermer la Dropzone"));
    header->append(*close);
    content->append(*header);

    m_hint = uiLabel("", FontWeight::regular, 11);
    m_hint->add_css_class("vn-secondary");
    m_hint->set_wrap(true);
    m_hint->set_xalign(0);
    // A wrapping label asks for the width of its text by default. A maximum of one character keeps
    // that request small, and the horizontal expansion then gives it the width the card has, so a
    // long hint wraps instead of widening the drawer.
    m_hint->set_max_width_chars(1);
    m_hint->set_hexpand(true);
    content->append(*m_hint);

    auto* listLayer = Gtk::make_managed<Gtk::Overlay>();
    listLayer->set_vexpand(true);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    auto* lists = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    m_copyList = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    // Hidden from the start because the first updateCopies returns early when there are no copies,
    // before it reaches the line that sets the visibility.
    m_copyList->set_visible(false);
    lists->append(*m_copyList);
    m_list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    lists->append(*m_list);
    scroller->set_child(*lists);
    listLayer->set_child(*scroller);
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    empty->add_css_class("vn-secondary");
    empty->set_halign(Gtk::Align::CENTER);
    empty->set_valign(Gtk::Align::CENTER);
    // The empty notice lies over the scrolling list, so it must not be a target for the pointer;
    // events go through to what is beneath it.
    empty->set_can_target(false);
    auto* arrow = Gtk::make_managed<SymbolImage>("arrow.down.to.line.compact", 28);
    arrow->set_halign(Gtk::Align::CENTER);
    empty->append(*arrow);
    empty->append(*uiLabel(L("Déposez quelque chose"), FontWeight::regular, 12));
    listLayer->add_overlay(*empty);
    m_empty = empty;
    content->append(*listLayer);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_export = Gtk::make_managed<Gtk::Button>(L("Exporter tout…"));
    m_export->add_css_class("vn-small-control");
    setAccessibleName(*m_export, L("Exporter tout…"));
    m_export->signal_clicked().connect(sigc::mem_fun(*this, &DropzoneDrawer::chooseExportFolder));
    m_clear = Gtk::make_managed<Gtk::Button>(L("Vider"));
    m_clear->add_css_class("vn-small-control");
    m_clear->add_css_class("destructive-action");
    setAccessibleName(*m_clear, L("Vider"));
    // Just the store is emptied here. The rows, the badge and the buttons follow in updateItems
    // when the items change.
    m_clear->signal_clicked().connect([this] { m_dropzone.clear(); });
    footer->append(*m_export);
    footer->append(*spacer());
    footer->append(*m_clear);
    content->append(*footer);

    auto* card = Gtk::make_managed<GlassCard>(16, 0.18);
    card->setFloating(true);
    card->add_css_class("vn-dropzone-card");
    card->setChild(content);
    card->set_vexpand(true);
    card->set_margin_top(50);
    card->set_margin_bottom(50);
    card->set_margin_end(14);
    m_cardDrop = makeDropTarget(false);
    card->add_controller(m_cardDrop);
    m_card = card;
    append(*card);

    // From here on the stores drive the drawer: whoever changes showDropzone, here or elsewhere,
    // moves it. The agents' visibility shares updateOpen because it decides the end margin.
    m_connections += m_browser.showDropzone.changed().connect(sigc::mem_fun(*this, &DropzoneDrawer::updateOpen));
    m_connections += m_browser.showAgents.changed().connect(sigc::mem_fun(*this, &DropzoneDrawer::updateOpen));
    m_connections += m_dropzone.items.changed().connect(sigc::mem_fun(*this, &DropzoneDrawer::updateItems));
    m_connections += m_dropzone.copies.changed().connect(sigc::mem_fun(*this, &DropzoneDrawer::updateCopies));
    m_connections += m_dropzone.problem.connect(sigc::mem_fun(*this, &DropzoneDrawer::tellProblem));
    // The drawer has no root until it is placed in a window, so the window's drags are hooked up
    // on mapping and not here.
    signal_map().connect(sigc::mem_fun(*this, &DropzoneDrawer::watchWindowDrags));
    // Signals report later changes and not the present values, so each part is brought up to date
    // once by hand. updateTargeted uses both m_edge and m_card and can run only after they exist.
    updateOpen();
    updateItems();
    updateCopies();
    updateHint();
    updateTargeted();
}

// The timer's callback and the handlers on the root's controller hold a bare pointer to this
// drawer. The controller belongs to a widget that can outlive the drawer, so it is taken off by
// hand.
DropzoneDrawer::~DropzoneDrawer()
{
    m_foldTimer.disconnect();
    if (m_watchedRoot && m_windowDrags)
        m_watchedRoot->remove_controller(m_windowDrags);
}

// Makes one target for the handle and one for the card; `opens` is true for the handle, where a
// drop must also open the drawer. Both write the same m_targeted flag, so either lights the edge
// and the card.
Glib::RefPtr<Gtk::DropTarget> DropzoneDrawer::makeDropTarget(bool opens)
{
    // The invalid type is a placeholder that GTK allows when the accepted types are set
    // afterwards, as the call to set_gtypes does.
    auto target = Gtk::DropTarget::create(G_TYPE_INVALID, Gdk::DragAction::COPY);
    // Preferred in this order: files, picture data, then text (a web address
    // or plain text).
    target->set_gtypes({ GDK_TYPE_FILE_LIST, GDK_TYPE_TEXTURE, G_TYPE_STRING });
    // The returned action tells GTK that the drop would be taken as a copy. Passing false for
    // `after` runs the handler ahead of the default one, so this answer is the one that counts.
    target->signal_enter().connect(
        [this](double, double) {
            m_targeted = true;
            updateTargeted();
            return Gdk::DragAction::COPY;
        },
        false);
    target->signal_leave().connect([this] {
        m_targeted = false;
        updateTargeted();
    });
    target->signal_drop().connect(
        [this, opens](const Glib::ValueBase& value, double, double) {
            // The highlight is put out at the drop itself, without relying on a leave signal to
            // follow.
            m_targeted = false;
            updateTargeted();
            if (opens)
                open();
            return takeDrop(value);
        },
        false);
    return target;
}

// The tests follow the order of types given to the target. The value keeps ownership of what it
// holds, so the wraps ask for a reference of their own (the `true`), and the files and texture
// stay valid while the drop methods use them. A null texture or string is passed over.
bool DropzoneDrawer::takeDrop(const Glib::ValueBase& value)
{
    const GValue* raw = value.gobj();
    if (G_VALUE_HOLDS(raw, GDK_TYPE_FILE_LIST)) {
        std::vector<Glib::RefPtr<Gio::File>> files;
        auto* list = static_cast<GSList*>(g_value_get_boxed(raw));
        for (GSList* node = list; node; node = node->next)
            files.push_back(Glib::wrap(G_FILE(node->data), true));
        dropFiles(files);
    } else if (G_VALUE_HOLDS(raw, GDK_TYPE_TEXTURE)) {
        if (auto* texture = g_value_get_object(raw))
            dropImage(Glib::wrap(GDK_TEXTURE(texture), true));
    } else if (G_VALUE_HOLDS(raw, G_TYPE_STRING)) {
        if (const char* text = g_value_get_string(raw))
            dropText(text);
    }
    // Accepted whatever it held: content that adds nothing is simply dropped.
    return true;
}

// Trimming serves the test for a link and nothing else. An https address with a line break after
// it becomes a Link; the same address after the word "see" has a blank inside and stays a Text, as
// does an address with another scheme or no host. A Text keeps the blanks it came with.
DropItem::Kind DropzoneDrawer::classifyText(const std::string& text)
{
    std::string address = trimmed(text);
    bool oneWord = !address.empty() && std::none_of(address.begin(), address.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (oneWord) {
        if (auto url = Url::parse(address); url && (url->scheme() == "http" || url->scheme() == "https") && url->host())
            return DropItem::Link { *url };
    }
    return DropItem::Text { text };
}

// Each entry is handled by itself, so one that is null or gives no usable address is skipped and
// the rest still go in. A local path goes to addFile; an entry without a path is kept as a link to
// its URI.
void DropzoneDrawer::dropFiles(const std::vector<Glib::RefPtr<Gio::File>>& files)
{
    for (const auto& file : files) {
        if (!file)
            continue;
        std::string path = file->get_path();
        if (!path.empty()) {
            if (auto url = Url::fromFilePath(path))
                m_dropzone.addFile(*url);
        } else if (auto url = Url::parse(file->get_uri())) {
            // A web address offered as a URI list (a link dragged from a page).
            m_dropzone.add(DropItem::Link { *url });
        }
    }
}

void DropzoneDrawer::dropImage(const Glib::RefPtr<Gdk::Texture>& texture)
{
    if (!texture)
        return;
    // Whatever format the picture came in, the shelf keeps a PNG.
    auto bytes = texture->save_to_png_bytes();
    if (!bytes)
        return;
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes->get_data(size));
    if (!data || size == 0)
        return;
    // The length is passed explicitly because PNG data contains zero bytes, at which a string
    // built from the pointer alone would stop.
    m_dropzone.addImage(std::string(data, size), "png");
}

void DropzoneDrawer::dropText(const std::string& text)
{
    if (text.empty())
        return;
    m_dropzone.add(classifyText(text));
}

// Three outcomes: no Markdown written is a failure, whatever the counts say; an incomplete export
// keeps the count as its title but turns orange and lists the names; a complete one is cyan. The
// subtitle is otherwise the folder's last component, "Notes" for "/home/me/Notes".
Toast DropzoneDrawer::exportToast(const DropzoneExport& result, const std::string& destinationFolder)
{
    std::string folderName = Glib::path_get_basename(destinationFolder);
    if (!result.markdownWritten) {
        return Toast {
            .icon = "exclamationmark.triangle.fill",
            .title = L("L'export de la Dropzone a échoué"),
            .subtitle = folderName,
            .tint = "orange",
        };
    }
    Toast toast {
        .icon = "square.and.arrow.up.fill",
        .title = countedL(static_cast<int64_t>(result.exportedCount), "%d élément exporté", "%d éléments exportés"),
        .subtitle = folderName,
        .tint = "cyan",
    };
    if (!result.isComplete()) {
        // Some files could not be copied: said, not hidden behind a count.
        std::string names;
        // The separator goes before each name but the first, so two failures read "a.txt, b.txt"
        // with no trailing comma.
        for (const auto& name : result.failedFiles)
            names += (names.empty() ? "" : ", ") + name;
        toast.icon = "exclamationmark.triangle.fill";
        toast.subtitle = L("Non copiés : ") + names;
        toast.tint = "orange";
    }
    return toast;
}

DropzoneExport DropzoneDrawer::exportTo(const std::string& folder)
{
    DropzoneExport result = m_dropzone.exportMarkdown(folder);
    m_browser.showToast(exportToast(result, folder));
    return result;
}

// Leads to exportTo when the user accepts a folder; cancelling changes nothing. When the root is
// no window the dialog is shown without a parent.
void DropzoneDrawer::chooseExportFolder()
{
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    auto chooser = Gtk::FileChooserNative::create(L("Exporter tout…"), Gtk::FileChooser::Action::SELECT_FOLDER, L("Exporter ici"), L("Annuler"));
    if (window)
        chooser->set_transient_for(*window);
    chooser->set_modal(false);
    // The dialog lives until it answers.
    chooser->signal_response().connect([this, chooser](int response) mutable {
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
            // The export takes a file system path, so a chosen place that has none, such as some
            // remote locations, is ignored.
            if (auto folder = chooser->get_file(); folder && !folder->get_path().empty())
                exportTo(folder->get_path());
        }
        Glib::signal_idle().connect_once([chooser]() mutable { chooser.reset(); });
    });
    chooser->show();
}

// Tells a drawer opened by a drag from one the user had opened: only the first is folded
// afterwards. Repeated reports of the same state stop at the first test, which also absorbs the
// leave signal of a drag whose entry was never reported.
void DropzoneDrawer::draggingContentChanged(bool dragging)
{
    if (dragging == m_draggingContent)
        return;
    m_draggingContent = dragging;
    updateHint();
    if (dragging) {
        // A fold still pending from an earlier drag must not close the drawer under this one.
        m_foldTimer.disconnect();
        if (isOpen())
            return;
        m_autoOpened = true;
        open();
        return;
    }
    // The drawer was already open when the drag came, so it is left as it was.
    if (!m_autoOpened)
        return;
    m_autoOpened = false;
    m_foldTimer.disconnect();
    // The delay of 1600 ms leaves time to see what was dropped. The flag is read when the timer
    // fires: content hovering over a drop target at that moment keeps the drawer open. Returning
    // false makes the timer fire once.
    m_foldTimer = Glib::signal_timeout().connect(
        [this] {
            if (!m_targeted)
                fold();
            return false;
        },
        autoFoldMilliseconds);
}

bool DropzoneDrawer::isOpen() const
{
    return m_browser.showDropzone.get();
}

void DropzoneDrawer::open()
{
    m_browser.showDropzone.set(true);
}

void DropzoneDrawer::fold()
{
    m_browser.showDropzone.set(false);
}

// Handle and card are never visible together. With the agents shown, the end margin of 340 moves
// the whole drawer inwards, open or closed.
void DropzoneDrawer::updateOpen()
{
    bool open = isOpen();
    m_handle->set_visible(!open);
    m_card->set_visible(open);
    set_margin_end(m_browser.showAgents.get() ? static_cast<int>(agentPanelInset) : 0);
}

// Rebuilds all rows from the store instead of comparing them. Removing a managed card drops the
// list's reference to it, so no pointer to a card should be kept across a change of items. The
// badge counts kept items and leaves out copies under way.
void DropzoneDrawer::updateItems()
{
    while (auto* child = m_list->get_first_child())
        m_list->remove(*child);
    const auto& items = m_dropzone.items.get();
    for (const auto& item : items)
        m_list->append(*Gtk::make_managed<DropItemCard>(m_dropzone, item));
    m_count->set_text(std::to_string(items.size()));
    updateEmpty();
    m_export->set_sensitive(!items.empty());
    m_clear->set_sensitive(!items.empty());
}

namespace {

// A total of zero gives an empty bar instead of a division by zero, and the clamp holds the bar at
// full if more bytes arrive than announced. The percentage is cut, not rounded: 999 of 1000 bytes
// shows 99, so 100 waits for the last byte.
void showProgress(Gtk::ProgressBar& bar, const DropzoneCopy& copy)
{
    double fraction = copy.totalBytes ? static_cast<double>(copy.copiedBytes) / static_cast<double>(copy.totalBytes) : 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    bar.set_fraction(fraction);
    // The percentage in French typography, whatever the locale.
    bar.set_text(std::to_string(static_cast<int>(fraction * 100)) + "\u202f%");
}

}

// Compares the identifiers, in order, with those of the rows on screen. If copies 4 and 5 are
// still 4 and 5, the bars move in place; if 4 ends, leaving 5, the rows are built anew. Progress
// reports thus don't recreate widgets each time.
void DropzoneDrawer::updateCopies()
{
    const auto& copies = m_dropzone.copies.get();
    std::vector<uint64_t> ids;
    for (const auto& copy : copies)
        ids.push_back(copy.id);
    if (ids == m_copyIDs) {
        // The same copies went on: only their bars move.
        for (size_t index = 0; index < copies.size(); ++index)
            showProgress(*m_copyBars[index], copies[index]);
        return;
    }
    while (auto* child = m_copyList->get_first_child())
        m_copyList->remove(*child);
    // The bars went away with their rows, so the old pointers must go before new ones are added.
    m_copyBars.clear();
    for (const auto& copy : copies) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        row->add_css_class("vn-dropzone-copy");
        auto* name = uiLabel(copy.name, FontWeight::medium, 12);
        name->set_xalign(0);
        name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        row->append(*name);
        auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
        bar->set_show_text(true);
        setAccessibleName(*bar, formatL("Copie de « %@ » dans la Dropzone", { copy.name }));
        showProgress(*bar, copy);
        row->append(*bar);
        m_copyList->append(*row);
        m_copyBars.push_back(bar);
    }
    m_copyIDs = std::move(ids);
    m_copyList->set_visible(!copies.empty());
    updateEmpty();
}

// A copy under way counts as content: the notice would otherwise lie over its progress row. Both
// updateItems and updateCopies call this, since either list can be the one that changes.
void DropzoneDrawer::updateEmpty()
{
    m_empty->set_visible(m_dropzone.items.get().empty() && m_dropzone.copies.get().empty());
}

void DropzoneDrawer::tellProblem(const std::string& message)
{
    m_browser.showToast(Toast {
        .icon = "exclamationmark.triangle.fill",
        .title = message,
        .tint = "orange",
    });
}

// Hovering lights the edge alone, while content over a drop target also makes the card denser,
// from 0.18 to 0.32, and slightly larger. 0.18 is also the opacity the card is built with, so the
// two values must be changed together.
void DropzoneDrawer::updateTargeted()
{
    bool lit = m_edgeHover || m_targeted;
    if (lit)
        m_edge->add_css_class("vn-lit");
    else
        m_edge->remove_css_class("vn-lit");
    auto* card = static_cast<GlassCard*>(m_card);
    card->setOpacity(m_targeted ? 0.32 : 0.18);
    card->setContentScale(m_targeted ? 1.02 : 1.0);
}

void DropzoneDrawer::updateHint()
{
    m_hint->set_text(m_draggingContent ? L("Lâchez ici pour le garder.") : L("Glissez ici images, textes et liens. Tout reste attaché à cette session."));
}

// Runs at each mapping. The same root again needs nothing, while a different one means the drawer
// has moved, so the controller is taken off the old root before a new one is made.
void DropzoneDrawer::watchWindowDrags()
{
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    if (!root || root == m_watchedRoot)
        return;
    if (m_watchedRoot && m_windowDrags)
        m_watchedRoot->remove_controller(m_windowDrags);
    m_windowDrags = Gtk::DropControllerMotion::create();
    // The handler holds a bare pointer: a counted reference stored in the controller's own signal
    // would keep the controller alive for ever.
    auto controller = m_windowDrags.get();
    m_windowDrags->signal_enter().connect([this, controller](double, double) {
        // Content from other applications; the window's own drags (tabs,
        // the shelf's cards) do not open the drawer.
        auto drop = controller->get_drop();
        // get_drag returns the drag object for a drag begun in this application and null for one
        // from outside.
        if (drop && !drop->get_drag())
            draggingContentChanged(true);
    });
    m_windowDrags->signal_leave().connect([this] { draggingContentChanged(false); });
    root->add_controller(m_windowDrags);
    m_watchedRoot = root;
}

}
