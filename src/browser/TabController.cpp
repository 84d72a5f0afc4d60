#include "browser/TabController.h"

#include "browser/BrowserTab.h"

namespace vantrel {

namespace {

TabControllerFactory& installedFactory()
{
    static TabControllerFactory factory;
    return factory;
}

}

void TabController::setMuted(bool muted)
{
    evaluateScript(BrowserTab::muteScript(muted));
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
