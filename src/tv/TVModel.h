// The state of one opening of the TV mode: the screen shown, the focus on
// the home's section bar and shelves, the playing tab and whether the
// assistant panel is open; and the dispatcher that turns the eight commands
// into changes of that state. The root view owns one model and supplies the
// hooks; views follow the observed fields and may read the animation hint of
// the change being made. Main thread only.
#pragma once

#include "browser/Animation.h"
#include "browser/BrowserTab.h"
#include "platform/MainQueue.h"
#include "platform/Observable.h"
#include "storage/Records.h"
#include "tv/TVCommand.h"
#include "tv/TVShelf.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class TVNotifications;

class TVModel {
public:
    struct Screen {
        enum class Kind { player, intro, home };

        Kind kind { Kind::intro };
        // The absolute address of the page opened in the player.
        std::string address {};

        static Screen intro() { return { Kind::intro, {} }; }
        static Screen home() { return { Kind::home, {} }; }
        static Screen player(std::string address) { return { Kind::player, std::move(address) }; }

        friend bool operator==(const Screen&, const Screen&) = default;
    };

    // What the model asks of the view that owns it.
    struct Hooks {
        // The home's shelves of a section, rebuilt at every call.
        std::function<std::vector<TVShelf>(int section)> shelves;
        // Opens a home tile (plays its page, or asks the assistant).
        std::function<void(const TVItem& item)> openItem;
        // Leaves the player for the home. Without one the model goes home
        // and tears the tab down itself.
        std::function<void()> closePlayer;
        // Ends the TV mode.
        std::function<void()> closeMode;
    };

    // The row of the section bar.
    static constexpr int sectionBarRow = -1;
    static constexpr int lastSection = 4;
    // How long after opening the panel a question reaches the dock.
    static constexpr double askDelay = 0.4;

    static constexpr Animation assistantToggle = Animation::spring(0.45, 0.8);
    static constexpr Animation panelClosing = Animation::spring(0.5, 1.0);
    static constexpr Animation focusMove = Animation::spring(0.3, 0.82);
    static constexpr Animation barSelection = Animation::spring(0.5, 1.0);
    static constexpr Animation introSkip = Animation::easeInOut(0.35);
    static constexpr Animation introEnd = Animation::easeInOut(0.8);
    static constexpr Animation remoteHomeSpring = Animation::spring(0.4, 0.85);
    static constexpr Animation sectionClick = Animation::spring(0.4, 0.85);

    explicit TVModel(Hooks hooks);
    TVModel(Hooks hooks, TVNotifications& notifications);
    ~TVModel();

    TVModel(const TVModel&) = delete;
    TVModel& operator=(const TVModel&) = delete;

    Observable<Screen> screen { Screen::intro() };
    // -1 is the section bar; 0 and up index the shelves of the section.
    Observable<int> row { 0 };
    Observable<int> col { 0 };
    // The column last focused in each shelf, by shelf id.
    Observable<std::map<std::string, int>> cols;
    Observable<int> section { 0 };
    ObservableRef<std::shared_ptr<BrowserTab>> player;
    Observable<std::optional<TVChannel>> playerChannel;
    Observable<bool> assistant { false };

    // The animation of the change being made while observers are told; none
    // outside one, or for a change made at once.
    const std::optional<Animation>& animation() const { return m_animation; }

    std::vector<TVShelf> shelves() const;

    // Dispatches one command for the screen shown.
    void handle(TVCommand command);
    // Moves the home focus for the four directions; other commands do
    // nothing. No direction wraps around.
    void moveFocus(TVCommand command, const std::vector<TVShelf>& shelves);
    void rememberColumn(const std::vector<TVShelf>& shelves);
    // The column to focus when entering `row`: the one remembered for its
    // shelf, clamped to the shelf's length; 0 for an empty shelf or a row
    // that is no shelf.
    int columnForRow(int row, const std::vector<TVShelf>& shelves) const;

    // The intro ended by itself.
    void finishIntro();
    // A click on a section of the bar: that section's first tile, and the
    // assistant for "Recherche".
    void selectSection(int index);
    // Opens the assistant panel and hands it `request` a moment later, once
    // the panel is on screen.
    void openAssistant(const std::string& request);

    // The phone remote's "home": the first shelf of the first section.
    void remoteHome();
    // A question from the phone: the home with the assistant answering it.
    void remoteAsk(const std::string& question);

    // The script a command runs in the playing page, or none for `back` and
    // `assistant`.
    static const char* playerScript(TVCommand command);

private:
    void handleHome(TVCommand command);
    void handlePlayer(TVCommand command);
    void closePlayer();
    void animate(std::optional<Animation> animation, const std::function<void()>& change);

    Hooks m_hooks;
    TVNotifications& m_notifications;
    std::optional<Animation> m_animation;
    // Questions on their way to the dock; dropped with the model.
    std::vector<MainQueueWork> m_pendingAsks;
};

}
