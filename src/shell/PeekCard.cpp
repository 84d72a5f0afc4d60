/*
 * Shows a peeked tab as a card over a darkened backdrop: a header with buttons, the page and a
 * loading bar. The constructor builds the widgets and ties the peek's observables to
 * updateHeader() and updateLoading(), which it also runs once to fill them. The buttons, Escape
 * and a backdrop click only ask the store; PaneView follows the store's peek and removes the card.
 * Layout, drawing and the click test all take the card's place from cardFrame(), so they agree.
 * The first mapping starts m_entrance, whose changes redraw the widget.
 */
#include "shell/PeekCard.h"

#include "design/ChildRelease.h"
#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/ZelthLoadingBar.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"

// The web layer's header names WebKit types without including WebKit.
#include <webkit/webkit.h>

#include "web/WebViewHost.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

std::string withoutWww(std::string host)
{
    for (size_t at = host.find("www."); at != std::string::npos; at = host.find("www.", at))
        host.erase(at, 4);
    return host;
}

}

PeekCard::PeekCard(BrowserStore& store, std::shared_ptr<BrowserTab> peek)
    : m_store(store)
    , m_peek(std::move(peek))
{
    add_css_class("vn-peek");
    releaseChildrenOnDestroy(*this);
    // Keeps the drawing inside the pane when the card's minimum size is larger than the room it
    // has.
    set_overflow(Gtk::Overflow::HIDDEN);

    m_header.add_css_class("vn-peek-header");
    m_iconSlot = Gtk::make_managed<Gtk::Box>();
    m_iconSlot->set_valign(Gtk::Align::CENTER);
    m_header.append(*m_iconSlot);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    applyFont(m_title, uiFontName(FontWeight::semibold), 12.5);
    m_title.set_halign(Gtk::Align::START);
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_title.set_single_line_mode(true);
    applyFont(m_host, uiFontName(FontWeight::regular), 10.5);
    m_host.set_halign(Gtk::Align::START);
    m_host.add_css_class("vn-secondary");
    texts->append(m_title);
    texts->append(m_host);
    m_header.append(*texts);

    m_beside = Gtk::make_managed<Gtk::Button>();
    m_beside->add_css_class("flat");
    m_beside->add_css_class("vn-peek-beside");
    auto* besideContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    besideContent->append(*Gtk::make_managed<SymbolImage>("rectangle.split.2x1", 12, FontWeight::medium));
    auto* besideLabel = Gtk::make_managed<Gtk::Label>(L("À côté"));
    applyFont(*besideLabel, uiFontName(FontWeight::medium), 12);
    besideContent->append(*besideLabel);
    m_beside->set_child(*besideContent);
    setTooltip(*m_beside, L("Ouvrir en vue côte à côte"));
    setAccessibleName(*m_beside, L("À côté"));
    m_beside->set_valign(Gtk::Align::CENTER);
    m_beside->signal_clicked().connect([this] { m_store.promotePeek(BrowserStore::PeekPromotion::toSecondaryPane); });
    m_header.append(*m_beside);

    m_keep = Gtk::make_managed<Gtk::Button>(L("Garder en onglet"));
    VnPrimaryButtonStyle::apply(*m_keep, true);
    setAccessibleName(*m_keep, L("Garder en onglet"));
    m_keep->set_valign(Gtk::Align::CENTER);
    m_keep->signal_clicked().connect([this] { m_store.promotePeek(BrowserStore::PeekPromotion::toNewTab); });
    m_header.append(*m_keep);

    m_close = Gtk::make_managed<ChromeIconButton>("xmark", L("Fermer (Échap)"), false, 11, [this] { m_store.closePeek(); });
    m_close->set_valign(Gtk::Align::CENTER);
    m_header.append(*m_close);

    m_card.add_css_class("vn-peek-card");
    m_card.set_overflow(Gtk::Overflow::HIDDEN);
    m_card.append(m_header);
    // The peek may be null: the card then has no page, and the update methods show empty texts and
    // no progress.
    if (m_peek) {
        m_page = WebViewHost::create(m_peek);
        m_page->set_vexpand(true);
        m_card.append(*m_page);
    }
    m_loadingBar = Gtk::make_managed<ZelthLoadingBar>(0, false);
    m_loadingBar->set_can_target(false);
    m_card.append(*m_loadingBar);
    // The card is a member parented by hand, so this class must also size it, draw it and release
    // it in the destructor.
    m_card.set_parent(*this);

    // The backdrop closes the peek; the card keeps its own clicks.
    auto backdrop = Gtk::GestureClick::create();
    backdrop->signal_released().connect([this](int, double x, double y) {
        auto frame = cardFrame(get_width(), get_height());
        // The gesture sits on the whole widget, so it can see clicks on the card too. The right
        // and bottom edges are exclusive: x equal to the frame's left plus its width is already
        // backdrop.
        bool inCard = x >= frame.get_x() && x < frame.get_x() + frame.get_width() && y >= frame.get_y() && y < frame.get_y() + frame.get_height();
        if (!inCard)
            backdropClicked();
    });
    add_controller(backdrop);

    // Escape closes it, even while the peeked page has the focus.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // Local scope acts while the focus is in this widget or below it. The callback's true marks
    // the key as handled, so it doesn't go on to the page.
    shortcuts->set_scope(Gtk::ShortcutScope::LOCAL);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        m_store.closePeek();
        return true;
    })));
    add_controller(shortcuts);

    m_entrance.changed().connect(sigc::mem_fun(*this, &PeekCard::queue_draw));
    if (m_peek) {
        // The peek is shared and may outlive the card, so its connections are kept in
        // m_connections, unlike the one to the card's own m_entrance.
        m_connections += m_peek->title.changed().connect(sigc::mem_fun(*this, &PeekCard::updateHeader));
        m_connections += m_peek->url.changed().connect(sigc::mem_fun(*this, &PeekCard::updateHeader));
        m_connections += m_peek->isLoading.changed().connect(sigc::mem_fun(*this, &PeekCard::updateLoading));
        m_connections += m_peek->progress.changed().connect(sigc::mem_fun(*this, &PeekCard::updateLoading));
    }
    updateHeader();
    updateLoading();

    // Appearing sets `shown`, which grows the card and darkens the backdrop.
    signal_map().connect([this] {
        // A widget can be mapped again, for instance after its window was hidden; the flag keeps
        // the entrance to the first time.
        if (m_shown)
            return;
        m_shown = true;
        m_entrance.animateTo(1, entranceSpring);
    });
}

