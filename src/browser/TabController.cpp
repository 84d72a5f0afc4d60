#include "browser/TabController.h"

namespace vantrel {

namespace {

TabControllerFactory& installedFactory()
{
    static TabControllerFactory factory;
    return factory;
}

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
