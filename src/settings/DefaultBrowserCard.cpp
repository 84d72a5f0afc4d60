/*
 * Shows whether Vantrel is the default browser and offers a button to make it so when it is not.
 * retest asks DefaultBrowser for the current state and passes it to show, which swaps the texts
 * and the badge or button. This happens at construction, each time ApplicationReturn signals that
 * the program became active, and when a request started by makeDefault is answered. m_shown and
 * m_isDefault record what is on view, so an unchanged answer leaves the widgets alone.
 */
#include "settings/DefaultBrowserCard.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "settings/ApplicationReturn.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

namespace vantrel {

namespace {

// The program's mark: the globe on the default accent gradient.
class VantrelLogo : public DecoratedBin {
public:
    explicit VantrelLogo(double size)
        : m_size(size)
    {
        add_css_class("vn-vantrel-logo");
        set_size_request(static_cast<int>(size), static_cast<int>(size));
        set_valign(Gtk::Align::CENTER);
        auto* globe = Gtk::make_managed<SymbolImage>("globe", size * 0.52, FontWeight::semibold);
        globe->set_halign(Gtk::Align::CENTER);
        globe->set_valign(Gtk::Align::CENTER);
        setChild(globe);
    }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override
    {
        // The requested size is only a minimum. Centring a square of m_size keeps the mark's shape
        // when the widget gets more room: at 60 wide and 46 high, a 46-point mark starts at x = 7.
        graphene_rect_t bounds = drawing::rect((width - m_size) / 2, (height - m_size) / 2, m_size, m_size);
        double radius = m_size * 0.26;
        // The shadow comes first so that the gradient covers its middle. Radius, blur and offset
        // are fractions of m_size, so the mark keeps its proportions at any size.
        drawing::shadow(snapshot, bounds, radius, Color::fromHex("#E05A80").withOpacity(0.30), m_size * 0.08, 0, m_size * 0.04);
        drawing::fillRoundedGradient(snapshot, bounds, radius,
            LinearGradient::evenlySpaced({ Color::fromHex("#F28A5C"), Color::fromHex("#EB6371"), Color::fromHex("#E05A80") },
                UnitPoint::topLeading(), UnitPoint::bottomTrailing()));
    }

private:
    double m_size;
};

}

DefaultBrowserCard::DefaultBrowserCard(std::string desktopID)
    : m_desktopID(std::move(desktopID))
    , m_self(std::make_shared<DefaultBrowserCard*>(this))
{
    add_css_class("vn-default-browser-card");
    set_hexpand(true);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    row->set_margin(16);
    row->append(*Gtk::make_managed<VantrelLogo>(46));

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    m_title = Gtk::make_managed<Gtk::Label>();
    m_title->add_css_class("vn-default-browser-title");
    m_title->set_xalign(0);
    m_title->set_wrap(true);
    applyFont(*m_title, uiFontName(FontWeight::semibold), 14);
    texts->append(*m_title);
    m_detail = Gtk::make_managed<Gtk::Label>();
    m_detail->add_css_class("vn-default-browser-detail");
    m_detail->add_css_class("vn-secondary");
    m_detail->set_xalign(0);
    m_detail->set_wrap(true);
    m_detail->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    applyFont(*m_detail, uiFontName(FontWeight::regular), 11.5);
    texts->append(*m_detail);
    // Said when the desktop did not take the registration; hidden otherwise.
    m_failure = Gtk::make_managed<Gtk::Label>();
    m_failure->add_css_class("vn-default-browser-failure");
    m_failure->set_xalign(0);
    m_failure->set_wrap(true);
    m_failure->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_failure->set_visible(false);
    applyFont(*m_failure, uiFontName(FontWeight::medium), 11.5);
    texts->append(*m_failure);
    row->append(*texts);

    // A box of its own for the badge or the button lets show swap them without disturbing the rest
    // of the row.
    m_trailingSlot = Gtk::make_managed<Gtk::Box>();
    m_trailingSlot->set_valign(Gtk::Align::CENTER);
    row->append(*m_trailingSlot);
    setChild(row);

    // The default browser can be changed elsewhere while the program is in the background, hence
    // the new test on return. track_obj ties the connection to the card, so the shared signal
    // drops it when the card is destroyed.
    ApplicationReturn::shared().becameActive().connect(sigc::track_obj([this] { retest(); }, *this));
    // The title and detail have no text, and the trailing slot is empty, until this first test.
    retest();
}

// An answer to makeDefault may arrive late. Clearing the shared pointer tells its callback that
// the card can no longer be used.
DefaultBrowserCard::~DefaultBrowserCard()
{
    *m_self = nullptr;
}

void DefaultBrowserCard::retest()
{
    show(DefaultBrowser::isDefaultBrowser(m_desktopID));
}

void DefaultBrowserCard::show(bool isDefault)
{
    // m_shown is false until the first call, so the first answer is drawn even when it equals the
    // initial m_isDefault.
    if (m_shown && isDefault == m_isDefault)
        return;
    m_shown = true;
    m_isDefault = isDefault;
    // The slot holds at most one of the button and the badge. Both are managed widgets that go
    // away once removed, so each pointer is reset at once and cannot be removed twice.
    if (m_button) {
        m_trailingSlot->remove(*m_button);
        m_button = nullptr;
    }
    if (m_badge) {
        m_trailingSlot->remove(*m_badge);
        m_badge = nullptr;
    }
    if (isDefault) {
        m_title->set_text(L("Vantrel est votre navigateur"));
        m_detail->set_text(L("Liens des mails, des messages et des apps, pages HTML et PDF s'ouvrent dans Vantrel."));
        auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        badge->add_css_class("vn-default-browser-badge");
        badge->append(*Gtk::make_managed<SymbolImage>("checkmark.seal.fill", 12, FontWeight::semibold));
        auto* label = Gtk::make_managed<Gtk::Label>(L("Par défaut"));
        applyFont(*label, uiFontName(FontWeight::semibold), 12);
        badge->append(*label);
        m_badge = badge;
        m_trailingSlot->append(*m_badge);
    } else {
        m_title->set_text(L("Faire de Vantrel votre navigateur"));
        m_detail->set_text(L("Tous les liens de cet ordinateur s'ouvriront dans Vantrel, avec son bouclier."));
        m_button = Gtk::make_managed<Gtk::Button>(L("Définir par défaut"));
        m_button->add_css_class("suggested-action");
        m_button->add_css_class("vn-default-browser-button");
        setAccessibleName(*m_button, L("Définir par défaut"));
        // The button is made anew each time the card turns to this state, so its handler has to be
        // connected here and not in the constructor.
        m_button->signal_clicked().connect(sigc::mem_fun(*this, &DefaultBrowserCard::makeDefault));
        m_trailingSlot->append(*m_button);
    }
}

void DefaultBrowserCard::makeDefault()
{
    // The button stays: a second press starts a second request. Only the
    // desktop's answer afterwards changes the card.
    std::weak_ptr<DefaultBrowserCard*> self = m_self;
    // A message from an earlier attempt must not stand while a new one is running.
    m_failure->set_visible(false);
    // The callback carries a weak pointer instead of the card itself, so a pending request neither
    // keeps the card alive nor depends on it. When the answer comes, the card tests the real state
    // again rather than inferring it from the absence of a failure, then shows the failure text or
    // hides its label.
    DefaultBrowser::makeDefaultBrowser(
        [self](std::optional<std::string> failure) {
            // The lock fails once the card's members are gone, and the inner pointer is null from
            // the moment its destructor has run its body.
            auto card = self.lock();
            if (!card || !*card)
                return;
            (*card)->retest();
            (*card)->m_failure->set_text(failure.value_or(""));
            (*card)->m_failure->set_visible(failure.has_value());
        },
        m_desktopID);
}

void DefaultBrowserCard::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    // A faint layer of the widget's foreground colour, unlike a fixed grey, suits light and dark
    // themes alike.
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    drawing::fillRounded(snapshot, drawing::rect(0, 0, width, height), cornerRadius, primary.withOpacity(0.04));
}

void DefaultBrowserCard::drawInFront(GtkSnapshot* snapshot, double width, double height)
{
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    // The line lies inside the bounds and uses the same corner radius as the fill, so the two
    // edges coincide.
    drawing::strokeInside(snapshot, drawing::rect(0, 0, width, height), cornerRadius, 0.6, primary.withOpacity(0.07));
}

}