PeekCard::~PeekCard()
{
    unparentChildren(*this);
}

void PeekCard::updateHeader()
{
    // Empty without a peek, without a URL or when the URL has no host. The label then shows
    // nothing, while the icon still gets the title.
    std::optional<std::string> host = m_peek && m_peek->url.get() ? m_peek->url.get()->host() : std::nullopt;
    std::string title = m_peek ? m_peek->displayTitle() : std::string();
    m_title.set_text(title);
    m_host.set_text(withoutWww(host.value_or(std::string())));
    // The icon is built anew from host and title, so the slot is emptied first; otherwise each
    // title change would add another icon beside the last.
    while (auto* child = m_iconSlot->get_first_child())
        m_iconSlot->remove(*child);
    m_iconSlot->append(*Gtk::make_managed<FaviconView>(host, title, 16));
}

void PeekCard::updateLoading()
{
    bool loading = m_peek && m_peek->isLoading.get();
    m_loadingBar->setProgress(m_peek ? m_peek->progress.get() : 0);
    m_loadingBar->setLoadVisible(loading);
    // The widget itself is hidden as well, so it takes no room in the card, and loadingBarShown()
    // reads this visibility.
    m_loadingBar->set_visible(loading);
}

bool PeekCard::loadingBarShown() const
{
    return m_loadingBar->get_visible();
}

void PeekCard::backdropClicked()
{
    m_store.closePeek();
}

Gdk::Rectangle PeekCard::cardFrame(int width, int height)
{
    int x = static_cast<int>(horizontalMargin);
    int y = static_cast<int>(verticalMargin);
    // A pane narrower or lower than its two margins gives a size of 0 rather than a negative one;
    // no point then lies in the card, and any click counts as backdrop.
    return Gdk::Rectangle(x, y, std::max(0, width - 2 * x), std::max(0, height - 2 * y));
}

void PeekCard::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // The card fills whatever the pane gives it.
    minimum = 0;
    // Asks for the margins alone, so the page's own size has no say in the pane's.
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 2 * static_cast<int>(horizontalMargin) : 2 * static_cast<int>(verticalMargin);
    minimumBaseline = naturalBaseline = -1;
}

void PeekCard::size_allocate_vfunc(int width, int height, int baseline)
{
    auto frame = cardFrame(width, height);
    // The card keeps a minimum size of its own; in a tiny pane it is clipped.
    int minimumWidth = 0;
    int minimumHeight = 0;
    int ignored = 0;
    m_card.measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, ignored, ignored, ignored);
    m_card.measure(Gtk::Orientation::VERTICAL, -1, minimumHeight, ignored, ignored, ignored);
    // GTK expects a child to get at least its minimum, so the card grows to the right and down
    // from a fixed corner. snapshot_vfunc() still clips to the plain cardFrame().
    frame.set_width(std::max(frame.get_width(), minimumWidth));
    frame.set_height(std::max(frame.get_height(), minimumHeight));
    m_card.size_allocate(frame, baseline);
}

void PeekCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    // The bound of 1.2 leaves room for a spring that overshoots: the scale may reach 0.94 + 0.06 *
    // 1.2 = 1.012, while the opacities below are capped at 1.
    double amount = std::clamp(m_entrance.value(), 0.0, 1.2);
    double width = get_width();
    double height = get_height();
    // Painted before the scaling, so the backdrop covers the whole widget from the first frame. At
    // amount 0.5 it is black at 0.14, with the card at scale 0.97 and half opacity.
    drawing::fillRounded(snapshot, drawing::rect(0, 0, width, height), 0, Color { 0, 0, 0, 0.28 * std::min(amount, 1.0) });

    auto frame = cardFrame(get_width(), get_height());
    auto bounds = drawing::rect(frame.get_x(), frame.get_y(), frame.get_width(), frame.get_height());
    double scale = 0.94 + 0.06 * amount;
    gtk_snapshot_save(snapshot);
    gtk_snapshot_push_opacity(snapshot, std::clamp(amount, 0.0, 1.0));
    // The widget's centre is also the card's, since opposite margins are equal, so the card grows
    // evenly on all sides.
    graphene_point_t center = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2));
    gtk_snapshot_translate(snapshot, &center);
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
    gtk_snapshot_translate(snapshot, &back);
    // Comes before the clip, which would cut away the part outside the card; the light outline
    // follows after the clip is popped, so it lies over the page.
    drawing::shadow(snapshot, bounds, cornerRadius, Color { 0, 0, 0, 0.30 }, 40, 0, 18);
    GskRoundedRect clip = drawing::roundedRect(bounds, cornerRadius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    snapshot_child(m_card, snapshotRef);
    gtk_snapshot_pop(snapshot);
    drawing::strokeInside(snapshot, bounds, cornerRadius, 0.8, Color { 1, 1, 1, 0.25 });
    // Ends the opacity pushed before the scaling. Pops must mirror the pushes, inside the save and
    // restore pair.
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

}
