// The pieces of the agents' conversation: a message bubble (the user's, an
// agent's step, or Ivra's answer with its trace and sources), the typing
// dots of an answer still empty, the live status row and the approval card.
#pragma once

#include "agents/AgentMessage.h"
#include "design/FrameTimeline.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace vantrel {

class AgentMascotView;
class AnswerText;
class BrowserStore;

class TypingDots : public Gtk::DrawingArea {
public:
    TypingDots();

private:
    FrameTimeline m_timeline { *this, 1.0 / 30 };
};

class ActionTrace : public Gtk::Box {
public:
    explicit ActionTrace(std::vector<std::string> actions);

    // "1 action", "3 actions".
    static std::string countText(size_t count);

    bool isOpen() const { return m_open; }
    void toggle();
    Gtk::Button& header() { return *m_header; }

private:
    std::vector<std::string> m_actions;
    bool m_open { false };
    Gtk::Button* m_header { nullptr };
    Gtk::Widget* m_chevron { nullptr };
    Gtk::Box* m_lines { nullptr };
};

class AgentBubble : public Gtk::Box {
public:
    AgentBubble(const AgentMessage& message, std::weak_ptr<BrowserStore> store);

    const Uuid& messageID() const { return m_message.id; }
    // A reply growing while it streams in.
    void setText(const std::string& text);
    // The label that shows a question's or a step's text. An answer shows
    // its text in `answerText()` (none while its dots show).
    Gtk::Label* textLabel() const { return m_text; }
    AnswerText* answerText() const { return m_answerText; }
    // The text a person reads in the bubble.
    std::string shownText() const;
    AgentMascotView* mascot() const { return m_mascot; }
    bool showsTypingDots() const { return m_dots != nullptr; }

    // Opens the source as a new selected tab first in the list.
    static void openSource(const AgentSource& source, BrowserStore& store);

private:
    void buildAnswerText();

    AgentMessage m_message;
    std::weak_ptr<BrowserStore> m_store;
    Gtk::Box* m_answerRow { nullptr };
    Gtk::Label* m_text { nullptr };
    AnswerText* m_answerText { nullptr };
    TypingDots* m_dots { nullptr };
    AgentMascotView* m_mascot { nullptr };
};

class LiveStatusRow : public Gtk::Box {
public:
    LiveStatusRow(AgentKind agent, AgentActivity activity, const std::string& text);
    void update(AgentKind agent, AgentActivity activity, const std::string& text);
    Gtk::Label& label() { return *m_label; }
    AgentMascotView& mascot() { return *m_mascot; }

    // The mascot's activity: never idle in this row.
    static AgentActivity shownActivity(AgentActivity activity);

private:
    AgentMascotView* m_mascot { nullptr };
    Gtk::Label* m_label { nullptr };
};

class ApprovalCard : public Gtk::Box {
public:
    explicit ApprovalCard(PendingApproval approval);

    const Uuid& approvalID() const { return m_approval.id; }
    Gtk::Button& refuseButton() { return *m_refuse; }
    Gtk::Button& allowButton() { return *m_allow; }
    bool answered() const { return m_answered; }

private:
    void answer(bool approved);

    PendingApproval m_approval;
    bool m_answered { false };
    Gtk::Button* m_refuse { nullptr };
    Gtk::Button* m_allow { nullptr };
};

// Pango markup for a model's text: inline Markdown, else the escaped text.
std::string answerMarkup(const std::string& text);

}
