/*
 * Builds a card from the kind of item it is given and fills in the slow part, an image's picture,
 * later. The constructor chooses one child by kind, then adds the remove button, the hover
 * tracking and the drag source. loadPicture sends reading and decoding to a worker queue; the
 * result returns through the main queue, where m_alive tells whether the card still exists before
 * its picture is touched. Removal goes through the store, not the card. dragContent works from the
 * item alone, so a drag does not depend on the picture having loaded.
 */
#include "shell/DropItemCard.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "library/DropzoneStore.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "sidebar/FaviconView.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/contentprovider.h>
#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>
#include <giomm/file.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include <algorithm>
#include <string_view>

namespace vantrel {

namespace {

Gtk::Label* captionLabel(const std::string& text, FontWeight weight)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, uiFontName(weight), 12);
    label->set_single_line_mode(true);
    // Cutting in the middle keeps both the start of a file name and its extension readable.
    label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label->set_halign(Gtk::Align::START);
    label->set_hexpand(true);
    label->set_xalign(0);
    return label;
}

// A card shows its picture 110 points tall: it is read from a file of at
// most this size and kept at most this many pixels on a side.
constexpr uint64_t largestPictureFileBytes = 64u << 20;
constexpr int largestKeptSide = 512;
// Decoders other than JPEG's hold the whole picture before it is scaled:
// a larger declared side is refused rather than decoded.
constexpr int largestDeclaredSide = 8192;

// The worker that reads and decodes the shelf's pictures, one at a time.
SerialQueue& pictureQueue()
{
    // Never destroyed, so exit does not tear the queue down under a running decode.
    static auto* queue = new SerialQueue("studio.quilm.dropzone-pictures");
    return *queue;
}

// Carries a refusal from the signal handler back to decodePicture, on whose stack it lives while
// the loader runs.
struct PictureLoad {
    bool refused { false };
};

// Called from within the loader's write or close, once the header has given the size and before
// the pixels are decoded.
void pictureSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto* load = static_cast<PictureLoad*>(data);
    // The name is a fresh copy that has to be freed, so the comparison is made first and only its
    // result is kept.
    char* format = gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader));
    bool jpeg = format && std::string_view(format) == "jpeg";
    g_free(format);
    int side = std::max(width, height);
    if (width <= 0 || height <= 0 || (!jpeg && side > largestDeclaredSide)) {
        // A zero size stops the loader before it allocates the picture.
        load->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (side > largestKeptSide) {
        // A 4096 by 1024 picture gets scale 0.125 and becomes 512 by 128. A very thin one, 8192 by
        // 4, would round down to a height of 0, which the loader takes as a request to stop; hence
        // the floor of 1.
        double scale = double(largestKeptSide) / side;
        gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * scale)), std::max(1, int(height * scale)));
    }
}

// The picture of a file, read by the checked reader and scaled down while
// it is decoded; none for anything else. Any thread.
GdkPixbuf* decodePicture(const std::string& path)
{
    auto bytes = readRegularFile(path, largestPictureFileBytes);
    if (!bytes || bytes->empty())
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    PictureLoad load;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(pictureSizePrepared), &load);
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
    // Closing also ends the loader's work when writing failed.
    bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    // After a failed write or close the loader may still hold a partly filled picture, so all
    // three conditions must hold before it is used.
    GdkPixbuf* pixbuf = written && closed && !load.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the picture, so a reference is taken before the loader is released. The
    // caller receives that reference and must give it up.
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

Gtk::Box* row(Gtk::Widget& leading, Gtk::Widget& caption)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    box->set_margin(10);
    leading.set_valign(Gtk::Align::CENTER);
    box->append(leading);
    box->append(caption);
    return box;
}

}

void DropItemCard::loadPicture(Gtk::Picture& picture, const std::string& path)
{
    // Read and decoded on the worker: a large, slow or odd file never holds
    // up the window. The picture shows when it is back, if the card is.
    std::weak_ptr<bool> alive = m_alive;
    // A plain pointer, used only on the main queue and only after the alive check. The worker
    // captures neither it through the card nor the card itself, just copies of the path and the
    // pointers.
    Gtk::Picture* target = &picture;
    pictureQueue().submit([path, alive, target] {
        GdkPixbuf* pixbuf = decodePicture(path);
        MainQueue::post([pixbuf, alive, target] {
            // A file that could not be read or decoded leaves the card with an empty picture,
            // still named for accessibility.
            if (!pixbuf)
                return;
            // The wrapper takes over the reference from decodePicture. It is made before the alive
            // check so the picture is also released when the card is gone.
            auto held = Glib::wrap(pixbuf);
            if (alive.lock())
                target->set_paintable(Gdk::Texture::create_for_pixbuf(held));
        });
    });
}

