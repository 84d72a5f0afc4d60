/*
 * Holds the default behaviour of tab controllers and the one factory slot of the program.
 */
#include "browser/TabController.h"

#include "browser/BrowserTab.h"
#include "platform/MainQueue.h"

namespace vantrel {

namespace {

TabControllerFactory& installedFactory()
{
    // Built on the first call, so a factory can be installed at any point of start-up; until then
    // it is empty.
    static TabControllerFactory factory;
    return factory;
}

}

void TabController::setMuted(bool muted)
{
    evaluateScript(BrowserTab::muteScript(muted));
}

void TabController::evaluateJSONInProgramWorld(const std::string&, std::function<void(std::optional<std::string>)> completion)
{
    // Posted although the answer is known, so the caller sees the same order as with a real page.
    if (completion)
        MainQueue::post([completion = std::move(completion)] { completion(std::nullopt); });
}

void setTabControllerFactory(TabControllerFactory factory)
{
    installedFactory() = std::move(factory);
}

const TabControllerFactory& tabControllerFactory()
{
    return installedFactory();
}

}
