/*
 * Matches each navigation decision against evidence noted beforehand: a short queue of announced
 * addresses, one pending link report and one pending form report. A match is used up, so evidence
 * has to be noted before its own decision. Without a match the answer is false.
 */
#include "web/MainFrameEvidence.h"

#include <algorithm>

namespace vantrel {

void MainFrameEvidence::expectOwnNavigation(std::string address)
{
    m_expected.push_back(std::move(address));
    // A fifth pending address drops the oldest, so announced loads that never reach a decision
    // cannot pile up.
    while (m_expected.size() > maximumExpected)
        m_expected.pop_front();
}

void MainFrameEvidence::noteLinkActivation(std::string address, bool reachesMainFrame)
{
    m_link = LinkIntent { std::move(address), reachesMainFrame };
}

void MainFrameEvidence::noteFormSubmission(bool reachesMainFrame)
{
    m_form = reachesMainFrame;
}

bool MainFrameEvidence::isMainFrameNavigation(NavigationKind kind, std::string_view address)
{
    // Announced addresses are tried first, whatever the kind; one announced twice answers two
    // decisions.
    if (auto found = std::find(m_expected.begin(), m_expected.end(), address); found != m_expected.end()) {
        m_expected.erase(found);
        return true;
    }
    switch (kind) {
    case NavigationKind::linkActivated:
        if (m_link && m_link->address == address) {
            bool main = m_link->reachesMainFrame;
            m_link.reset();
            return main;
        }
        return false;
    case NavigationKind::formSubmitted:
        if (m_form) {
            bool main = *m_form;
            m_form.reset();
            return main;
        }
        return false;
    case NavigationKind::other:
        return false;
    }
    return false;
}

}
