#include "sidebar/QuietNotice.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>

#include <algorithm>

namespace vantrel {

QuietNotice::QuietNotice(BrowserStore& store, Toast toast)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 9)
    , m_store(store)
    , m_toast(std::move(toast))
{
    add_css_class("vn-quiet-notice");

    auto* badge = Gtk::make_managed<SymbolImage>(badgeSymbol(m_toast), 11, FontWeight::semibold);
    badge->add_css_class("vn-notice-badge");
    if (!m_toast.tint.empty())
        badge->add_css_class("vn-tint-" + m_toast.tint);
    badge->set_size_request(24, 24);
    badge->set_valign(Gtk::Align::CENTER);
    append(*badge);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    texts->set_hexpand(true);
    texts->set_valign(Gtk::Align::CENTER);
    texts->append(*makeLabel(L(m_toast.title), uiFontName(FontWeight::semibold), 11.5, "vn-notice-title"));
    if (m_toast.subtitle) {
        // Two lines in all: a label limits its lines per paragraph, so the
        // line breaks of a subtitle become spaces.
        std::string text = L(*m_toast.subtitle);
        std::replace(text.begin(), text.end(), '\n', ' ');
        auto* subtitle = makeLabel(text, uiFontName(FontWeight::regular), 10.5, "vn-secondary");
        subtitle->set_single_line_mode(false);
        subtitle->set_wrap(true);
        // A word longer than the card (an address, a kept passage without
        // spaces) breaks between characters instead of widening the sidebar.
        subtitle->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        subtitle->set_ellipsize(Pango::EllipsizeMode::END);
        subtitle->set_lines(2);
        subtitle->set_max_width_chars(1);
        texts->append(*subtitle);
    }
    append(*texts);

    if (hasActionButton(m_toast)) {
        auto* label = makeLabel(L(*m_toast.actionLabel), uiFontName(FontWeight::semibold), 10.5);
        // A button, not a line of text: a long label ends short of the
        // card's middle.
        label->set_max_width_chars(maximumActionCharacters);
        m_actionButton = makePressableButton(label, L(*m_toast.actionLabel), [this] {
            // The card may go with the toast: keep what is needed first.
            auto action = m_toast.action;
            action();
            removeToast();
        });
        m_actionButton->add_css_class("vn-notice-action");
        m_actionButton->set_valign(Gtk::Align::CENTER);
        append(*m_actionButton);
    } else {
        m_closeButton = makePressableButton(Gtk::make_managed<SymbolImage>("xmark", 8.5, FontWeight::bold), L("Fermer"),
            [this] { removeToast(); });
        m_closeButton->set_valign(Gtk::Align::CENTER);
        m_closeButton->set_opacity(0);
        append(*m_closeButton);
        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([this](double, double) { setHover(true); });
        motion->signal_leave().connect([this] { setHover(false); });
        add_controller(motion);
    }
    setAccessibleName(*this, L(m_toast.title));
}

std::string QuietNotice::badgeSymbol(const Toast& toast)
{
    return toast.style == Toast::Style::cookie ? std::string("hand.raised.fill") : toast.icon;
}

void QuietNotice::setHover(bool hover)
{
    if (m_closeButton)
        m_closeButton->set_opacity(hover ? 1 : 0);
}

void QuietNotice::removeToast()
{
    // Posted: the store's list change may rebuild the area holding this card.
    auto& store = m_store;
    auto id = m_toast.id;
    Glib::signal_idle().connect_once([&store, id] { store.dismissToast(id); });
}

}
