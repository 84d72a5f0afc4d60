// One chrome.* namespace of the extension runtime: its functions, each
// registered once in the runtime's dispatch table under the call's name
// ("alarms.create"), the state it keeps, and what it does as extensions
// come and go. It sees the runtime only through ExtensionCore.
#pragma once

#include "extensions/runtime/ExtensionCore.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// One call an extension made, as the dispatch table hands it on.
struct ExtensionCall {
    const ExtensionRuntime::Caller& caller;
    // The calling extension (the caller's).
    ExtensionRuntime::Loaded& extension;
    // The function's full name ("alarms.create").
    const std::string& api;
    const nlohmann::json& arguments;

    // The argument at `index`, or null.
    const nlohmann::json& argument(size_t index) const
    {
        static const nlohmann::json none;
        return index < arguments.size() ? arguments[index] : none;
    }
};

class NamespaceHandler {
public:
    using Loaded = ExtensionRuntime::Loaded;
    using Caller = ExtensionRuntime::Caller;
    using Reply = ExtensionRuntime::Reply;
    using Function = std::function<void(const ExtensionCall& call, Reply reply)>;
    // One row of the dispatch table.
    struct Row {
        std::string name;
        Function function;
    };

    explicit NamespaceHandler(ExtensionCore& core)
        : m_core(core)
        , m_alive(std::make_shared<char>())
    {
    }
    virtual ~NamespaceHandler() = default;
    NamespaceHandler(const NamespaceHandler&) = delete;
    NamespaceHandler& operator=(const NamespaceHandler&) = delete;

    // The namespace whose calls this handler checks first with `admit`
    // ("alarms"), even those of a function it does not have.
    virtual std::string name() const = 0;
    // Its functions, by the call's name.
    virtual std::vector<Row> functions() = 0;
    // Checked before any function of the handler runs (a permission the
    // whole namespace needs): an error answers the call instead.
    virtual std::optional<Error> admit(const ExtensionCall&) { return std::nullopt; }
    // An extension is being loaded: it is ready, its pages not yet started.
    virtual void extensionLoaded(Loaded&) { }
    // The extension has joined the loaded ones: the core's lists (its
    // holders of a permission) count it, and its background is starting.
    virtual void extensionJoined(Loaded&) { }
    // An extension is unloaded: what the handler keeps of it goes.
    virtual void extensionUnloaded(Loaded&) { }
    // A view that ran an extension's page or content scripts went away:
    // what the handler keeps of it goes, and the view is told nothing.
    virtual void viewGone(WebKitWebView*) { }
    // A tab closed: of the views the handler keeps, those not in `alive`
    // have gone.
    virtual void viewsLeft(const std::set<WebKitWebView*>& /* alive */) { }
    // The content manager of an ordinary view now runs extensions, or was
    // finalized (what the handler keeps of it goes, untouched).
    virtual void contentManagerAdded(WebKitUserContentManager*) { }
    virtual void contentManagerGone(WebKitUserContentManager*) { }
    // A presented tab's address or loading changed, a tab closed, another
    // tab came to the front.
    virtual void tabChanged(const std::shared_ptr<BrowserTab>&) { }
    virtual void tabClosed(const Uuid&) { }
    virtual void tabActivated() { }

protected:
    ExtensionCore& core() const { return m_core; }
    // Expires with the handler: work it posts to the main loop checks it.
    std::weak_ptr<char> alive() const { return m_alive; }

    template<typename Handler>
    static Row row(std::string name, Handler* handler, void (Handler::*function)(const ExtensionCall&, Reply))
    {
        return Row { std::move(name), [handler, function](const ExtensionCall& call, Reply reply) { (handler->*function)(call, std::move(reply)); } };
    }
    // A row for one variant of a function that answers several names
    // ("cookies.get", "cookies.getAll"): the variant is bound here, so the
    // function never reads the call's name to tell which it is.
    template<typename Handler, typename Variant>
    static Row row(std::string name, Handler* handler, void (Handler::*function)(const ExtensionCall&, Reply, Variant), Variant variant)
    {
        return Row { std::move(name), [handler, function, variant](const ExtensionCall& call, Reply reply) {
                        (handler->*function)(call, std::move(reply), variant);
                    } };
    }

private:
    ExtensionCore& m_core;
    std::shared_ptr<char> m_alive;
};

}
