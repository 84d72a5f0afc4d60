/*
 * Builds a space and takes its stored form, which copies the current values of the observed fields
 * and keeps the root tabs in order.
 */
#include "browser/Workspace.h"

namespace vantrel {

Workspace::Workspace(Uuid id, std::string name, std::string icon, std::optional<std::string> tint)
    : id(id)
    , name(std::move(name))
    , icon(std::move(icon))
    , tint(std::move(tint))
{
}

std::shared_ptr<Workspace> Workspace::create(Uuid id, std::string name, std::string icon, std::optional<std::string> tint)
{
    return std::make_shared<Workspace>(id, std::move(name), std::move(icon), std::move(tint));
}

SessionWorkspace Workspace::toSession() const
{
    SessionWorkspace session { id, name.get(), icon.get(), tint.get(), {} };
    session.tabs.reserve(tabs.get().size());
    for (const auto& tab : tabs.get()) {
        // Only root tabs are tested here; what lies below a kept tab is up to that tab's own
        // toSession.
        if (!tab->isGhost)
            session.tabs.push_back(tab->toSession());
    }
    return session;
}

}
