/*
 * Builds a sheet's frame and the window that shows it. The close button, the OK button and Escape
 * all end in performClose(), which runs the caller's action or closes the window. A window from
 * newSheetWindow() only hides when closed, and presentSheetWindow() hangs the caller's callback
 * and the deletion on that hide. Call the two in that order, and present a window once, as each
 * call adds another hide handler.
 */
#include "design/VnSheetChrome.h"

#include "design/Accessibility.h"
#include "design/ColorScheme.h"
#include "design/SymbolImage.h"
#include "design/VnPrimaryButtonStyle.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcuttrigger.h>
#include <gtkmm/window.h>

namespace vantrel {

VnSheetChrome::VnSheetChrome(Gtk::Widget& content, bool ok, bool escapes, std::function<void()> close)
    : m_close(std::move(close))
{
    add_css_class("vn-sheet-chrome");
    // The bin layout gives the single overlay child the whole area, so this class needs no
    // measuring or allocation of its own.
    set_layout_manager(Gtk::BinLayout::create());

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // The content takes all spare height, which keeps the OK bar at the bottom edge.
    content.set_vexpand(true);
    stack->append(content);
    if (ok) {
        auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        bar->set_margin_start(16);
        bar->set_margin_end(16);
        bar->set_margin_bottom(14);
        bar->set_margin_top(2);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        // The empty box takes the spare width and so pushes the OK button to the trailing end.
        spacer->set_hexpand(true);
        bar->append(*spacer);
        m_okButton = Gtk::make_managed<Gtk::Button>();
        auto* label = Gtk::make_managed<Gtk::Label>(L("OK"));
        label->set_size_request(44, -1);
        m_okButton->set_child(*label);
        VnPrimaryButtonStyle::apply(*m_okButton, true);
        setAccessibleName(*m_okButton, L("OK"));
        m_okButton->signal_clicked().connect(sigc::mem_fun(*this, &VnSheetChrome::performClose));
        bar->append(*m_okButton);
        stack->append(*bar);
    }

    m_overlay = Gtk::make_managed<Gtk::Overlay>();
    m_overlay->set_child(*stack);

    m_closeButton = Gtk::make_managed<Gtk::Button>();
    m_closeButton->add_css_class("vn-button");
    m_closeButton->add_css_class("vn-sheet-close");
    m_closeButton->set_focus_on_click(false);
    m_closeButton->set_halign(Gtk::Align::END);
    m_closeButton->set_valign(Gtk::Align::START);
    m_closeButton->set_margin(static_cast<int>(closeButtonMargin));
    m_closeButton->set_size_request(static_cast<int>(closeButtonSize), static_cast<int>(closeButtonSize));
    auto* cross = Gtk::make_managed<SymbolImage>("xmark", 10, FontWeight::bold);
    cross->add_css_class("vn-secondary");
    cross->set_halign(Gtk::Align::CENTER);
    cross->set_valign(Gtk::Align::CENTER);
    m_closeButton->set_child(*cross);
    std::string closeLabel = L("Fermer");
    setTooltip(*m_closeButton, closeLabel);
    setAccessibleName(*m_closeButton, closeLabel);
    m_closeButton->signal_clicked().connect(sigc::mem_fun(*this, &VnSheetChrome::performClose));
    m_overlay->add_overlay(*m_closeButton);
    m_overlay->set_parent(*this);
    m_destroyConnection = signal_destroy().connect([this] { releaseOverlay(); });

    if (escapes) {
        // Escape reaches the sheet's window wherever the focus is.
        m_shortcuts = Gtk::ShortcutController::create();
        // In managed scope the shortcut is handled by the enclosing window rather than by the
        // focused widget. The callback returns true to mark the key as handled.
        m_shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
        auto action = Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            performClose();
            return true;
        });
        m_shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType()), action));
        add_controller(m_shortcuts);
    }
}

VnSheetChrome::~VnSheetChrome()
{
    m_destroyConnection.disconnect();
    if (gobj())
        releaseOverlay();
}

void VnSheetChrome::releaseOverlay()
{
    // Runs from the destroy signal or the destructor; the null pointer makes a second run do
    // nothing.
    if (m_overlay)
        m_overlay->unparent();
    m_overlay = nullptr;
}

void VnSheetChrome::performClose()
{
    // A caller's action replaces the dismissal altogether: the window stays open unless that
    // action closes it.
    if (m_close) {
        m_close();
        return;
    }
    // The dismissal closes the sheet: a window shown for another one. A main
    // window is never closed this way.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()); window && window->get_transient_for())
        window->close();
}

Gtk::Window* newSheetWindow(Gtk::Widget& anchor, const std::string& title, const std::string& cssClass)
{
    // The window is not managed by a parent. Its deletion is set up in presentSheetWindow(), so
    // until then it belongs to the caller.
    auto* sheet = new Gtk::Window();
    sheet->add_css_class("vn-sheet");
    sheet->add_css_class(cssClass);
    sheet->set_title(title);
    sheet->set_modal(true);
    sheet->set_decorated(false);
    sheet->set_resizable(false);
    sheet->set_hide_on_close(true);
    // An anchor outside a window leaves the sheet without a parent, and performClose() without a
    // caller's action then does nothing, as it asks for a transient parent.
    if (auto* parent = dynamic_cast<Gtk::Window*>(anchor.get_root())) {
        sheet->set_transient_for(*parent);
        if (auto application = parent->get_application())
            application->add_window(*sheet);
    }
    setColorScheme(*sheet, colorScheme(anchor));
    return sheet;
}

void presentSheetWindow(Gtk::Window& sheet, Gtk::Widget& chrome, std::function<void()> hidden)
{
    sheet.set_child(chrome);
    sheet.signal_hide().connect([window = &sheet, hidden = std::move(hidden)] {
        if (hidden)
            hidden();
        // The window is still emitting its hide signal here, so deleting it at once would pull it
        // away under its own handler; the idle callback waits until that is over.
        Glib::signal_idle().connect_once([window] { delete window; });
    });
    sheet.present();
}

namespace {

// Searches depth first and tests a widget before its children, so an outer match wins over one
// nested in it, and earlier siblings over later ones.
Gtk::Widget* findBelow(Gtk::Widget& widget, const std::function<bool(Gtk::Widget&)>& matches)
{
    if (matches(widget))
        return &widget;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findBelow(*child, matches))
            return found;
    }
    return nullptr;
}

}

Gtk::Widget* findInSheet(Gtk::Window& sheet, const std::function<bool(Gtk::Widget&)>& matches)
{
    auto* chrome = sheet.get_child();
    return chrome ? findBelow(*chrome, matches) : nullptr;
}

}
