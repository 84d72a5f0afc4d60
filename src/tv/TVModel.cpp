/*
 * Turns remote-style commands into changes of observed focus and screen state. A command is first
 * checked against the assistant panel, then goes by the screen shown: the intro ends, the home
 * moves its focus or opens a tile, and the player runs a script in its page. Shelves are fetched
 * anew through a hook, so rows and columns are checked against the current list before use.
 * Changes wrapped in an animation publish it only while the observed values are being set, so
 * observers must read it synchronously.
 */
#include "tv/TVModel.h"

#include "tv/TVNotifications.h"

#include <algorithm>

namespace vantrel {

TVModel::TVModel(Hooks hooks)
    : TVModel(std::move(hooks), TVNotifications::shared())
{
}

TVModel::TVModel(Hooks hooks, TVNotifications& notifications)
    : m_hooks(std::move(hooks))
    , m_notifications(notifications)
{
}

TVModel::~TVModel()
{
    for (auto& work : m_pendingAsks)
        work.cancel();
}

void TVModel::animate(std::optional<Animation> animation, const std::function<void()>& change)
{
    // Observers run by the change may start an animated change of their own; putting the outer
    // hint back lets the rest of the outer change keep its animation.
    auto outer = m_animation;
    m_animation = animation;
    change();
    m_animation = outer;
}

std::vector<TVShelf> TVModel::shelves() const
{
    return m_hooks.shelves ? m_hooks.shelves(section.get()) : std::vector<TVShelf>();
}

void TVModel::handle(TVCommand command)
{
    // Tested before the panel and the screen, so this command toggles the panel even over the
    // intro or the player.
    if (command == TVCommand::assistant) {
        animate(assistantToggle, [&] { assistant.set(!assistant.get()); });
        return;
    }
    // The open panel takes every command but `back`, which closes it.
    if (assistant.get()) {
        if (command == TVCommand::back)
            animate(panelClosing, [&] { assistant.set(false); });
        return;
    }
    switch (screen.get().kind) {
    case Screen::Kind::intro:
        if (command == TVCommand::select || command == TVCommand::back)
            animate(introSkip, [&] { screen.set(Screen::home()); });
        return;
    case Screen::Kind::home:
        handleHome(command);
        return;
    case Screen::Kind::player:
        handlePlayer(command);
        return;
    }
}

void TVModel::handleHome(TVCommand command)
{
    auto current = shelves();
    // The move ignores `select` and `back`, so for those two the row, the section and `current`
    // still belong together below.
    animate(focusMove, [&] { moveFocus(command, current); });

    if (command == TVCommand::select) {
        if (row.get() == sectionBarRow) {
            animate(barSelection, [&] {
                // The search section opens the panel and leaves the focus on the bar; another
                // section drops the focus to its first shelf.
                if (section.get() == tvSearchSection) {
                    assistant.set(true);
                } else {
                    row.set(0);
                    col.set(columnForRow(0, shelves()));
                }
            });
            return;
        }
        int rowIndex = row.get();
        int colIndex = col.get();
        // Row 0 can be focused while the section has no shelves, and column 0 while a shelf is
        // empty, so both indexes need checking.
        if (rowIndex < 0 || rowIndex >= static_cast<int>(current.size()))
            return;
        const auto& items = current[static_cast<size_t>(rowIndex)].items;
        if (colIndex < 0 || colIndex >= static_cast<int>(items.size()))
            return;
        if (m_hooks.openItem)
            m_hooks.openItem(items[static_cast<size_t>(colIndex)]);
        return;
    }

    if (command == TVCommand::back) {
        // Leaving takes two steps: from row 2 of section 3 the first `back` goes to the bar at
        // section 0, and the next one asks to close the mode.
        if (row.get() != sectionBarRow || section.get() != 0) {
            animate(barSelection, [&] {
                row.set(sectionBarRow);
                section.set(0);
            });
        } else if (m_hooks.closeMode) {
            m_hooks.closeMode();
        }
    }
}

void TVModel::handlePlayer(TVCommand command)
{
    if (command == TVCommand::back) {
        closePlayer();
        return;
    }
    const auto& tab = player.get();
    if (!tab || !tab->controller)
        return;
    if (const char* script = playerScript(command))
        tab->controller->evaluateScript(script);
}

void TVModel::closePlayer()
{
    if (m_hooks.closePlayer) {
        m_hooks.closePlayer();
        return;
    }
    // This copy keeps the tab alive after the field is cleared, so its teardown comes last, once
    // observers have seen the home and no player.
    auto tab = player.get();
    screen.set(Screen::home());
    player.set(nullptr);
    if (tab)
        tab->tearDown();
}

const char* TVModel::playerScript(TVCommand command)
{
    switch (command) {
    case TVCommand::up:
        return "window.scrollBy({top:-window.innerHeight*0.6,behavior:'smooth'})";
    case TVCommand::down:
        return "window.scrollBy({top:window.innerHeight*0.6,behavior:'smooth'})";
    case TVCommand::left:
        return "(()=>{const v=document.querySelector('video'); if(v) v.currentTime-=10;})()";
    case TVCommand::right:
        return "(()=>{const v=document.querySelector('video'); if(v) v.currentTime+=10;})()";
    case TVCommand::select:
    case TVCommand::playPause:
        // A page may hold several videos; sorting by descending width picks the widest as the one
        // to play or pause.
        return "(()=>{const v=[...document.querySelectorAll('video')].sort((a,b)=>b.offsetWidth-a.offsetWidth)[0]; if(!v) return; v.paused?v.play():v.pause();})()";
    case TVCommand::back:
    case TVCommand::assistant:
        return nullptr;
    }
    return nullptr;
}

void TVModel::moveFocus(TVCommand command, const std::vector<TVShelf>& shelves)
{
    const int count = static_cast<int>(shelves.size());
    switch (command) {
    case TVCommand::up:
        // Must come before the row changes, since the column is stored under the shelf of the
        // current row. On the bar it stores nothing.
        rememberColumn(shelves);
        if (row.get() == 0) {
            row.set(sectionBarRow);
        } else if (row.get() != sectionBarRow) {
            int target = row.get() - 1;
            row.set(target);
            col.set(columnForRow(target, shelves));
        }
        return;
    case TVCommand::down:
        if (row.get() == sectionBarRow) {
            row.set(0);
            col.set(columnForRow(0, shelves));
        } else if (row.get() < count - 1) {
            rememberColumn(shelves);
            int target = row.get() + 1;
            row.set(target);
            col.set(columnForRow(target, shelves));
        }
        return;
    case TVCommand::left:
        if (row.get() == sectionBarRow)
            section.set(std::max(section.get() - 1, 0));
        else
            col.set(std::max(col.get() - 1, 0));
        return;
    case TVCommand::right:
        if (row.get() == sectionBarRow) {
            section.set(std::min(section.get() + 1, lastSection));
        } else {
            // With 5 tiles `last` is 4, so column 4 stays at 4. An empty shelf or a missing row
            // gives -1, which the clamp below raises to 0.
            int last = row.get() >= 0 && row.get() < count ? static_cast<int>(shelves[static_cast<size_t>(row.get())].items.size()) - 1 : -1;
            col.set(std::min(col.get() + 1, std::max(last, 0)));
        }
        return;
    default:
        return;
    }
}

void TVModel::rememberColumn(const std::vector<TVShelf>& shelves)
{
    int index = row.get();
    if (index < 0 || index >= static_cast<int>(shelves.size()))
        return;
    auto remembered = cols.get();
    remembered[shelves[static_cast<size_t>(index)].id] = col.get();
    cols.set(std::move(remembered));
}

int TVModel::columnForRow(int rowIndex, const std::vector<TVShelf>& shelves) const
{
    if (rowIndex < 0 || rowIndex >= static_cast<int>(shelves.size()))
        return 0;
    const auto& shelf = shelves[static_cast<size_t>(rowIndex)];
    auto found = cols.get().find(shelf.id);
    int remembered = found == cols.get().end() ? 0 : found->second;
    if (shelf.items.empty())
        return std::min(remembered, 0);
    // A remembered column 6 in a shelf that now has 4 tiles gives 3.
    return std::min(remembered, static_cast<int>(shelf.items.size()) - 1);
}

void TVModel::finishIntro()
{
    // The intro may already have been skipped; a late end must not pull the player back to the
    // home.
    if (screen.get().kind != Screen::Kind::intro)
        return;
    animate(introEnd, [&] { screen.set(Screen::home()); });
}

void TVModel::selectSection(int index)
{
    animate(sectionClick, [&] {
        section.set(index);
        row.set(0);
        col.set(0);
        if (index == tvSearchSection)
            assistant.set(true);
    });
}

void TVModel::openAssistant(const std::string& request)
{
    animate(assistantToggle, [&] { assistant.set(true); });
    // Questions already delivered or cancelled are dropped here, so the list holds only waiting
    // ones and does not grow with each request.
    std::erase_if(m_pendingAsks, [](const MainQueueWork& work) { return work.hasRun() || work.isCancelled(); });
    // The delayed work captures the notifications and a copy of the request, not the model, so the
    // notifications must outlive the delay.
    auto& notifications = m_notifications;
    m_pendingAsks.push_back(MainQueue::postAfter(askDelay, [&notifications, request] { notifications.ask.emit(request); }));
}

void TVModel::remoteHome()
{
    if (screen.get().kind == Screen::Kind::player)
        closePlayer();
    animate(remoteHomeSpring, [&] {
        assistant.set(false);
        section.set(0);
        row.set(0);
        // The section has to be set first, because `shelves()` reads it to choose the list this
        // column is clamped to.
        col.set(columnForRow(0, shelves()));
    });
}

void TVModel::remoteAsk(const std::string& question)
{
    if (screen.get().kind == Screen::Kind::intro)
        screen.set(Screen::home());
    openAssistant(question);
}

}
