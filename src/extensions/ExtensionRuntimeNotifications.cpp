// chrome.notifications: an extension's notifications shown through the
// desktop's notifications (the application's), with its own icon file.
// The desktop takes a notification away when the person clicks it or one
// of its buttons; the extension hears the click, then the close. Every type
// is shown as a basic notification: a title and a message (a list's items
// and a progress are written into the message; an image is not shown).
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "platform/FileSystem.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <giomm/application.h>
#include <giomm/notification.h>
#include <giomm/simpleaction.h>

#include <cmath>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::wrongType;

// Passed as the size limit at both reads of an icon: the check in callNotifications and the later
// read in showNotification. Keep the two the same, or an icon could pass the check and then be
// missing from what is shown.
constexpr size_t maximumIconBytes = 1u << 20;
// The refusal in checkOptions spells this number out in its text, so a change here needs the same
// change there.
constexpr size_t maximumButtons = 2;
// The bare name under which the action is added to the application. Notifications refer to it with
// the "app." prefix, and both uses are built from this constant so that they can't drift apart.
constexpr const char* activationAction = "extension-notification";

// Checks the options' fields that are present; answers the error naming
// the first of a wrong type.
std::optional<Error> checkOptions(const json& options, const std::string& api)
{
    // member() reads null from anything that is not an object, so without this test a missing or
    // misshapen argument would pass every check below as if all fields were absent.
    if (!options.is_object())
        return failure("Error in invocation of " + api + ": the notification options must be an object.");
    // Null counts as absent here. Required fields are callNotifications' concern, because an
    // update may leave any of them out.
    for (const char* key : { "type", "iconUrl", "title", "message", "contextMessage", "imageUrl", "appIconMaskUrl" }) {
        const json& value = member(options, key);
        if (!value.is_null() && !value.is_string())
            return wrongType(api, key, "a string");
    }
    for (const char* key : { "isClickable", "requireInteraction", "silent" }) {
        const json& value = member(options, key);
        if (!value.is_null() && !value.is_boolean())
            return wrongType(api, key, "a boolean");
    }
    const json& type = member(options, "type");
    // A type that is not a string was refused by the loop above, so what skips this comparison is
    // an absent one.
    if (type.is_string() && type != "basic" && type != "image" && type != "list" && type != "progress")
        return failure("Error in invocation of " + api + ": 'type' must be \"basic\", \"image\", \"list\" or \"progress\".");
    const json& priority = member(options, "priority");
    // The integer test has to come first: get() throws on a string or an object. -2 and 2 are both
    // accepted, 3 is not.
    if (!priority.is_null() && (!priority.is_number_integer() || priority.get<int64_t>() < -2 || priority.get<int64_t>() > 2))
        return wrongType(api, "priority", "an integer from -2 to 2");
    const json& progress = member(options, "progress");
    if (!progress.is_null() && (!progress.is_number_integer() || progress.get<int64_t>() < 0 || progress.get<int64_t>() > 100))
        return wrongType(api, "progress", "an integer from 0 to 100");
    const json& eventTime = member(options, "eventTime");
    if (!eventTime.is_null() && (!eventTime.is_number() || !std::isfinite(eventTime.get<double>())))
        return wrongType(api, "eventTime", "a number");
    const json& buttons = member(options, "buttons");
    if (!buttons.is_null()) {
        if (!buttons.is_array())
            return wrongType(api, "buttons", "an array of button objects");
        for (const auto& button : buttons) {
            if (!button.is_object() || !member(button, "title").is_string())
                return wrongType(api, "buttons", "an array of objects with a 'title' string");
            if (!member(button, "iconUrl").is_null() && !member(button, "iconUrl").is_string())
                return wrongType(api, "buttons", "an array of objects whose 'iconUrl' is a string");
        }
        // Counted after the entries are checked, so three buttons with one malformed answer the
        // type error and not this one.
        if (buttons.size() > maximumButtons)
            return failure("Error in invocation of " + api + ": at most 2 buttons are allowed.");
    }
    const json& items = member(options, "items");
    if (!items.is_null()) {
        if (!items.is_array())
            return wrongType(api, "items", "an array of item objects");
        for (const auto& item : items) {
            if (!item.is_object() || !member(item, "title").is_string() || !member(item, "message").is_string())
                return wrongType(api, "items", "an array of objects with 'title' and 'message' strings");
        }
    }
    return std::nullopt;
}

