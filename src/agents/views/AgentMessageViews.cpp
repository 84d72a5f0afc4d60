/*
 * Builds the rows of a conversation as GTK widgets: message bubbles, the typing dots, the foldable
 * action list, the live status row and the approval card. A bubble copies its message, picks a
 * layout from the role once in its constructor, and afterwards takes new text through setText,
 * which for an answer goes on to buildAnswerText to swap dots for text or back. Model text passes
 * through answerMarkup before Pango sees it, while questions and steps are set as plain text.
 * Clicks on sources reach the browser store through a weak pointer, and the approval card reports
 * back through the callback it was given.
 */
#include "agents/views/AgentMessageViews.h"

#include "agents/ToolSupport.h"
#include "agents/views/AgentMascotView.h"
#include "agents/views/AnswerText.h"
#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/GlassCard.h"
#include "design/InlineMarkdown.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"

#include <pango/pango.h>

#include <cmath>

namespace vantrel {

// Converts in two stages so the label is always handed markup Pango can parse. The Markdown result
// is tried first; if Pango rejects it, for instance because its tags do not nest, the text is
// shown literally with its special characters escaped.
std::string answerMarkup(const std::string& text)
{
    // Bytes that are not UTF-8 show as replacement characters.
    std::string valid = text;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        // GLib returns a newly allocated string, so it is copied into the std::string and then
        // freed here.
        gchar* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        valid = mended;
        g_free(mended);
    }
    std::string markup = inlineMarkdownToPango(valid);
    // With no output arguments this is a pure check: the return value tells whether the markup
    // parses, and the result is thrown away.
    if (pango_parse_markup(markup.c_str(), static_cast<int>(markup.size()), 0, nullptr, nullptr, nullptr, nullptr))
        return markup;
    return escapePangoMarkup(valid);
}

TypingDots::TypingDots()
{
    set_content_width(26);
    set_content_height(10);
    set_margin_top(6);
    add_css_class("agent-typing-dots");
    // The dots sit at x = 3, 13 and 23 with radius 3, so they span exactly the 26 points of
    // content width. With s going from 0 to 1, a dot rises 2 points and its opacity goes from 0.5
    // * 0.3 = 0.15 to 0.5. At height 10 the centre moves between y = 6 and y = 4, which keeps the
    // circle inside the area. The colour is read at each draw, so it follows the CSS.
    set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& context, int, int height) {
        auto color = get_style_context()->get_color();
        double t = AgentMascotView::referenceTime();
        for (int index = 0; index < 3; ++index) {
            // The absolute value makes each dot bounce twice per sine period, about every 0.79 s.
            // The 0.7 phase step shifts neighbouring dots by 0.175 s, which gives the wave.
            double s = std::abs(std::sin(4 * t + 0.7 * index));
            context->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), 0.5 * (0.3 + 0.7 * s));
            context->arc(3 + index * 10, height / 2.0 + 1 - 2 * s, 3, 0, 2 * M_PI);
            context->fill();
        }
    });
    // A tick only asks for a redraw. The position comes from the clock read while drawing, so a
    // late or skipped tick does not slow the wave down.
    m_timeline.ticked().connect([this] { queue_draw(); });
    m_timeline.setPaused(false);
}

std::string ActionTrace::countText(size_t count)
{
    return countedL(static_cast<int64_t>(count), "%d action", "%d actions");
}

// The lines are all created here and hidden; toggle() then only flips their visibility, so opening
// the trace builds nothing. Changing the actions later would need a new trace, since nothing
// rebuilds the lines or the count.
ActionTrace::ActionTrace(std::vector<std::string> actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4)
    , m_actions(std::move(actions))
{
    add_css_class("agent-trace");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* chevron = Gtk::make_managed<SymbolImage>("chevron.right", 8, FontWeight::bold);
    m_chevron = chevron;
    row->append(*chevron);
    auto* count = Gtk::make_managed<Gtk::Label>(countText(m_actions.size()));
    count->add_css_class("agent-trace-count");
    row->append(*count);
    m_header = Gtk::make_managed<Gtk::Button>();
    m_header->set_child(*row);
    m_header->add_css_class("flat");
    m_header->add_css_class("agent-plain-button");
    m_header->set_halign(Gtk::Align::START);
    setAccessibleName(*m_header, countText(m_actions.size()));
    m_header->signal_clicked().connect([this] { toggle(); });
    append(*m_header);
    m_lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    for (const auto& action : m_actions) {
        auto* line = Gtk::make_managed<Gtk::Label>("· " + action);
        line->set_xalign(0);
        line->set_wrap(true);
        line->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // The line limit takes effect only on a label that both wraps and ellipsizes, so these
        // settings go together.
        line->set_lines(2);
        line->set_ellipsize(Pango::EllipsizeMode::END);
        line->add_css_class("agent-trace-line");
        m_lines->append(*line);
    }
    m_lines->set_visible(false);
    append(*m_lines);
}

