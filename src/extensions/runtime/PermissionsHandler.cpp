/*
 * Answers permission calls from the extension's grants, and changes them on removal or after an
 * accepted prompt. Requests that need an answer go through m_accessQuestions, and m_asking keeps a
 * second prompt from opening while one is shown. After a change to the grants, the user scripts
 * are installed again and the extension's pages receive an event.
 */
#include "extensions/runtime/PermissionsHandler.h"
#include "extensions/runtime/HandlerTerms.h"


namespace vantrel {

namespace {

using namespace handlerTerms;

// Takes a lone string as a list of one and drops entries that are not strings: "tabs" and ["tabs",
// 3] both give ["tabs"], and null gives an empty list.
std::vector<std::string> stringList(const json& value)
{
    std::vector<std::string> list;
    if (value.is_string())
        list.push_back(value.get<std::string>());
    else if (value.is_array()) {
        for (const auto& entry : value) {
            if (entry.is_string())
                list.push_back(entry.get<std::string>());
        }
    }
    return list;
}

ExtensionGrants::Request grantRequest(const json& value)
{
    ExtensionGrants::Request request;
    if (value.is_object()) {
        request.permissions = stringList(member(value, "permissions"));
        request.origins = stringList(member(value, "origins"));
    }
    return request;
}

json requestJSON(const ExtensionGrants::Request& request)
{
    return { { "permissions", request.permissions }, { "origins", request.origins } };
}

}

std::vector<NamespaceHandler::Row> PermissionsHandler::functions()
{
    return {
        row("permissions.getAll", this, &PermissionsHandler::getAll),
        row("permissions.contains", this, &PermissionsHandler::contains),
        row("permissions.remove", this, &PermissionsHandler::remove),
        row("permissions.request", this, &PermissionsHandler::request),
    };
}

void PermissionsHandler::getAll(const ExtensionCall& call, Reply reply)
{
    reply(call.extension.grants->all());
}

void PermissionsHandler::contains(const ExtensionCall& call, Reply reply)
{
    reply(json(call.extension.grants->contains(grantRequest(call.argument(0)))));
}

void PermissionsHandler::remove(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    auto request = grantRequest(call.argument(0));
    // A value here is the reason for refusal, and then neither the scripts nor the event follow.
    if (auto refused = loaded.grants->revoke(request))
        return reply(failure(*refused));
    reply(json(true));
    core().installUserScripts(loaded);
    core().dispatchToPages(loaded, "permissions.onRemoved", json::array({ requestJSON(request) }));
}

void PermissionsHandler::request(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    // There are three outcomes: no value means something lies outside the manifest, an empty
    // request means everything is already held, and the rest has to be asked for.
    auto missing = loaded.grants->missing(grantRequest(call.argument(0)));
    if (!missing)
        return reply(failure("Only permissions specified in the manifest may be requested."));
    if (missing->empty())
        return reply(json(true));
    // Nothing is granted without the person's yes.
    m_accessQuestions.push_back(std::make_unique<AccessQuestion>(AccessQuestion { loaded.host, *missing, std::move(reply) }));
    askNextAccess();
}

void PermissionsHandler::askNextAccess()
{
    if (m_asking || m_accessQuestions.empty())
        return;
    auto question = std::move(m_accessQuestions.front());
    m_accessQuestions.erase(m_accessQuestions.begin());
    // The extension may have been unloaded, or its grants changed, while the question waited, so
    // both are read again. If two requests for "tabs" are queued and the first is accepted, the
    // second finds nothing missing and gets true without a prompt.
    Loaded* loaded = core().findByHost(question->host);
    auto missing = loaded ? loaded->grants->missing(question->request) : std::nullopt;
    if (!loaded || !missing) {
        question->reply(json(false));
        return askNextAccess();
    }
    if (missing->empty()) {
        question->reply(json(true));
        return askNextAccess();
    }
    const auto& askAccess = core().dependencies().askAccess;
    if (!askAccess) {
        question->reply(json(false));
        return askNextAccess();
    }
    // Set before the prompt is opened: if the answer came during the call itself, setting it
    // afterwards would leave it true and block the queue.
    m_asking = true;
    PermissionRequest prompt { loaded->record.id, loaded->record.name, RequestedAccess { missing->permissions, missing->origins } };
    std::weak_ptr<char> alive = this->alive();
    // Shared ownership keeps the lambda copyable, which a captured unique_ptr would not.
    auto shared = std::shared_ptr<AccessQuestion>(std::move(question));
    auto granted = *missing;
    askAccess(prompt, [this, alive, shared, granted](bool accepted) {
        if (alive.expired())
            return;
        m_asking = false;
        // Looked up once more because the extension can go away while the prompt is open; the
        // reply is then false even if the person accepted.
        Loaded* loaded = core().findByHost(shared->host);
        if (accepted && loaded) {
            // Exactly what the prompt listed is granted, not a newly worked out difference.
            loaded->grants->grant(granted);
            core().installUserScripts(*loaded);
            shared->reply(json(true));
            core().dispatchToPages(*loaded, "permissions.onAdded", json::array({ requestJSON(granted) }));
        } else {
            shared->reply(json(false));
        }
        askNextAccess();
    });
}

}
