// Which of a tab's navigation decisions concern its main frame. WebKitGTK
// asks the program about every frame's navigations without saying which
// frame navigates; a navigation counts as the main frame's only on evidence:
// the program started it itself, or the navigation-intent script of the
// frame that holds the link or form (in the program's own script world,
// where the page cannot forge it) said so just before the decision. Any
// other navigation is treated as a subframe's, so a frame can never have the
// program redirect the whole tab. GTK-free; one per tab controller.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class MainFrameEvidence {
public:
    enum class NavigationKind { linkActivated, formSubmitted, other };

    // The program is about to load `address` (as WebKit writes it) in the
    // main frame: a typed address, a reload, a step back or forward, or a
    // redirect of the policy's own.
    void expectOwnNavigation(std::string address);

    // Reports of the navigation-intent script.
    void noteLinkActivation(std::string address, bool reachesMainFrame);
    void noteFormSubmission(bool reachesMainFrame);

    // Whether the decision for a navigation of this kind to `address` is the
    // main frame's. Uses up the evidence it matched.
    bool isMainFrameNavigation(NavigationKind kind, std::string_view address);

private:
    static constexpr size_t maximumExpected = 4;
    std::deque<std::string> m_expected;
    struct LinkIntent {
        std::string address;
        bool reachesMainFrame;
    };
    std::optional<LinkIntent> m_link;
    std::optional<bool> m_form;
};

}
