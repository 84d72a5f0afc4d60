// A space: one named tab tree of the sidebar. It owns its root tabs; the
// store holds the spaces in their sidebar order. Views follow the observed
// fields. Main thread only.
#pragma once

#include "browser/BrowserTab.h"
#include "browser/SessionWorkspace.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class Workspace {
public:
    // A space with no tabs and no remembered selection.
    Workspace(Uuid id, std::string name, std::string icon, std::optional<std::string> tint = std::nullopt);
    static std::shared_ptr<Workspace> create(Uuid id, std::string name, std::string icon, std::optional<std::string> tint = std::nullopt);

    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const Uuid id;
    Observable<std::string> name;
    // An illustration ("ill-…"), an emoji or a symbol name; kept exactly as
    // given and converted only for display (see SpaceIcon.h).
    Observable<std::string> icon;
    // A glass colour preset; none follows the window's general setting.
    Observable<std::optional<std::string>> tint;
    // The root tabs; every assignment notifies.
    ObservableRef<BrowserTab::Children> tabs;
    // The tab selected when the user last left this space.
    std::optional<Uuid> lastSelected;

    // The stored form; ghost tabs are left out with their subtrees.
    SessionWorkspace toSession() const;
};

}
