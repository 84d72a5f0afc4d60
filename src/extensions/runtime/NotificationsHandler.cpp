/*
 * Checks notification options, keeps them per extension host in m_shown, and flattens them into a
 * title, body, icon and button labels for the desktop. Calls that name a notification go through
 * named() and lookUp(), which give an iterator into that map; write() stores the merged options
 * and show() reads them back from there. Showing and withdrawing use the core's dependency
 * functions when set, else the default Gio application, both under the key from
 * ExtensionRuntime::notificationKey. A desktop click arrives through the action postToDesktop()
 * registers and is passed to the runtime. activated() drops the entry before sending events, so an
 * id no longer in the map raises none.
 */
#include "extensions/runtime/NotificationsHandler.h"

#include "extensions/ExtensionResources.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <giomm/application.h>
#include <giomm/notification.h>
#include <giomm/simpleaction.h>

#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;

// 1 << 20 is 1048576 bytes, the limit given to readRegularFile both when write() checks the icon
// and when show() loads it.
constexpr size_t maximumIconBytes = 1u << 20;
// The error text in checkOptions() spells this number out, so the two change together.
constexpr size_t maximumButtons = 2;
// The bare name is what the application's action map uses; a notification refers to the same
// action with "app." in front.
constexpr const char* activationAction = "extension-notification";