void ActionTrace::toggle()
{
    m_open = !m_open;
    m_lines->set_visible(m_open);
    // The cast holds because the constructor puts a SymbolImage in m_chevron and nothing else
    // assigns it.
    static_cast<SymbolImage*>(m_chevron)->setSymbolName(m_open ? "chevron.down" : "chevron.right");
}

// The role decides which members exist. User and step bubbles set m_text and return early, leaving
// m_answerRow, m_answerText and m_dots null; an agent answer leaves m_text null and uses the other
// three. A user bubble has no mascot either, so mascot() can return null.
AgentBubble::AgentBubble(const AgentMessage& message, std::weak_ptr<BrowserStore> store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
    , m_message(message)
    , m_store(std::move(store))
{
    switch (m_message.role) {
    case AgentMessage::Role::user: {
        add_css_class("agent-user-row");
        auto* label = Gtk::make_managed<Gtk::Label>(m_message.text);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_selectable(true);
        label->set_xalign(0);
        label->add_css_class("agent-user-bubble");
        label->set_halign(Gtk::Align::END);
        label->set_margin_start(40);
        m_text = label;
        append(*label);
        return;
    }
    case AgentMessage::Role::step: {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->set_margin_start(4);
        m_mascot = Gtk::make_managed<AgentMascotView>(m_message.agent, AgentActivity::idle, 16);
        row->append(*m_mascot);
        auto* label = Gtk::make_managed<Gtk::Label>(m_message.text);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_lines(2);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_xalign(0);
        label->add_css_class("agent-step-text");
        m_text = label;
        row->append(*label);
        append(*row);
        return;
    }
    case AgentMessage::Role::agent:
        break;
    }
    add_css_class("agent-answer");
    m_answerRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_mascot = Gtk::make_managed<AgentMascotView>(AgentKind::zidore, m_message.text.empty() ? AgentActivity::typing : AgentActivity::idle, 22);
    m_mascot->set_valign(Gtk::Align::START);
    m_answerRow->append(*m_mascot);
    append(*m_answerRow);
    // Needs m_answerRow and m_mascot, so it comes after both are created. It also runs before the
    // trace and sources are appended, though their order below the row comes from the box itself.
    buildAnswerText();

    if (!m_message.actions.empty()) {
        auto* trace = Gtk::make_managed<ActionTrace>(m_message.actions);
        // 30 is the mascot's 22 plus the row's spacing of 8, so the trace and the sources line up
        // with the left edge of the answer text.
        trace->set_margin_start(30);
        append(*trace);
    }
    if (!m_message.sources.empty()) {
        auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        list->set_margin_start(30);
        for (const auto& source : m_message.sources) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            row->append(*Gtk::make_managed<FaviconView>(source.url.host(), source.title, 14));
            auto* title = Gtk::make_managed<Gtk::Label>(source.title);
            title->set_ellipsize(Pango::EllipsizeMode::END);
            title->set_xalign(0);
            title->set_hexpand(true);
            title->add_css_class("agent-source-title");
            row->append(*title);
            auto* host = Gtk::make_managed<Gtk::Label>(source.url.host().value_or(""));
            host->add_css_class("agent-source-host");
            row->append(*host);
            auto* card = Gtk::make_managed<GlassCard>(8, 0.08);
            row->set_margin_start(8);
            row->set_margin_end(8);
            row->set_margin_top(6);
            row->set_margin_bottom(6);
            card->setChild(row);
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->set_child(*card);
            button->add_css_class("flat");
            button->add_css_class("agent-plain-button");
            setAccessibleName(*button, source.title);
            // The source is captured by value, so the handler has its own copy. The store is held
            // weakly: once it is gone, a click does nothing.
            button->signal_clicked().connect([this, source] {
                if (auto store = m_store.lock())
                    openSource(source, *store);
            });
            list->append(*button);
        }
        auto* all = Gtk::make_managed<Gtk::Button>();
        auto* allRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        allRow->append(*Gtk::make_managed<SymbolImage>("square.stack.3d.up", 11.5, FontWeight::semibold));
        allRow->append(*Gtk::make_managed<Gtk::Label>(L("Ouvrir toutes les sources")));
        all->set_child(*allRow);
        all->add_css_class("suggested-action");
        all->add_css_class("agent-small-button");
        all->set_halign(Gtk::Align::START);
        setAccessibleName(*all, L("Ouvrir toutes les sources"));
        all->signal_clicked().connect([this] {
            if (auto store = m_store.lock())
                openSources(m_message.sources, *store);
        });
        list->append(*all);
        append(*list);
    }
}

// Brings the answer row in line with m_message.text and can be called repeatedly. Empty text shows
// the dots, created once; the first non-empty text removes them and creates the answer widget,
// which later calls reuse. Valid for the agent role only, since other roles have no answer row.
void AgentBubble::buildAnswerText()
{
    if (m_message.text.empty()) {
        if (!m_dots) {
            m_dots = Gtk::make_managed<TypingDots>();
            m_answerRow->append(*m_dots);
        }
        return;
    }
    if (m_dots) {
        m_answerRow->remove(*m_dots);
        // Removing a managed widget from its parent lets it be destroyed, so the pointer must be
        // cleared; showsTypingDots() also relies on it being null.
        m_dots = nullptr;
    }
    if (!m_answerText) {
        m_answerText = Gtk::make_managed<AnswerText>();
        m_answerText->set_hexpand(true);
        m_answerRow->append(*m_answerText);
    }
    // The whole text is converted again each time, because a Markdown marker closed by the latest
    // words can change how earlier words look.
    m_answerText->setMarkup(answerMarkup(m_message.text));
    m_mascot->setActivity(AgentActivity::idle);
}

