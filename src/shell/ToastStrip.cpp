/*
 * Shows the store's toasts as plain cards, throwing away and rebuilding the whole strip on each
 * change of the list. No card outlives a change, so showToasts() needs no matching of old cards to
 * new toasts, and the constructor uses the same path for its first fill.
 */
#include "shell/ToastStrip.h"

#include "browser/BrowserStore.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace vantrel {

ToastStrip::ToastStrip(BrowserStore& browser)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
    , m_browser(browser)
{
    add_css_class("vn-toast-strip");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::END);
    set_margin_bottom(24);
    m_connections += m_browser.toasts.changed().connect(sigc::mem_fun(*this, &ToastStrip::showToasts));
    showToasts();
}

void ToastStrip::showToasts()
{
    // The first child is asked for again each turn, since remove() has just taken the previous one
    // out of the tree; null ends the loop.
    while (auto* child = get_first_child())
        remove(*child);
    set_visible(!m_browser.toasts.get().empty());
    for (const auto& toast : m_browser.toasts.get()) {
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        card->add_css_class("vn-shell-toast");
        // A named tint such as "orange" doubles as the card's style class, while a hex text cannot
        // serve as one and adds nothing. The empty test must come first, because front() on an
        // empty string is undefined.
        if (!toast.tint.empty() && toast.tint.front() != '#')
            card->add_css_class(toast.tint);
        auto* icon = Gtk::make_managed<SymbolImage>(toast.icon, 16, FontWeight::semibold);
        icon->add_css_class("vn-toast-icon");
        icon->set_valign(Gtk::Align::CENTER);
        card->append(*icon);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        auto* title = Gtk::make_managed<Gtk::Label>(L(toast.title));
        applyFont(*title, uiFontName(FontWeight::semibold), 13);
        title->set_halign(Gtk::Align::START);
        texts->append(*title);
        if (toast.subtitle) {
            auto* subtitle = Gtk::make_managed<Gtk::Label>(L(*toast.subtitle));
            applyFont(*subtitle, uiFontName(FontWeight::regular), 11.5);
            subtitle->add_css_class("vn-secondary");
            subtitle->set_halign(Gtk::Align::START);
            texts->append(*subtitle);
        }
        card->append(*texts);
        // The button needs both parts: a label without an action, or an action without a label,
        // gives a card with texts only.
        if (toast.actionLabel && toast.action) {
            auto* action = Gtk::make_managed<Gtk::Button>(L(*toast.actionLabel));
            action->set_valign(Gtk::Align::CENTER);
            action->signal_clicked().connect([this, id = toast.id, run = toast.action] {
                m_browser.dismissToast(id);
                run();
            });
            card->append(*action);
        }
        append(*card);
    }
}

}