// The file an icon address names inside the extension: a path of its own,
// or an address of its own pages.
std::optional<std::string> notificationIcon(const std::string& folder, const std::string& host, const std::string& address)
{
    // An address without a scheme, such as "icons/a.png", is used as it stands. One with a scheme
    // must carry this extension's own host and is cut down to its path, so an https or data
    // address, or another extension's page, gives none.
    std::string path = address;
    if (g_uri_peek_scheme(address.c_str()) != nullptr) {
        auto url = Url::parse(address);
        if (!url || (url->scheme() != extensionScheme && url->scheme() != "chrome-extension") || url->host() != host)
            return std::nullopt;
        path = url->path();
    }
    return resolveExtensionResource(folder, path);
}

// Reads a field as text, with anything absent or not a string as "", so callers can join the
// results without checking them.
std::string text(const json& options, const char* key)
{
    const json& value = member(options, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Sends one notification through the application and, at the first one, adds the action that
// brings clicks back. Each click target carries the extension, the notification and the button as
// text, so the handler keeps no pointer to a Loaded that may be gone by then. Without a usable
// application the notification is dropped silently.
void postToDesktop(const std::string& key, const DesktopNotification& shown)
{
    auto application = Gio::Application::get_default();
    // Only a registered, primary instance can speak to the desktop.
    if (!application || !application->is_registered() || application->is_remote())
        return;
    // The action lives as long as the application, so later notifications find it here and no
    // second handler is made.
    if (!application->lookup_action(activationAction)) {
        auto action = Gio::SimpleAction::create(activationAction, Glib::VariantType("s"));
        action->signal_activate().connect([](const Glib::VariantBase& parameter) {
            guarded("a notification's click", [&] {
                // cast_dynamic below throws on a variant of another type.
                if (!parameter.is_of_type(Glib::VariantType("s")))
                    return;
                auto target = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
                // With exceptions switched off, text that is not JSON gives a discarded value,
                // which is no array and so is dropped by the next test.
                json value = json::parse(std::string(target), nullptr, false);
                if (!value.is_array() || value.size() != 3 || !value[0].is_string() || !value[1].is_string() || !value[2].is_number_integer())
                    return;
                int button = value[2].get<int>();
                // A negative number stands for a click on the notification itself and becomes
                // nullopt; 0 is the first button.
                ExtensionRuntime::shared().notificationActivated(value[0].get<std::string>(), value[1].get<std::string>(),
                    button >= 0 ? std::optional<int>(button) : std::nullopt);
            });
        });
        application->add_action(action);
    }
    // Writes the array the handler above reads back: a click on the body of "n1" carries
    // [id,"n1",-1], its second button [id,"n1",1]. The replace handler keeps dump() from throwing
    // on text that is not valid UTF-8.
    auto target = [&](int button) {
        return Glib::Variant<Glib::ustring>::create(json::array({ shown.extensionID, shown.notificationID, button }).dump(-1, ' ', false, json::error_handler_t::replace));
    };
    auto message = Gio::Notification::create(shown.title);
    message->set_body(shown.body);
    if (!shown.icon.empty()) {
        // g_bytes_new copies the data, and the icon and the notification each take a reference of
        // their own, so both local references are released here.
        GBytes* bytes = g_bytes_new(shown.icon.data(), shown.icon.size());
        GIcon* icon = g_bytes_icon_new(bytes);
        g_notification_set_icon(message->gobj(), icon);
        g_object_unref(icon);
        g_bytes_unref(bytes);
    }
    message->set_priority(shown.urgent ? Gio::Notification::Priority::URGENT : Gio::Notification::Priority::NORMAL);
    message->set_default_action_variant(std::string("app.") + activationAction, target(-1));
    // The index sent with a button is its place in the stored options' list, which
    // notificationActivated checks and the extension receives.
    for (size_t index = 0; index < shown.buttons.size(); ++index)
        message->add_button_variant(shown.buttons[index], std::string("app.") + activationAction, target(static_cast<int>(index)));
    // Sending under a key already in use replaces the notification shown under it; an update
    // relies on this.
    application->send_notification(key, message);
}

void withdrawFromDesktop(const std::string& key)
{
    // The same conditions as in postToDesktop: an instance that could not have sent a notification
    // has none to withdraw.
    auto application = Gio::Application::get_default();
    if (application && application->is_registered() && !application->is_remote())
        application->withdraw_notification(key);
}

}

// The desktop keeps one set of keys for the whole application. The extension's host in the key
// keeps two extensions that both use "n1" from replacing each other's notification. Showing and
// withdrawing must both build the key here.
std::string ExtensionRuntime::notificationKey(const std::string& id, const std::string& notificationID)
{
    return "vantrel-extension:" + extensionURLHost(id) + ":" + notificationID;
}

// Builds what is shown from the stored options, not from a call's arguments, so create and update
// share it. The options must therefore be in loaded.notifications before the call; an unknown id
// does nothing.
void ExtensionRuntime::showNotification(const Loaded& loaded, const std::string& notificationID)
{
    auto found = loaded.notifications.find(notificationID);
    if (found == loaded.notifications.end())
        return;
    const json& options = found->second;
    DesktopNotification shown;
    shown.extensionID = loaded.record.id;
    shown.notificationID = notificationID;
    shown.title = text(options, "title");
    // The parts are joined by line breaks, with none before the first part. Message "Done", one
    // item "A" with "1", progress 40 and context "Today" give "Done", "A : 1", "40 %" and "Today"
    // on four lines.
    std::string body = text(options, "message");
    for (const auto& item : member(options, "items").is_array() ? member(options, "items") : json::array())
        body += (body.empty() ? "" : "\n") + text(item, "title") + " : " + text(item, "message");
    if (member(options, "progress").is_number_integer())
        body += (body.empty() ? "" : "\n") + std::to_string(member(options, "progress").get<int>()) + " %";
    if (!text(options, "contextMessage").empty())
        body += (body.empty() ? "" : "\n") + text(options, "contextMessage");
    shown.body = body;
    // The file is read again at each showing. If it can't be read by now, the icon stays empty and
    // postToDesktop sets none.
    if (auto file = notificationIcon(loaded.record.folder, loaded.host, text(options, "iconUrl")))
        shown.icon = readRegularFile(*file, maximumIconBytes).value_or("");
    for (const auto& button : member(options, "buttons").is_array() ? member(options, "buttons") : json::array())
        shown.buttons.push_back(text(button, "title"));
    const json& priority = member(options, "priority");
    // Only priority 2 or requireInteraction makes it urgent; priorities from -2 to 1 are all shown
    // as normal.
    shown.urgent = (priority.is_number_integer() && priority.get<int>() >= 2) || member(options, "requireInteraction") == true;
    std::string key = notificationKey(loaded.record.id, notificationID);
    // A function supplied in the dependencies takes the place of the desktop. The withdrawing code
    // makes the same choice, so a key goes back to where it was sent.
    if (m_dependencies.showNotification)
        m_dependencies.showNotification(key, shown);
    else
        postToDesktop(key, shown);
}

// Takes down everything the extension shows without sending it onClosed. The keys are derived from
// the map's entries, so the map is cleared last.
void ExtensionRuntime::withdrawNotifications(Loaded& loaded)
{
    for (const auto& [notificationID, options] : loaded.notifications) {
        std::string key = notificationKey(loaded.record.id, notificationID);
        if (m_dependencies.withdrawNotification)
            m_dependencies.withdrawNotification(key);
        else
            withdrawFromDesktop(key);
    }
    loaded.notifications.clear();
}

// Answers every chrome.notifications call, each path replying once. The permission is checked
// before the call's name is looked at, so even getAll fails without it.
void ExtensionRuntime::callNotifications(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("notifications"))
        return reply(failure("The \"notifications\" permission is required."));
    if (api == "notifications.getAll") {
        // The answer is an object with the ids as its keys, such as {"n1": true}, and {} when
        // there are none.
        json all = json::object();
        for (const auto& [notificationID, options] : loaded.notifications)
            all[notificationID] = true;
        return reply(all);
    }
    if (api == "notifications.getPermissionLevel")
        return reply(json("granted"));

    const json& idValue = argument(arguments, 0);
    if (!idValue.is_null() && !idValue.is_string())
        return reply(wrongType(api, "notificationId", "a string"));
    // An absent id reads as "". create replaces that with a random one, so nothing is stored under
    // "" and update and clear answer false for it.
    std::string notificationID = idValue.is_string() ? idValue.get<std::string>() : std::string();
    if (notificationID.size() > 1024)
        return reply(failure("Error in invocation of " + api + ": 'notificationId' is too long."));

    if (api == "notifications.create" || api == "notifications.update") {
        const json& options = argument(arguments, 1);
        // Checked before the id is looked up, so an update with malformed options is an error even
        // where an unknown id would answer false.
        if (auto error = checkOptions(options, api))
            return reply(*error);
        bool creating = api == "notifications.create";
        auto existing = loaded.notifications.find(notificationID);
        if (!creating && existing == loaded.notifications.end())
            return reply(json(false));
        // Work goes on in a copy: if a later check fails, the stored options and the notification
        // on screen stay as they were.
        json merged = creating ? options : existing->second;
        if (!creating) {
            // Each field given replaces the stored value whole: an update with one button leaves
            // one, whatever was there before. Fields not given keep their values.
            for (const auto& [key, value] : options.items())
                merged[key] = value;
        }
        if (creating) {
            for (const char* key : { "type", "iconUrl", "title", "message" }) {
                if (!member(merged, key).is_string())
                    return reply(failure("Some of the required properties are missing: type, iconUrl, title and message."));
            }
            if (notificationID.empty())
                notificationID = Uuid::random().text();
        }
        // The icon must be the extension's own file.
        std::string icon = text(merged, "iconUrl");
        if (!icon.empty()) {
            // Reading the file now lets a missing, unreadable or empty icon fail the call, while
            // showNotification could only leave it out. An update checks the merged address, so it
            // also fails if the old icon has since gone.
            auto file = notificationIcon(loaded.record.folder, loaded.host, icon);
            auto bytes = file ? readRegularFile(*file, maximumIconBytes) : std::nullopt;
            if (!bytes || bytes->empty())
                return reply(failure("Unable to download all specified images."));
        }
        // Stored before showing, because showNotification reads the options from the map. Creating
        // with an id already in use replaces its options.
        loaded.notifications[notificationID] = std::move(merged);
        showNotification(loaded, notificationID);
        return reply(creating ? json(notificationID) : json(true));
    }
    if (api == "notifications.clear") {
        auto found = loaded.notifications.find(notificationID);
        if (found == loaded.notifications.end())
            return reply(json(false));
        loaded.notifications.erase(found);
        std::string key = notificationKey(loaded.record.id, notificationID);
        if (m_dependencies.withdrawNotification)
            m_dependencies.withdrawNotification(key);
        else
            withdrawFromDesktop(key);
        // The caller is answered before its pages hear onClosed. The false in the event says that
        // the person did not close it.
        reply(json(true));
        dispatchToPages(loaded, "notifications.onClosed", json::array({ notificationID, false }));
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

// Handles a click that came back from the desktop. The extension may have been unloaded or the
// notification cleared since it was shown, so an id no longer known is ignored.
void ExtensionRuntime::notificationActivated(const std::string& id, const std::string& notificationID, std::optional<int> button)
{
    Loaded* loaded = find(id);
    if (!loaded)
        return;
    auto found = loaded->notifications.find(notificationID);
    if (found == loaded->notifications.end())
        return;
    const json& buttons = member(found->second, "buttons");
    // An update may have changed the buttons after the clicked one was shown. With two stored,
    // only 0 and 1 pass; any other index leaves the notification in place.
    if (button && (!buttons.is_array() || *button < 0 || static_cast<size_t>(*button) >= buttons.size()))
        return;
    // Erased before the events go out, so a second click finds nothing and the extension hears one
    // close. The reference `buttons` points into this entry and must not be used from here on.
    loaded->notifications.erase(found);
    // Most desktops take it away on a click; one that keeps it is told to.
    std::string key = notificationKey(id, notificationID);
    if (m_dependencies.withdrawNotification)
        m_dependencies.withdrawNotification(key);
    else
        withdrawFromDesktop(key);
    if (button)
        dispatchToPages(*loaded, "notifications.onButtonClicked", json::array({ notificationID, *button }));
    else
        dispatchToPages(*loaded, "notifications.onClicked", json::array({ notificationID }));
    // true marks a close by the person, where notifications.clear sends false.
    dispatchToPages(*loaded, "notifications.onClosed", json::array({ notificationID, true }));
}

}