// Returns early on unchanged text, which lets the panel call this for every bubble at each sync.
// Only the text changes here; the trace and source rows are the constructor's work.
void AgentBubble::setText(const std::string& text)
{
    if (text == m_message.text)
        return;
    m_message.text = text;
    if (m_message.role != AgentMessage::Role::agent) {
        if (m_text)
            m_text->set_text(text);
        return;
    }
    // An answer that goes back to empty drops its text widget first, so that buildAnswerText can
    // put the dots in its place.
    if (text.empty() && m_answerText) {
        m_answerRow->remove(*m_answerText);
        m_answerText = nullptr;
        m_mascot->setActivity(AgentActivity::typing);
    }
    buildAnswerText();
}

std::string AgentBubble::shownText() const
{
    if (m_answerText)
        return m_answerText->shownText();
    return m_text ? std::string(m_text->get_text()) : std::string();
}

void AgentBubble::openSource(const AgentSource& source, BrowserStore& store)
{
    auto tab = makeAgentTab(store, source.url, false, store.privateMode.get());
    // The lambda captures by reference, so it relies on the change being run before perform
    // returns. The tab is inserted before it is selected, and the session is saved once both are
    // done.
    store.perform(BrowserStore::insertionSpring, [&] { store.insertTab(nullptr, tab); });
    store.select(tab);
    store.scheduleSessionSave();
}

AgentActivity LiveStatusRow::shownActivity(AgentActivity activity)
{
    return activity == AgentActivity::idle ? AgentActivity::thinking : activity;
}

LiveStatusRow::LiveStatusRow(AgentKind agent, AgentActivity activity, const std::string& text)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 9)
{
    set_margin_start(2);
    add_css_class("agent-live-row");
    m_mascot = Gtk::make_managed<AgentMascotView>(agent, shownActivity(activity), 24);
    append(*m_mascot);
    m_label = Gtk::make_managed<Gtk::Label>(L(text.c_str()));
    m_label->set_wrap(true);
    m_label->set_lines(2);
    m_label->set_ellipsize(Pango::EllipsizeMode::END);
    m_label->set_xalign(0);
    m_label->add_css_class("agent-live-text");
    append(*m_label);
}

// Changes the existing widgets rather than replacing them, so the row keeps its mascot across
// status changes. The text goes through L() here as in the constructor.
void LiveStatusRow::update(AgentKind agent, AgentActivity activity, const std::string& text)
{
    m_mascot->setKind(agent);
    m_mascot->setActivity(shownActivity(activity));
    m_label->set_text(L(text.c_str()));
}

ApprovalCard::ApprovalCard(PendingApproval approval)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_approval(std::move(approval))
{
    add_css_class("agent-approval");
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    stack->set_margin_start(12);
    stack->set_margin_end(12);
    stack->set_margin_top(12);
    stack->set_margin_bottom(12);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    top->append(*Gtk::make_managed<AgentMascotView>(AgentKind::brume, AgentActivity::clicking, 24));
    // Reads from m_approval, since the parameter has already been moved from.
    auto* description = Gtk::make_managed<Gtk::Label>(L(m_approval.description.c_str()));
    description->set_wrap(true);
    description->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    description->set_xalign(0);
    description->add_css_class("agent-approval-text");
    top->append(*description);
    stack->append(*top);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_refuse = Gtk::make_managed<Gtk::Button>(L("Refuser"));
    m_refuse->add_css_class("agent-small-button");
    m_allow = Gtk::make_managed<Gtk::Button>(L("Autoriser"));
    m_allow->add_css_class("suggested-action");
    m_allow->add_css_class("agent-small-button");
    setAccessibleName(*m_refuse, L("Refuser"));
    setAccessibleName(*m_allow, L("Autoriser"));
    m_refuse->signal_clicked().connect([this] { answer(false); });
    m_allow->signal_clicked().connect([this] { answer(true); });
    buttons->append(*m_refuse);
    buttons->append(*m_allow);
    stack->append(*buttons);
    auto* card = Gtk::make_managed<GlassCard>(12, 0.2);
    card->setChild(stack);
    card->add_css_class("agent-approval-card");
    append(*card);
}

void ApprovalCard::answer(bool approved)
{
    // The card answers once: a second tap before the engine removes it, or
    // a tap on a card whose run is gone, changes nothing.
    if (m_answered)
        return;
    // Set before the callback runs: resolving may lead the panel to replace this card, or call
    // back into it, and the answer must already count as given.
    m_answered = true;
    m_refuse->set_sensitive(false);
    m_allow->set_sensitive(false);
    if (m_approval.resolve)
        m_approval.resolve(approved);
}

}
