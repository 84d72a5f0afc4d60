// chrome.action: the popup, title, badge, icon and enabled state of the
// extension's button (kept in its loaded record, read by the extension
// bar), and the popup opened at its call.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class ActionHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "action"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    void setPopup(const ExtensionCall& call, Reply reply);
    void getPopup(const ExtensionCall& call, Reply reply);
    void setTitle(const ExtensionCall& call, Reply reply);
    void getTitle(const ExtensionCall& call, Reply reply);
    void setBadgeText(const ExtensionCall& call, Reply reply);
    void getBadgeText(const ExtensionCall& call, Reply reply);
    void setBadgeBackgroundColor(const ExtensionCall& call, Reply reply);
    void getBadgeBackgroundColor(const ExtensionCall& call, Reply reply);
    void setIcon(const ExtensionCall& call, Reply reply);
    // action.enable or action.disable.
    enum class Availability { enabled, disabled };
    void enable(const ExtensionCall& call, Reply reply, Availability availability);
    void openPopup(const ExtensionCall& call, Reply reply);
};

}
