/*
 * Builds a research thread's page once in the constructor, then keeps it current through three
 * update methods bound to the tab's observable values. updateHeader handles the title and the
 * synthesis button, updateAnswer the rendered synthesis, and rebuildCards the grid, the page count
 * and the empty hint. Changes inside a child tab do not rebuild at once: they schedule a single
 * idle turn that does. Clicks go outwards, to the browser store for cards and links and to the
 * agent hook for the synthesis. The m_appeared flag separates cards that wait for the entrance
 * from those created later.
 */
#include "pages/ThreadPage.h"

#include "agents/AgentHooks.h"
#include "agents/views/AgentMascotView.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/InlineMarkdown.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VnPrimaryButtonStyle.h"
#include "pages/EmptyHint.h"
#include "pages/LibraryLists.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFavicon.h"
#include "pages/PageFrame.h"
#include "pages/PageLabels.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "platform/Url.h"
#include "storage/SettingsStore.h"

#include <algorithm>

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <pango/pango.h>

namespace vantrel {

namespace {

constexpr const char* threadSymbol = "point.3.connected.trianglepath.dotted";

// The synthesis as Pango markup: inline Markdown, every run escaped, only
// web links live; text that still does not parse shows as written.
std::string answerMarkup(const std::string& text)
{
    // Pango accepts only valid UTF-8, so broken bytes are mended before the Markdown step. Because
    // the length is passed, an embedded NUL byte counts as invalid too. The mended copy belongs to
    // the caller, hence the g_free.
    std::string valid = text;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        valid = mended;
        g_free(mended);
    }
    // Pango itself has no links (the label reads them): the same text with
    // plain underlines stands in for the check.
    std::string checked = inlineMarkdownToPango(valid, MarkdownLinks::underlined);
    // The parse is only a test, so every output argument is null. When it fails, the escaped text
    // is returned, because markup that does not parse would not display in the label.
    if (pango_parse_markup(checked.c_str(), static_cast<int>(checked.size()), 0, nullptr, nullptr, nullptr, nullptr))
        return inlineMarkdownToPango(valid, MarkdownLinks::web);
    return escapePangoMarkup(valid);
}

}

// rebuildCards passes the size of the same list it made the cards from, so the number and the grid
// agree.
std::string ThreadPage::countText(size_t count)
{
    return countedL(static_cast<int64_t>(count), "%d page dans ce fil", "%d pages dans ce fil");
}

