// chrome.notifications: an extension's notifications shown through the
// desktop's notifications (the application's), with its own icon file.
// The desktop takes a notification away when the person clicks it or one
// of its buttons; the extension hears the click, then the close. Every type
// is shown as a basic notification: a title and a message (a list's items
// and a progress are written into the message; an image is not shown).
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <map>

namespace vantrel {

class NotificationsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~NotificationsHandler() override;

    std::string name() const override { return "notifications"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionUnloaded(Loaded& loaded) override;

    // The person clicked an extension's notification (no button) or one of
    // its buttons; the desktop takes the notification away.
    void activated(const std::string& id, const std::string& notificationID, std::optional<int> button);

private:
    // An extension's notifications shown now, by id, with their options as
    // merged.
    using Notifications = std::map<std::string, nlohmann::json>;
    struct Shown {
        std::string extensionID;
        Notifications notifications;
    };
    Shown& shownBy(const Loaded& loaded);
    // One of the extension's notifications by its id: where it stands among
    // those shown (`found` is their end when it is not shown).
    struct Named {
        std::string id;
        Notifications* notifications { nullptr };
        Notifications::iterator found;
        bool shown() const { return found != notifications->end(); }
    };
    Named lookUp(const Loaded& loaded, std::string notificationID);
    void show(const Loaded& loaded, const std::string& notificationID);
    void withdraw(const std::string& key) const;
    void withdrawAll(Shown& shown) const;
    // The notification the call names (its first argument; "" when absent).
    Expected<Named> named(const ExtensionCall& call);

    void getAll(const ExtensionCall& call, Reply reply);
    void getPermissionLevel(const ExtensionCall& call, Reply reply);
    // Whether a call makes a notification or changes one shown.
    enum class Writing { create, update };
    void write(const ExtensionCall& call, Reply reply, Writing writing);
    void clear(const ExtensionCall& call, Reply reply);

    // By the host of the extension's pages.
    std::map<std::string, Shown> m_shown;
};

}
