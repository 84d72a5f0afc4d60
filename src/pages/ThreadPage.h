// The page of a research thread: its title, the synthesis button (with the
// agents on and the research engine installed), the last synthesis rendered
// from inline Markdown, how many pages the thread holds and one card per
// page; a click on a card selects that page's tab. Follows the thread tab's
// children, title and synthesis, each child's title and address, and the
// agents setting. The page holds the tab weakly: a closed thread leaves it
// showing what it last had.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class BrowserTab;
struct PageEnvironment;

class ThreadPage : public Gtk::Box {
public:
    static constexpr int cardMinimumWidth = 230;
    static constexpr int cardHeight = 110;

    ThreadPage(PageEnvironment& environment, const std::shared_ptr<BrowserTab>& tab);

    // "0 page dans ce fil", "1 page dans ce fil", "2 pages dans ce fil".
    static std::string countText(size_t count);

    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& countLabel() { return *m_count; }
    // The synthesis button, or none while it is not offered.
    Gtk::Button* synthesisButton() const { return m_synthesis; }
    std::string synthesisTitle() const;
    // The synthesis text, or none while the thread has none.
    Gtk::Label* answerLabel() const { return m_answer; }
    const std::vector<Gtk::Button*>& cards() const { return m_cards; }
    bool showsEmptyHint() const { return m_emptyHint && m_emptyHint->get_visible(); }
    // Starts one more synthesis of the thread.
    void synthesize();

private:
    void updateHeader();
    void updateAnswer();
    void rebuildCards();
    bool idleRebuildCards();
    void appearOnce();
    Gtk::Button* makeCard(const std::shared_ptr<BrowserTab>& child, size_t index);
    bool openLink(const Glib::ustring& address);

    PageEnvironment& m_environment;
    std::weak_ptr<BrowserTab> m_tab;
    Gtk::Box* m_column = nullptr;
    Gtk::Box* m_header = nullptr;
    Gtk::Label* m_title = nullptr;
    Gtk::Button* m_synthesis = nullptr;
    Gtk::Label* m_synthesisTitle = nullptr;
    Gtk::Widget* m_answerCard = nullptr;
    Gtk::Label* m_answer = nullptr;
    Gtk::Label* m_count = nullptr;
    Gtk::FlowBox* m_grid = nullptr;
    Gtk::Widget* m_emptyHint = nullptr;
    std::vector<Gtk::Button*> m_cards;
    bool m_cardsScheduled = false;
    bool m_appeared = false;
    // Expires with the page: a pending entrance step then does nothing.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    Connections m_tabConnections;
    Connections m_childConnections;
};

}