// Checks the options' fields that are present; answers the error naming
// the first of a wrong type.
std::optional<Error> checkOptions(const json& options, const std::string& api)
{
    // The field checks below read from an object, so anything else is refused first.
    if (!options.is_object())
        return failure("Error in invocation of " + api + ": the notification options must be an object.");
    // A null field passes these checks. Requiring type, iconUrl, title and message is left to
    // write(), and only for a create, since an update may carry just the fields it changes.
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
    if (type.is_string() && type != "basic" && type != "image" && type != "list" && type != "progress")
        return failure("Error in invocation of " + api + ": 'type' must be \"basic\", \"image\", \"list\" or \"progress\".");
    const json& priority = member(options, "priority");
    // The integer test comes before get, so 1.5 is refused for its type and is not cut down to 1.
    if (!priority.is_null() && (!priority.is_number_integer() || priority.get<int64_t>() < -2 || priority.get<int64_t>() > 2))
        return wrongType(api, "priority", "an integer from -2 to 2");
    const json& progress = member(options, "progress");
    // Both ends are allowed: 0 and 100 pass, 101 is refused.
    if (!progress.is_null() && (!progress.is_number_integer() || progress.get<int64_t>() < 0 || progress.get<int64_t>() > 100))
        return wrongType(api, "progress", "an integer from 0 to 100");
    const json& eventTime = member(options, "eventTime");
    if (!eventTime.is_null() && (!eventTime.is_number() || !std::isfinite(eventTime.get<double>())))
        return wrongType(api, "eventTime", "a number");
    const json& buttons = member(options, "buttons");
    if (!buttons.is_null()) {
        if (!buttons.is_array())
            return wrongType(api, "buttons", "an array of button objects");
        // A title is needed for each button because show() uses it as the label.
        for (const auto& button : buttons) {
            if (!button.is_object() || !member(button, "title").is_string())
                return wrongType(api, "buttons", "an array of objects with a 'title' string");
            if (!member(button, "iconUrl").is_null() && !member(button, "iconUrl").is_string())
                return wrongType(api, "buttons", "an array of objects whose 'iconUrl' is a string");
        }
        // Counted after the loop, so a list of three buttons with one malformed is reported as
        // malformed, not as too long.
        if (buttons.size() > maximumButtons)
            return failure("Error in invocation of " + api + ": at most 2 buttons are allowed.");
    }
    const json& items = member(options, "items");
    if (!items.is_null()) {
        if (!items.is_array())
            return wrongType(api, "items", "an array of item objects");
        // Both texts are required because show() writes an item as one line, "title : message".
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
    std::string path = address;
    // "icons/a.png" has no scheme and stays a path as it is; an address with a scheme is taken
    // apart below.
    if (g_uri_peek_scheme(address.c_str()) != nullptr) {
        auto url = Url::parse(address);
        // The host must be that of the calling extension, so an address of another extension's
        // pages gives none.
        if (!url || (url->scheme() != extensionScheme && url->scheme() != "chrome-extension") || url->host() != host)
            return std::nullopt;
        path = url->path();
    }
    return resolveExtensionResource(folder, path);
}

// Empty for a field that is null or of another type, so show() can join texts without testing each
// one first.
std::string text(const json& options, const char* key)
{
    const json& value = member(options, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Hands one notification to the default application, adding the click action the first time and
// finding it by name afterwards. GApplication replaces a notification sent under a key it already
// shows, which is how an update reaches the desktop.
void postToDesktop(const std::string& key, const DesktopNotification& shown)
{
    auto application = Gio::Application::get_default();
    // Only a registered, primary instance can speak to the desktop.
    if (!application || !application->is_registered() || application->is_remote())
        return;
    if (!application->lookup_action(activationAction)) {
        // The action takes one string, so the extension id, notification id and button number
        // travel together as JSON text.
        auto action = Gio::SimpleAction::create(activationAction, Glib::VariantType("s"));
        action->signal_activate().connect([](const Glib::VariantBase& parameter) {
            guarded("a notification's click", [&] {
                // cast_dynamic throws on a mismatch, so the type is tested before it.
                if (!parameter.is_of_type(Glib::VariantType("s")))
                    return;
                auto target = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
                // With exceptions off, unreadable text parses to a discarded value, which is not
                // an array and so ends at the shape check below.
                json value = json::parse(std::string(target), nullptr, false);
                if (!value.is_array() || value.size() != 3 || !value[0].is_string() || !value[1].is_string() || !value[2].is_number_integer())
                    return;
                // ["abc","n1",0] is the first button of n1; ["abc","n1",-1] is a click on the
                // notification itself, and the negative number becomes an empty optional.
                int button = value[2].get<int>();
                ExtensionRuntime::shared().notificationActivated(value[0].get<std::string>(), value[1].get<std::string>(),
                    button >= 0 ? std::optional<int>(button) : std::nullopt);
            });
        });
        application->add_action(action);
    }
    // By default dump throws on text that is not valid UTF-8; the replace handler puts a
    // replacement character in its place.
    auto target = [&](int button) {
        return Glib::Variant<Glib::ustring>::create(json::array({ shown.extensionID, shown.notificationID, button }).dump(-1, ' ', false, json::error_handler_t::replace));
    };
    auto message = Gio::Notification::create(shown.title);
    message->set_body(shown.body);
    // An empty icon leaves the notification without one. The GIcon holds its own reference to the
    // bytes and the notification one to the icon, so both local references are released here.
    if (!shown.icon.empty()) {
        GBytes* bytes = g_bytes_new(shown.icon.data(), shown.icon.size());
        GIcon* icon = g_bytes_icon_new(bytes);
        g_notification_set_icon(message->gobj(), icon);
        g_object_unref(icon);
        g_bytes_unref(bytes);
    }
    message->set_priority(shown.urgent ? Gio::Notification::Priority::URGENT : Gio::Notification::Priority::NORMAL);
    message->set_default_action_variant(std::string("app.") + activationAction, target(-1));
    // The index sent here is the number the extension later gets in onButtonClicked.
    for (size_t index = 0; index < shown.buttons.size(); ++index)
        message->add_button_variant(shown.buttons[index], std::string("app.") + activationAction, target(static_cast<int>(index)));
    application->send_notification(key, message);
}

// Also reached from the handler's destructor, when there may be no default application left; then
// nothing is sent.
void withdrawFromDesktop(const std::string& key)
{
    auto application = Gio::Application::get_default();
    if (application && application->is_registered() && !application->is_remote())
        application->withdraw_notification(key);
}

}

// The desktop keeps notifications on its own, so they would outlast the handler if not withdrawn
// here. withdraw() goes through core(), which must therefore still be alive at this point.
NotificationsHandler::~NotificationsHandler()
{
    for (auto& [host, shown] : m_shown)
        withdrawAll(shown);
}

std::vector<NamespaceHandler::Row> NotificationsHandler::functions()
{
    // create and update share write(); the bound Writing value tells them apart.
    return {
        row("notifications.getAll", this, &NotificationsHandler::getAll),
        row("notifications.getPermissionLevel", this, &NotificationsHandler::getPermissionLevel),
        row("notifications.create", this, &NotificationsHandler::write, Writing::create),
        row("notifications.update", this, &NotificationsHandler::write, Writing::update),
        row("notifications.clear", this, &NotificationsHandler::clear),
    };
}

std::optional<Error> NotificationsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("notifications"))
        return failure("The \"notifications\" permission is required.");
    return std::nullopt;
}

