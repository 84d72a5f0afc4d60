// The runtime's dispatch table: every function of every namespace handler
// by the call's name, and the handlers themselves. Adding a namespace is a
// handler and one line in `ExtensionDispatch::ExtensionDispatch`.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

class ExtensionDispatch {
public:
    using Function = NamespaceHandler::Function;
    using Reply = NamespaceHandler::Reply;

    // Makes every handler over `core`.
    explicit ExtensionDispatch(ExtensionCore& core);
    ~ExtensionDispatch();
    ExtensionDispatch(const ExtensionDispatch&) = delete;
    ExtensionDispatch& operator=(const ExtensionDispatch&) = delete;

    // A function (or, with a namespace's bare name, every function of that
    // namespace no row names) answered by the runtime itself.
    void addFunction(const std::string& name, Function function);

    // Answers the call through its row, or with "not supported" when none
    // takes it.
    void call(const ExtensionCall& call, Reply reply) const;

    // The extension is being loaded (its pages are about to start).
    void extensionLoaded(NamespaceHandler::Loaded& loaded);
    // The extension has joined the loaded ones.
    void extensionJoined(NamespaceHandler::Loaded& loaded);
    // The extension is unloaded: every handler lets go of it.
    void extensionUnloaded(NamespaceHandler::Loaded& loaded);
    // A view went away; after a tab closed, only `alive` are left.
    void viewGone(WebKitWebView* view);
    void viewsLeft(const std::set<WebKitWebView*>& alive);
    // An ordinary view's content manager runs extensions, or was finalized.
    void contentManagerAdded(WebKitUserContentManager* manager);
    void contentManagerGone(WebKitUserContentManager* manager);
    // A presented tab's address or loading changed, a tab closed, another
    // tab came to the front.
    void tabChanged(const std::shared_ptr<BrowserTab>& tab);
    void tabClosed(const Uuid& tab);
    void tabActivated();

    // The handler of one type, for what the runtime's own callers ask of a
    // namespace (a notification clicked on the desktop).
    template<typename Handler>
    Handler* handler() const
    {
        for (const auto& each : m_handlers) {
            if (auto* found = dynamic_cast<Handler*>(each.get()))
                return found;
        }
        return nullptr;
    }

private:
    void add(std::unique_ptr<NamespaceHandler> handler);

    struct Entry {
        NamespaceHandler* handler { nullptr };
        Function function;
    };
    std::vector<std::unique_ptr<NamespaceHandler>> m_handlers;
    std::unordered_map<std::string, Entry> m_functions;
    // Handlers by their namespace, whose `admit` sees every call of it.
    std::unordered_map<std::string, NamespaceHandler*> m_namespaces;
    // Namespaces another one's functions answer under its name ("menus").
    std::map<std::string, std::string> m_aliases;
};

}
