/*
 * Builds the header and an empty page frame once, then leaves everything that varies to update(),
 * which runs at the end of construction, on each mapping and whenever the runtime signals a side
 * panel change. It asks the runtime what is shown, and either empties and hides the panel or takes
 * in the runtime's view, the name and the icon. The view is only borrowed: it moves between panels
 * and has to be taken out before the page frame goes. Icon changes arrive on a signal of their own
 * and redraw just the icon.
 */
#include "extensions/ExtensionSidePanel.h"

#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "platform/Localize.h"

#include <gdkmm/texture.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace vantrel {

ExtensionSidePanel::ExtensionSidePanel(ExtensionRuntime& runtime)
    : m_runtime(runtime)
    , m_alive(runtime.m_alive)
{
    add_css_class("vn-extension-side-panel");
    setAccessibleName(*this, L("Panneau latéral"));
    set_size_request(width, -1);
    set_hexpand(false);
    set_vexpand(true);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->add_css_class("vn-extension-side-panel-header");
    header->set_margin_start(14);
    header->set_margin_end(10);
    header->set_margin_top(10);
    header->set_margin_bottom(8);
    m_iconFrame = Gtk::make_managed<Gtk::Box>();
    m_iconFrame->set_size_request(iconSide, iconSide);
    m_iconFrame->set_valign(Gtk::Align::CENTER);
    header->append(*m_iconFrame);
    m_name = Gtk::make_managed<Gtk::Label>();
    m_name->add_css_class("vn-extension-side-panel-title");
    m_name->set_xalign(0);
    m_name->set_hexpand(true);
    m_name->set_ellipsize(Pango::EllipsizeMode::END);
    applyFont(*m_name, displayFontName(FontWeight::semibold), 14);
    header->append(*m_name);
    // The click only tells the runtime; the panel itself changes when update() next runs. The weak
    // pointer is checked first because the button can outlast the runtime.
    m_close = Gtk::make_managed<ChromeIconButton>("xmark", L("Fermer le panneau latéral"), false, 13, [this] {
        if (auto alive = m_alive.lock(); alive && *alive)
            guarded("the side panel's close button", [&] { (*alive)->closeSidePanel(); });
    });
    m_close->set_valign(Gtk::Align::CENTER);
    header->append(*m_close);
    m_column.append(*header);

    // The page, in a frame that rounds its corners inside the glass.
    m_page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    m_page->add_css_class("vn-extension-side-panel-page");
    m_page->set_overflow(Gtk::Overflow::HIDDEN);
    m_page->set_vexpand(true);
    m_page->set_margin_start(8);
    m_page->set_margin_end(8);
    m_page->set_margin_bottom(8);
    m_column.append(*m_page);
    setChild(&m_column);

    // Both store connections capture this panel, so they are kept for the destructor to cut.
    m_changed = runtime.sidePanelChanged().connect([this] { guarded("the side panel", [&] { update(); }); });
    m_icons = runtime.extensions().icons.changed().connect([this] {
        guarded("the side panel's icon", [&] {
            // With no extension shown there is no id to look up; update() sets the icon when one
            // appears.
            if (m_shownID.empty())
                return;
            const auto& icons = m_runtime.extensions().icons.get();
            auto found = icons.find(m_shownID);
            setIcon(found != icons.end() ? std::optional<std::string>(found->second) : std::nullopt);
        });
    });
    // In the constructor the panel has no root yet, so the test against the key window is skipped
    // there. Once mapped, it has a window to compare.
    signal_map().connect([this] { guarded("the side panel", [&] { update(); }); });
    update();
}

ExtensionSidePanel::~ExtensionSidePanel()
{
    // The signals are cut first, so neither can reach a panel half taken down. The view then
    // leaves the page frame, and m_column leaves the base class, since as a member it is destroyed
    // before the base.
    m_changed.disconnect();
    m_icons.disconnect();
    letGoOfView();
    setChild(nullptr);
}

Gtk::Button& ExtensionSidePanel::closeButton() const
{
    return *m_close;
}

void ExtensionSidePanel::letGoOfView()
{
    // The runtime keeps its view: out of this panel it lives on.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(m_page->gobj())))
        gtk_box_remove(m_page->gobj(), child);
}

void ExtensionSidePanel::update()
{
    auto alive = m_alive.lock();
    // Stays empty when the runtime is gone, which leads to the hiding branch below: m_runtime is
    // not touched after that.
    std::optional<ExtensionRuntime::SidePanelShown> shown;
    if (alive && *alive) {
        shown = m_runtime.sidePanelShown();
        // Of several windows, the one the person works in shows the panel.
        Gtk::Window* key = m_runtime.keyWindow();
        // Without a key window, or before the panel has a root, the panel is not held back.
        if (shown && key && get_root() && dynamic_cast<Gtk::Window*>(get_root()) != key)
            shown.reset();
    }
    GtkWidget* held = gtk_widget_get_first_child(GTK_WIDGET(m_page->gobj()));
    if (!shown) {
        letGoOfView();
        // An empty id quiets the icon handler and makes the next showing count as a new extension,
        // even if it is the same one.
        m_shownID.clear();
        set_visible(false);
        return;
    }
    GtkWidget* view = GTK_WIDGET(shown->view);
    // A view already in place stays put, so a repeated signal does not take the page out and back
    // in. A new one must lose its old parent first: GTK appends only a widget that has none.
    if (held != view) {
        letGoOfView();
        // From another window's panel, if one had it.
        if (GtkWidget* parent = gtk_widget_get_parent(view); parent && GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), view);
        gtk_widget_set_vexpand(view, true);
        gtk_widget_set_hexpand(view, true);
        gtk_box_append(m_page->gobj(), view);
    }
    if (m_shownID != shown->extensionID) {
        m_shownID = shown->extensionID;
        // Forces setIcon() to draw for the new extension, even if its bytes equal the last ones.
        m_iconShown = false;
        const auto& icons = m_runtime.extensions().icons.get();
        auto found = icons.find(m_shownID);
        setIcon(found != icons.end() ? std::optional<std::string>(found->second) : std::nullopt);
    }
    m_name->set_text(shown->name);
    set_visible(true);
}

void ExtensionSidePanel::setIcon(const std::optional<std::string>& bytes)
{
    // m_iconShown tells "nothing drawn yet" from "drawn without bytes". On first use both sides
    // are nullopt and compare equal, so without the flag the fallback symbol would be skipped and
    // the frame left empty.
    if (m_iconShown && m_iconBytes == bytes)
        return;
    m_iconBytes = bytes;
    m_iconShown = true;
    while (Gtk::Widget* child = m_iconFrame->get_first_child())
        m_iconFrame->remove(*child);
    if (bytes) {
        try {
            auto texture = Gdk::Texture::create_from_bytes(Glib::Bytes::create(bytes->data(), bytes->size()));
            auto* picture = Gtk::make_managed<Gtk::Image>(texture);
            picture->set_pixel_size(iconSide);
            m_iconFrame->append(*picture);
            return;
        } catch (const Glib::Error&) {
            // An icon that cannot be decoded shows the symbol.
        }
    }
    // Reached with no bytes or with bytes that failed to decode. The symbol's 14 plus a margin of
    // 2 on each side fills the same 18 as a real icon.
    auto* symbol = Gtk::make_managed<SymbolImage>("puzzlepiece.extension.fill", iconSide - 4);
    symbol->set_margin(2);
    m_iconFrame->append(*symbol);
}

}