// Every widget is created before the first update runs, since the update methods use the member
// pointers without testing them. A null tab is accepted: the page then follows only the agents
// setting and shows the fallback title and the empty hint.
ThreadPage::ThreadPage(PageEnvironment& environment, const std::shared_ptr<BrowserTab>& tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_environment(environment)
    , m_tab(tab)
{
    add_css_class("vn-thread-page");
    // The same wash as the other library pages, so the text reads in both schemes.
    add_css_class("vn-page");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_overlay_scrolling(false);
    scroller->set_vexpand(true);
    m_column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
    m_column->set_margin(32);
    m_column->set_valign(Gtk::Align::START);
    scroller->set_child(*Gtk::make_managed<WidthClamp>(*m_column, 900));
    append(*scroller);

    // Header: badge, "FIL" and the title, the synthesis button.
    m_header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* badge = Gtk::make_managed<Gtk::Box>();
    badge->add_css_class("vn-thread-badge");
    badge->set_size_request(50, 50);
    badge->set_hexpand(false);
    badge->set_halign(Gtk::Align::START);
    badge->set_valign(Gtk::Align::CENTER);
    auto* symbol = Gtk::make_managed<SymbolImage>(threadSymbol, 22, FontWeight::semibold);
    symbol->set_hexpand(true);
    symbol->set_vexpand(true);
    symbol->set_halign(Gtk::Align::CENTER);
    symbol->set_valign(Gtk::Align::CENTER);
    badge->append(*symbol);
    m_header->append(*badge);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    titles->set_valign(Gtk::Align::CENTER);
    titles->set_hexpand(true);
    auto* kicker = pageLabel(L("FIL"), FontWeight::bold, 11);
    kicker->add_css_class("vn-thread-kicker");
    titles->append(*kicker);
    m_title = Gtk::make_managed<Gtk::Label>();
    m_title->set_xalign(0);
    m_title->set_wrap(true);
    m_title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The two-line limit takes effect only because the label both wraps and ellipsizes; GTK
    // ignores it otherwise.
    m_title->set_lines(2);
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    applyFont(*m_title, displayFontName(FontWeight::medium), 28);
    titles->append(*m_title);
    m_header->append(*titles);
    m_column->append(*m_header);

    // The synthesis card, shown while the thread has one.
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    card->add_css_class("vn-thread-answer");
    auto* mascot = Gtk::make_managed<AgentMascotView>(AgentKind::zidore, AgentActivity::idle, 28);
    mascot->set_valign(Gtk::Align::START);
    card->append(*mascot);
    m_answer = Gtk::make_managed<Gtk::Label>();
    m_answer->set_xalign(0);
    m_answer->set_wrap(true);
    m_answer->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_answer->set_selectable(true);
    m_answer->set_hexpand(true);
    m_answer->add_css_class("vn-thread-answer-text");
    applyFont(*m_answer, uiFontName(FontWeight::regular), 14);
    // A link of the synthesis opens in a browser tab, never through the
    // desktop's handler of addresses.
    m_answer->signal_activate_link().connect(sigc::mem_fun(*this, &ThreadPage::openLink), false);
    card->append(*m_answer);
    m_answerCard = card;
    m_column->append(*card);

    m_count = pageLabel("", FontWeight::semibold, 12, TextTone::secondary);
    m_column->append(*m_count);

    m_grid = Gtk::make_managed<Gtk::FlowBox>();
    m_grid->set_selection_mode(Gtk::SelectionMode::NONE);
    m_grid->set_homogeneous(true);
    // Between these bounds the width decides. Cards ask for at least 230 with 14 between them, so
    // a grid 800 wide holds at most three: 3 × 230 + 2 × 14 = 718, while four would need 962.
    m_grid->set_min_children_per_line(1);
    m_grid->set_max_children_per_line(12);
    m_grid->set_column_spacing(14);
    m_grid->set_row_spacing(14);
    m_grid->set_valign(Gtk::Align::START);
    m_column->append(*m_grid);

    m_emptyHint = Gtk::make_managed<EmptyHint>(threadSymbol, "Les pages que vous ouvrez depuis ce fil viendront s'y ranger.");
    m_column->append(*m_emptyHint);

    // The synthesis has two followers because it changes two places: the card's text, and the
    // button, whose title turns from creating to updating.
    if (tab) {
        m_tabConnections += tab->title.changed().connect(sigc::mem_fun(*this, &ThreadPage::updateHeader));
        m_tabConnections += tab->threadAnswer.changed().connect(sigc::mem_fun(*this, &ThreadPage::updateAnswer));
        m_tabConnections += tab->threadAnswer.changed().connect(sigc::mem_fun(*this, &ThreadPage::updateHeader));
        m_tabConnections += tab->children.changed().connect(sigc::mem_fun(*this, &ThreadPage::rebuildCards));
    }
    m_tabConnections += environment.settings.aiEnabled.changed().connect(sigc::mem_fun(*this, &ThreadPage::updateHeader));
    // These calls fill the page from the present values. They come before the map handler is
    // connected, so the first cards are made while m_appeared is still false and carry the waiting
    // class.
    updateHeader();
    updateAnswer();
    rebuildCards();
    // The cards there when the page comes on screen come in one after
    // another; later ones arrive in place.
    signal_map().connect(sigc::mem_fun(*this, &ThreadPage::appearOnce));
}

// A widget is mapped again each time it returns to the screen, so the flag limits the entrance to
// the first time. It is set before the loop, and any card made from then on lacks the waiting
// class.
void ThreadPage::appearOnce()
{
    if (m_appeared)
        return;
    m_appeared = true;
    bool still = m_environment.settings.reduceMotion.get();
    for (size_t index = 0; index < m_cards.size(); ++index) {
        Gtk::Button* card = m_cards[index];
        if (still) {
            card->remove_css_class("vn-thread-card-waiting");
            continue;
        }
        // Each card starts 30 ms after the one before: 0, 30, 60 and so on. The timer holds a bare
        // card pointer, which is only compared with the current cards until it is found among
        // them; the page's guard is tested first because m_cards belongs to the page.
        unsigned delay = static_cast<unsigned>(index * 30);
        Glib::signal_timeout().connect_once(
            [this, card, guard = std::weak_ptr<bool>(m_alive)] {
                // The page may be gone, or its cards rebuilt meanwhile.
                if (guard.lock() && std::find(m_cards.begin(), m_cards.end(), card) != m_cards.end())
                    card->remove_css_class("vn-thread-card-waiting");
            },
            delay);
    }
}

// Safe to call repeatedly: it creates the button when it becomes offered, keeps it while it stays
// so and removes it otherwise. The hook sends no signal here, so its presence is read again at
// each call.
void ThreadPage::updateHeader()
{
    auto tab = m_tab.lock();
    m_title->set_text(tab ? tab->displayTitle() : std::string(L("Fil")));
    bool offered = m_environment.settings.aiEnabled.get() && AgentHooks::threadSynthesis;
    if (!offered) {
        // Removing the managed button from its parent destroys it along with the label inside.
        // Both pointers are therefore cleared together, and the next offer builds a new pair.
        if (m_synthesis)
            m_header->remove(*m_synthesis);
        m_synthesis = nullptr;
        m_synthesisTitle = nullptr;
        return;
    }
    if (!m_synthesis) {
        m_synthesis = Gtk::make_managed<Gtk::Button>();
        m_synthesis->set_valign(Gtk::Align::CENTER);
        m_synthesis->add_css_class("vn-thread-synthesize");
        m_synthesisTitle = Gtk::make_managed<Gtk::Label>();
        // The button is as wide as its longer title from the start: growing
        // when the thread got its synthesis moved it under the pointer and
        // squeezed the thread's title.
        auto* titles = Gtk::make_managed<Gtk::Stack>();
        // A homogeneous stack asks for the size of its largest child, shown or not. The two fixed
        // labels are there only to supply that size; the visible one is m_synthesisTitle, whose
        // text changes below.
        titles->set_hhomogeneous(true);
        titles->set_vhomogeneous(true);
        titles->add(*m_synthesisTitle);
        for (const char* text : { "✦ Synthétiser le fil", "✦ Mettre à jour la synthèse" })
            titles->add(*Gtk::make_managed<Gtk::Label>(L(text)));
        titles->set_visible_child(*m_synthesisTitle);
        m_synthesis->set_child(*titles);
        VnPrimaryButtonStyle::apply(*m_synthesis);
        m_synthesis->signal_clicked().connect(sigc::mem_fun(*this, &ThreadPage::synthesize));
        m_header->append(*m_synthesis);
    }
    bool answered = tab && tab->threadAnswer.get().has_value();
    std::string label = L(answered ? "✦ Mettre à jour la synthèse" : "✦ Synthétiser le fil");
    // A new label is empty, so the first pass sets both the text and the accessible name. Later
    // passes, such as after a change of the thread's title, leave them alone unless the wording
    // differs.
    if (std::string(m_synthesisTitle->get_text()) != label) {
        m_synthesisTitle->set_text(label);
        setAccessibleName(*m_synthesis, label);
    }
}

// The label pointer is set and cleared together with the button, so testing the button covers
// both. The result is empty while no synthesis is offered.
std::string ThreadPage::synthesisTitle() const
{
    return m_synthesis ? std::string(m_synthesisTitle->get_text()) : std::string();
}

void ThreadPage::updateAnswer()
{
    auto tab = m_tab.lock();
    // The two branches yield a temporary optional, which the const reference keeps alive to the
    // end of the method. A missing tab is thus treated like a thread without a synthesis: the card
    // is hidden and its text emptied.
    const auto& answer = tab ? tab->threadAnswer.get() : std::optional<std::string>();
    m_answerCard->set_visible(answer.has_value());
    m_answer->set_markup(answer ? answerMarkup(*answer) : std::string());
}

void ThreadPage::synthesize()
{
    // The click returns at once; the engine writes the tab when it ends and
    // holds it weakly meanwhile. Each click is one more run.
    auto tab = m_tab.lock();
    // This method is public and can be called with no button on show, so the tab and the hook are
    // both checked here.
    if (tab && AgentHooks::threadSynthesis)
        AgentHooks::threadSynthesis(tab, m_environment.browser);
}

// Handles a click in the synthesis. The address must pass the web link test and then parse as a
// Url; if either fails, nothing opens. Returning true stops GTK's own handler, which this one
// precedes because it was connected with after set to false.
bool ThreadPage::openLink(const Glib::ustring& address)
{
    std::string text = address;
    if (isWebLinkAddress(text)) {
        if (auto url = Url::parse(text))
            openRecordInNewTab(m_environment.browser, url);
    }
    // Handled in every case: nothing reaches the desktop's launcher.
    return true;
}

void ThreadPage::rebuildCards()
{
    // The old children's connections go first; otherwise each rebuild would add another set, and
    // tabs that left the thread would still trigger redraws.
    m_childConnections.clear();
    while (auto* child = m_grid->get_first_child())
        m_grid->remove(*child);
    // Emptying the grid has destroyed the managed cards, so these pointers must go before anything
    // reads them.
    m_cards.clear();
    auto tab = m_tab.lock();
    std::vector<std::shared_ptr<BrowserTab>> children = tab ? tab->children.get() : std::vector<std::shared_ptr<BrowserTab>> {};
    for (size_t index = 0; index < children.size(); ++index) {
        auto* card = makeCard(children[index], index);
        m_cards.push_back(card);
        m_grid->append(*card);
        // A child's new title or address redraws the cards (on the next
        // turn: the change may come from inside a card's own click).
        auto redraw = [this] {
            // Several changes in one turn, such as a new address, title and favicon after a
            // navigation, lead to one rebuild: the first sets the flag and the others return here.
            if (m_cardsScheduled)
                return;
            m_cardsScheduled = true;
            // Tied to the page: a page gone before the idle turn draws nothing.
            Glib::signal_idle().connect(sigc::mem_fun(*this, &ThreadPage::idleRebuildCards));
        };
        m_childConnections += children[index]->title.changed().connect(redraw);
        m_childConnections += children[index]->url.changed().connect(redraw);
        m_childConnections += children[index]->favicon.changed().connect(redraw);
    }
    m_count->set_text(countText(children.size()));
    // The grid and the hint depend on the same list, so exactly one of them is visible.
    m_grid->set_visible(!children.empty());
    m_emptyHint->set_visible(children.empty());
}

// The flag is lowered before the rebuild so that a later change can schedule another turn; left
// up, it would block every further redraw. Returning false removes the idle source.
bool ThreadPage::idleRebuildCards()
{
    m_cardsScheduled = false;
    rebuildCards();
    return false;
}

// Builds the card for one child. The index counts from zero and is shown plus one, so the first
// page is numbered 1. A child without an address has no host, and the favicon is then given the
// title alone.
Gtk::Button* ThreadPage::makeCard(const std::shared_ptr<BrowserTab>& child, size_t index)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("vn-thread-card");
    if (!m_appeared)
        button->add_css_class("vn-thread-card-waiting");
    button->set_size_request(cardMinimumWidth, cardHeight);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    column->set_valign(Gtk::Align::START);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    const auto& url = child->url.get();
    std::optional<std::string> host = url ? url->host() : std::nullopt;
    std::string title = child->displayTitle();
    row->append(*Gtk::make_managed<PageFavicon>(host, title, 18));
    auto* hostLabel = pageLabel(hostWithoutWww(host), FontWeight::regular, 11, TextTone::secondary);
    hostLabel->set_hexpand(true);
    row->append(*hostLabel);
    row->append(*pageLabel(std::to_string(index + 1), FontWeight::bold, 10, TextTone::tertiary));
    column->append(*row);
    column->append(*pageLabel(title, FontWeight::medium, 14, TextTone::primary, 3));
    button->set_child(*column);
    setAccessibleName(*button, title);
    PressableStyle::apply(*button);
    // A weak reference keeps the card from holding a closed tab alive; a click after the tab has
    // gone does nothing.
    std::weak_ptr<BrowserTab> weakChild = child;
    button->signal_clicked().connect([this, weakChild] {
        if (auto page = weakChild.lock())
            m_environment.browser.select(page);
    });
    return button;
}

}