// Withdrawing comes before the erase because the keys are built from the entry's extension id and
// notification ids. No onClosed is sent.
void NotificationsHandler::extensionUnloaded(Loaded& loaded)
{
    auto found = m_shown.find(loaded.host);
    if (found == m_shown.end())
        return;
    withdrawAll(found->second);
    m_shown.erase(found);
}

// The choice here depends on withdrawNotification and the one in show() on showNotification, so
// the two are set together; otherwise a notification shown one way would be withdrawn the other
// way.
void NotificationsHandler::withdraw(const std::string& key) const
{
    if (core().dependencies().withdrawNotification)
        core().dependencies().withdrawNotification(key);
    else
        withdrawFromDesktop(key);
}

// Works from the stored options, so the caller stores them first; an unknown id does nothing.
// Message "Copying", an item "a" with message "b", progress 40 and context message "disk" give a
// body of four lines: "Copying", "a : b", "40 %" and "disk".
void NotificationsHandler::show(const Loaded& loaded, const std::string& notificationID)
{
    auto& shown = m_shown[loaded.host].notifications;
    auto found = shown.find(notificationID);
    if (found == shown.end())
        return;
    const json& options = found->second;
    DesktopNotification shownNotification;
    shownNotification.extensionID = loaded.record.id;
    shownNotification.notificationID = notificationID;
    shownNotification.title = text(options, "title");
    std::string body = text(options, "message");
    // The conditional makes a copy that lives as long as the loop, so the empty array is fine to
    // iterate. A newline is added only when the body already has text, so it does not start with a
    // blank line.
    for (const auto& item : member(options, "items").is_array() ? member(options, "items") : json::array())
        body += (body.empty() ? "" : "\n") + text(item, "title") + " : " + text(item, "message");
    if (member(options, "progress").is_number_integer())
        body += (body.empty() ? "" : "\n") + std::to_string(member(options, "progress").get<int>()) + " %";
    if (!text(options, "contextMessage").empty())
        body += (body.empty() ? "" : "\n") + text(options, "contextMessage");
    shownNotification.body = body;
    // The file is read again at each showing; if it cannot be read now, the notification is shown
    // without an icon instead of failing.
    if (auto file = notificationIcon(loaded.record.folder, loaded.host, text(options, "iconUrl")))
        shownNotification.icon = readRegularFile(*file, maximumIconBytes).value_or("");
    for (const auto& button : member(options, "buttons").is_array() ? member(options, "buttons") : json::array())
        shownNotification.buttons.push_back(text(button, "title"));
    const json& priority = member(options, "priority");
    // Priority 2 is urgent and 1 is not, unless requireInteraction is true.
    shownNotification.urgent = (priority.is_number_integer() && priority.get<int>() >= 2) || member(options, "requireInteraction") == true;
    // clear(), activated() and withdrawAll() rebuild this key from the same two ids, so it must be
    // made the same way everywhere.
    std::string key = ExtensionRuntime::notificationKey(loaded.record.id, notificationID);
    if (core().dependencies().showNotification)
        core().dependencies().showNotification(key, shownNotification);
    else
        postToDesktop(key, shownNotification);
}

// Takes the extension id from the entry because the destructor has no Loaded to ask. The host's
// entry stays in m_shown, only emptied.
void NotificationsHandler::withdrawAll(Shown& shown) const
{
    for (const auto& [notificationID, options] : shown.notifications)
        withdraw(ExtensionRuntime::notificationKey(shown.extensionID, notificationID));
    shown.notifications.clear();
}

// Makes the host's entry on first use, even for a plain query, and fills in the extension id that
// withdrawAll() relies on.
NotificationsHandler::Shown& NotificationsHandler::shownBy(const Loaded& loaded)
{
    Shown& shown = m_shown[loaded.host];
    shown.extensionID = loaded.record.id;
    return shown;
}

// The search runs before the id is moved into the result. A std::map iterator survives changes to
// other entries, but not the erase in extensionUnloaded(), so a Named is for use within one call.
NotificationsHandler::Named NotificationsHandler::lookUp(const Loaded& loaded, std::string notificationID)
{
    Notifications& notifications = shownBy(loaded).notifications;
    auto found = notifications.find(notificationID);
    return Named { std::move(notificationID), &notifications, found };
}