DropItemCard::DropItemCard(DropzoneStore& dropzone, DropItem item)
    : m_dropzone(dropzone)
    , m_item(std::move(item))
{
    add_css_class("vn-drop-card");
    set_overflow(Gtk::Overflow::HIDDEN);
    std::string name;
    // Each branch sets the card's child and also the name that is announced for the whole card.
    if (const auto* image = std::get_if<DropItem::Image>(&m_item.kind)) {
        name = fileCaption(image->url);
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        if (auto path = image->url.filePath())
            loadPicture(*picture, *path);
        picture->set_content_fit(Gtk::ContentFit::COVER);
        picture->set_can_shrink(true);
        // Only the height is fixed; the width is left to the layout, and COVER crops the picture
        // to fill the space.
        picture->set_size_request(-1, 110);
        picture->set_alternative_text(name);
        set_child(*picture);
    } else if (const auto* text = std::get_if<DropItem::Text>(&m_item.kind)) {
        name = text->text;
        auto* label = Gtk::make_managed<Gtk::Label>(text->text);
        applyFont(*label, uiFontName(FontWeight::regular), 12);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_lines(6);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        // Asks for almost no natural width, so a long text wraps to the width the card is given
        // and does not widen the shelf. With hexpand it still fills that width, up to six lines.
        label->set_max_width_chars(1);
        label->set_hexpand(true);
        label->set_xalign(0);
        label->set_margin(10);
        set_child(*label);
    } else if (const auto* link = std::get_if<DropItem::Link>(&m_item.kind)) {
        name = linkCaption(link->url);
        auto* favicon = Gtk::make_managed<FaviconView>(link->url.host(), std::string(), 16);
        set_child(*row(*favicon, *captionLabel(name, FontWeight::medium)));
    } else if (const auto* file = std::get_if<DropItem::File>(&m_item.kind)) {
        name = fileCaption(file->url);
        auto* symbol = Gtk::make_managed<SymbolImage>("doc.fill", 13);
        set_child(*row(*symbol, *captionLabel(name, FontWeight::regular)));
    }
    setAccessibleName(*this, name);

    m_remove = Gtk::make_managed<Gtk::Button>();
    m_remove->set_child(*Gtk::make_managed<SymbolImage>("xmark.circle.fill", 14));
    m_remove->add_css_class("vn-drop-card-remove");
    m_remove->set_halign(Gtk::Align::END);
    m_remove->set_valign(Gtk::Align::START);
    m_remove->set_margin(5);
    m_remove->set_visible(false);
    setAccessibleName(*m_remove, L("Retirer"));
    setTooltip(*m_remove, L("Retirer"));
    PressableStyle::apply(*m_remove);
    // Removal waits for an idle turn, so the button is not destroyed inside its own click handler.
    // The idle slot holds the store and a copied id, not this card, which may be gone by then.
    m_remove->signal_clicked().connect([this] {
        // The store's change rebuilds the list, and this card with it.
        DropzoneStore& dropzone = m_dropzone;
        Uuid id = m_item.id;
        Glib::signal_idle().connect_once([&dropzone, id] { dropzone.remove(id); });
    });
    add_overlay(*m_remove);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY);
    // The false connects this handler ahead of the default one, so its content is what the drag
    // offers.
    drag->signal_prepare().connect([this](double, double) { return dragContent(); }, false);
    add_controller(drag);
}

std::string DropItemCard::linkCaption(const Url& url)
{
    return url.host().value_or(url.absoluteString());
}

std::string DropItemCard::fileCaption(const Url& url)
{
    auto path = url.filePath();
    // A path such as /tmp/notes.txt gives notes.txt; an address that is not a local file is shown
    // whole.
    return path ? Glib::path_get_basename(*path) : url.absoluteString();
}

// Called as a drag begins. An item with a file path is offered as a file list, while links and
// texts are offered as a string.
Glib::RefPtr<Gdk::ContentProvider> DropItemCard::dragContent() const
{
    if (auto path = m_item.filePath()) {
        // Other applications take the shelf's copy of the file.
        auto file = Gio::File::create_for_path(*path);
        GSList* files = g_slist_prepend(nullptr, file->gobj());
        // The provider copies the list into its own value, so the list built here is freed
        // afterwards. Freeing it releases only the nodes; the file's reference stays with the
        // local variable.
        GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
        g_slist_free(files);
        return Glib::wrap(provider);
    }
    std::string text;
    if (const auto* link = std::get_if<DropItem::Link>(&m_item.kind))
        text = link->url.absoluteString();
    else if (const auto* plain = std::get_if<DropItem::Text>(&m_item.kind))
        text = plain->text;
    Glib::Value<Glib::ustring> value;
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(text);
    return Gdk::ContentProvider::create(value);
}

void DropItemCard::setHover(bool hover)
{
    // An overlay child is not measured by default, so showing the button does not resize the card.
    m_remove->set_visible(hover);
}

}
