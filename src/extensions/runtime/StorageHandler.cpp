/*
 * Answers the chrome.storage calls by handing each to one of the extension's storage areas. Every
 * function first resolves its area through area(), whose error goes straight back to the caller;
 * the remaining argument then goes to the area itself. The three that write end in changed(),
 * which answers the call and then tells the extension's pages, and for the lasting areas its
 * content scripts, what became different. The handler keeps no state of its own: the areas belong
 * to the loaded extension.
 */
#include "extensions/runtime/StorageHandler.h"
#include "extensions/runtime/HandlerTerms.h"


namespace vantrel {

using namespace handlerTerms;

std::vector<NamespaceHandler::Row> StorageHandler::functions()
{
    return {
        row("storage.get", this, &StorageHandler::get),
        row("storage.getBytesInUse", this, &StorageHandler::getBytesInUse),
        row("storage.setAccessLevel", this, &StorageHandler::setAccessLevel),
        row("storage.set", this, &StorageHandler::set),
        row("storage.remove", this, &StorageHandler::remove),
        row("storage.clear", this, &StorageHandler::clear),
    };
}

std::optional<Error> StorageHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("storage"))
        return failure("The \"storage\" permission is required.");
    return std::nullopt;
}

// A name that is no string becomes empty and ends as an unknown area, as does an area the
// extension's record does not hold. Success does not promise a storage: callers must test for
// null, which stands for "managed".
Expected<StorageHandler::Area> StorageHandler::area(const ExtensionCall& call) const
{
    Loaded& loaded = call.extension;
    const json& name = call.argument(0);
    std::string area = name.is_string() ? name.get<std::string>() : "";
    if (area == "managed")
        return Area { area, nullptr };
    ExtensionStorageArea* storage = area == "local" ? loaded.local.get() : area == "sync" ? loaded.sync.get() : area == "session" ? loaded.session.get() : nullptr;
    if (!storage)
        return failure("Unknown storage area.");
    // Content scripts are kept out of the session area here for every function at once; changed()
    // keeps the matching events from them.
    if (area == "session" && call.caller.kind == Caller::Kind::content)
        return failure("Access to storage is not allowed from this context.");
    return Area { area, storage };
}

void StorageHandler::get(const ExtensionCall& call, Reply reply)
{
    auto found = area(call);
    if (!found)
        return reply(found.error());
    // The managed area has no values in this browser, so reading it gives an empty object and not
    // an error.
    if (!found->storage)
        return reply(json::object());
    reply(found->storage->get(call.argument(1)));
}

void StorageHandler::getBytesInUse(const ExtensionCall& call, Reply reply)
{
    auto found = area(call);
    if (!found)
        return reply(found.error());
    if (!found->storage)
        return reply(failure("Managed storage is read-only."));
    reply(json(found->storage->bytesInUse(call.argument(1))));
}

// Refuses in every case; the area is still resolved first, so a wrong name gets its own message.
void StorageHandler::setAccessLevel(const ExtensionCall& call, Reply reply)
{
    auto found = area(call);
    if (!found)
        return reply(found.error());
    if (!found->storage)
        return reply(failure("Managed storage is read-only."));
    reply(failure("storage.setAccessLevel is not supported by this browser."));
}

void StorageHandler::set(const ExtensionCall& call, Reply reply)
{
    auto found = area(call);
    if (!found)
        return reply(found.error());
    if (!found->storage)
        return reply(failure("Managed storage is read-only."));
    // Unlike remove and clear, writing can fail. On failure the caller gets the area's message and
    // no change event is sent.
    auto result = found->storage->set(call.argument(1));
    if (!result)
        return reply(failure(result.error().message));
    changed(call, *found, std::move(result.value()), std::move(reply));
}

void StorageHandler::remove(const ExtensionCall& call, Reply reply)
{
    auto found = area(call);
    if (!found)
        return reply(found.error());
    if (!found->storage)
        return reply(failure("Managed storage is read-only."));
    // The area returns what it changed, which becomes the body of the event.
    changed(call, *found, found->storage->remove(call.argument(1)), std::move(reply));
}

void StorageHandler::clear(const ExtensionCall& call, Reply reply)
{
    auto found = area(call);
    if (!found)
        return reply(found.error());
    if (!found->storage)
        return reply(failure("Managed storage is read-only."));
    changed(call, *found, found->storage->clear(), std::move(reply));
}

// The call is answered before the events go out. An empty set of changes, such as from clearing an
// empty area if it reports none, still answers but sends no event. For the local area the event is
// "storage.local.onChanged", with the changes as its single argument.
void StorageHandler::changed(const ExtensionCall& call, const Area& area, json changes, Reply reply)
{
    reply(json());
    if (!changes.empty()) {
        std::string event = "storage." + area.name + ".onChanged";
        core().dispatchToPages(call.extension, event, json::array({ changes }));
        // The same rule as in area(): content scripts may not read the session area, so they do
        // not hear of its changes either.
        if (area.name != "session")
            core().dispatchToContent(call.extension, event, json::array({ changes }));
    }
}

}