Expected<NotificationsHandler::Named> NotificationsHandler::named(const ExtensionCall& call)
{
    const json& idValue = call.argument(0);
    if (!idValue.is_null() && !idValue.is_string())
        return wrongType(call.api, "notificationId", "a string");
    std::string notificationID = idValue.is_string() ? idValue.get<std::string>() : std::string();
    // The length is counted in bytes, not characters: 1024 pass, 1025 do not.
    if (notificationID.size() > 1024)
        return failure("Error in invocation of " + call.api + ": 'notificationId' is too long.");
    return lookUp(call.extension, std::move(notificationID));
}

void NotificationsHandler::getAll(const ExtensionCall& call, Reply reply)
{
    // The answer is an object with the ids as keys, such as {"n1": true}, and an empty object when
    // nothing is shown.
    json all = json::object();
    for (const auto& [notificationID, options] : shownBy(call.extension).notifications)
        all[notificationID] = true;
    reply(all);
}

void NotificationsHandler::getPermissionLevel(const ExtensionCall&, Reply reply)
{
    // The desktop's own notification settings are not consulted.
    reply(json("granted"));
}

// notifications.create and notifications.update.
void NotificationsHandler::write(const ExtensionCall& call, Reply reply, Writing writing)
{
    // Nothing is stored until the checks have passed, so a refused update leaves the shown
    // notification and its options as they were.
    const std::string& api = call.api;
    Loaded& loaded = call.extension;
    auto named = this->named(call);
    if (!named)
        return reply(named.error());
    // A copy, because a create without an id puts a generated one here.
    std::string notificationID = named->id;
    const json& options = call.argument(1);
    if (auto error = checkOptions(options, api))
        return reply(*error);
    bool creating = writing == Writing::create;
    // An unknown id is answered with false, not an error; malformed options are still reported as
    // an error, since they were checked before this.
    if (!creating && !named->shown())
        return reply(json(false));
    json merged = creating ? options : named->found->second;
    if (!creating) {
        // The merge is one level deep: title "A" and message "B" updated with message "C" keep
        // title "A", while a new buttons array replaces the old one whole. A null overwrites too,
        // and the field then counts as not given.
        for (const auto& [key, value] : options.items())
            merged[key] = value;
    }
    if (creating) {
        // Only the type is tested, so an empty string counts as present.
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
        auto file = notificationIcon(loaded.record.folder, loaded.host, icon);
        auto bytes = file ? readRegularFile(*file, maximumIconBytes) : std::nullopt;
        if (!bytes || bytes->empty())
            return reply(failure("Unable to download all specified images."));
    }
    (*named->notifications)[notificationID] = std::move(merged);
    // show() finds the options by id, so it follows the store. A create under an id already shown
    // has replaced the old options entirely, without merging.
    show(loaded, notificationID);
    // The id in the answer is how the caller learns a generated one.
    reply(creating ? json(notificationID) : json(true));
}

void NotificationsHandler::clear(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    auto named = this->named(call);
    if (!named)
        return reply(named.error());
    if (!named->shown())
        return reply(json(false));
    // The erase invalidates found, so the steps after it use the copy of the id in named->id.
    named->notifications->erase(named->found);
    withdraw(ExtensionRuntime::notificationKey(loaded.record.id, named->id));
    reply(json(true));
    // The false says the person did not close it; activated() sends true.
    core().dispatchToPages(loaded, "notifications.onClosed", json::array({ named->id, false }));
}

// The click may come after the extension was unloaded or the notification cleared; either way it
// is dropped.
void NotificationsHandler::activated(const std::string& id, const std::string& notificationID, std::optional<int> button)
{
    Loaded* loaded = core().find(id);
    if (!loaded)
        return;
    Named named = lookUp(*loaded, notificationID);
    if (!named.shown())
        return;
    const json& buttons = member(named.found->second, "buttons");
    // The number is checked against the options stored now, which an update may have changed:
    // button 1 with only one button left is ignored, and the entry stays.
    if (button && (!buttons.is_array() || *button < 0 || static_cast<size_t>(*button) >= buttons.size()))
        return;
    // Erased before the events go out, so an update sent in answer to the click gets false. The
    // buttons reference points into this entry and must not be read afterwards.
    named.notifications->erase(named.found);
    // Most desktops take it away on a click; one that keeps it is told to.
    withdraw(ExtensionRuntime::notificationKey(id, notificationID));
    if (button)
        core().dispatchToPages(*loaded, "notifications.onButtonClicked", json::array({ notificationID, *button }));
    else
        core().dispatchToPages(*loaded, "notifications.onClicked", json::array({ notificationID }));
    core().dispatchToPages(*loaded, "notifications.onClosed", json::array({ notificationID, true }));
}

}
