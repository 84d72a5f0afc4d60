/*
 * Turns the load steps of web views, their address changes and the notes of a script in their
 * documents into webNavigation events, and answers getFrame and getAllFrames from what it
 * recorded. navigationStep creates a view's record in m_navigations and moves its main frame from
 * phase to phase; documentNote, frameNote and addressChanged work on that record and drop what
 * comes without one. Events about frames pass through dispatchNavigation, which skips private and
 * ghost tabs, and openedTab sends its own. Both ask maySeeNavigation for each extension, as do the
 * answers to calls.
 */
#include "extensions/runtime/NavigationHandler.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionTabSync.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/MainQueue.h"
#include "web/GObjectPtr.h"

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;
using namespace pageNavigation;

namespace {

// Notes larger than this (an address of megabytes) are dropped unread.
constexpr size_t maximumNoteBytes = 1u << 20;
// The frames followed in one page at most.
constexpr size_t maximumFrames = 1000;

// Null for a missing tab and for one whose controller is absent or of another kind, so callers
// must test the result.
WebTabController* controllerOfTab(const std::shared_ptr<BrowserTab>& tab)
{
    return tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
}

}

// Managers and views may outlive the handler, and their signals and weak references carry its
// address; whatever was attached has to be detached here or they would call into freed memory.
NavigationHandler::~NavigationHandler()
{
    for (auto* manager : m_watched) {
        if (m_readyScript)
            webkit_user_content_manager_remove_script(manager, m_readyScript);
        webkit_user_content_manager_unregister_script_message_handler(manager, readyChannel, readyWorld);
        g_signal_handlers_disconnect_by_data(manager, this);
    }
    // The views still listed are alive, since navigationViewFinalized erases the others. That is
    // what allows their pointers to be used here.
    for (auto& [view, navigation] : m_navigations) {
        g_signal_handlers_disconnect_by_data(view, this);
        g_object_weak_unref(G_OBJECT(view), navigationViewFinalized, this);
    }
    // Gives up the handler's own reference, after the managers have been told to drop the script.
    if (m_readyScript)
        webkit_user_script_unref(std::exchange(m_readyScript, nullptr));
}

std::vector<NamespaceHandler::Row> NavigationHandler::functions()
{
    return {
        row("webNavigation.getFrame", this, &NavigationHandler::frames, Frames::one),
        row("webNavigation.getAllFrames", this, &NavigationHandler::frames, Frames::all),
        // Any other function of the namespace.
        row("webNavigation", this, &NavigationHandler::frames, Frames::other),
    };
}

std::optional<Error> NavigationHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("webNavigation"))
        return failure("The \"webNavigation\" permission is required.");
    return std::nullopt;
}

// The address of the latest step or move: while a new load is under way this is already where it
// is heading, unlike documentAddress. Empty when nothing was recorded for the view.
std::string NavigationHandler::navigationAddress(WebKitWebView* view) const
{
    auto found = m_navigations.find(view);
    return found != m_navigations.end() ? found->second.address : std::string();
}

bool NavigationHandler::navigationFailed(WebKitWebView* view) const
{
    auto found = m_navigations.find(view);
    return found != m_navigations.end() && found->second.phase == Phase::failed;
}

// No value means the view has no record at all. During a load, or after one failed before its
// commit, this is still the address of the document committed before it.
std::optional<std::string> NavigationHandler::documentAddress(WebKitWebView* view) const
{
    auto found = m_navigations.find(view);
    return found != m_navigations.end() ? std::optional<std::string>(found->second.documentAddress) : std::nullopt;
}

// One script object is made for the first manager and shared by the later ones. It goes into all
// frames, at the start of the document, which is how sub frames come to report themselves to
// frameNote.
void NavigationHandler::contentManagerAdded(WebKitUserContentManager* manager)
{
    m_watched.insert(manager);
    if (!m_readyScript)
        m_readyScript = webkit_user_script_new_for_world(readyScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            readyWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, m_readyScript);
    webkit_user_content_manager_register_script_message_handler(manager, readyChannel, readyWorld);
    // The channel's name as the signal's detail limits the callback to messages of this channel.
    std::string signal = std::string("script-message-received::") + readyChannel;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager* manager, JSCValue* message, gpointer data) {
        auto* handler = static_cast<NavigationHandler*>(data);
        guarded("a document's note", [&] {
            if (!jsc_value_is_string(message))
                return;
            // The returned text is an allocated copy that has to be freed here, so it is moved
            // into a string first.
            char* text = jsc_value_to_string(message);
            std::string note = text ? text : "";
            g_free(text);
            handler->documentNote(manager, note);
        });
    }),
        this);
}

void NavigationHandler::contentManagerGone(WebKitUserContentManager* manager)
{
    // The destructor calls into whatever is still in this set, so a finalized manager must not
    // stay in it.
    m_watched.erase(manager);
}

void NavigationHandler::navigationViewFinalized(gpointer data, GObject* view)
{
    // The view is already being torn down: its pointer serves as a key of the map and is not
    // otherwise used.
    static_cast<NavigationHandler*>(data)->m_navigations.erase(reinterpret_cast<WebKitWebView*>(view));
}

// Finds the view's record or makes it. The weak reference and the signal are attached along with a
// new record, so a view gets them once however many loads it runs. The other methods search the
// map themselves and create nothing.
NavigationHandler::Navigation& NavigationHandler::navigationOf(WebKitWebView* view)
{
    auto found = m_navigations.find(view);
    if (found != m_navigations.end())
        return found->second;
    g_object_weak_ref(G_OBJECT(view), navigationViewFinalized, this);
    // The main frame's address moving without a load: a history state or a
    // fragment. Read once the engine is done with the change, when a load
    // that moved it has reported its start.
    g_signal_connect(view, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
        // The posted work runs later, when either side could be gone: the token tells whether the
        // handler still exists, and the retained reference keeps the view alive until then.
        auto* handler = static_cast<NavigationHandler*>(data);
        std::weak_ptr<char> alive = handler->alive();
        GObjectPtr<WebKitWebView> held = GObjectPtr<WebKitWebView>::retain(view);
        MainQueue::post([handler, alive, held] {
            if (!alive.expired())
                guarded("an address change", [&] { handler->addressChanged(held.get()); });
        });
    }),
        this);
    return m_navigations[view];
}

// The main frame goes started, committed, documentReady, completed, or to failed from any of the
// first three. A plain load with its note in time sends onBeforeNavigate, onCommitted,
// onDOMContentLoaded and onCompleted, in that order. A step that does not fit the current phase
// sends nothing.
void NavigationHandler::navigationStep(WebKitWebView* view, const std::shared_ptr<BrowserTab>& tab, int step, const std::string& address, const GError* error)
{
    using Step = WebTabController::PageHooks::NavigationStep;
    Navigation& navigation = navigationOf(view);
    switch (static_cast<Step>(step)) {
    case Step::started:
        // Accepted in any phase, since a new load may cut off the last one. The document's
        // address, id and frames stay as they are until the commit, because the old page is still
        // there.
        navigation.phase = Phase::started;
        navigation.address = address;
        dispatchNavigation(tab, "webNavigation.onBeforeNavigate", address, json::object());
        return;
    case Step::committed: {
        if (navigation.phase != Phase::started)
            return;
        navigation.phase = Phase::committed;
        // Taken anew, as the address that commits can differ from the one that started, after a
        // redirect for instance.
        navigation.address = address;
        // A new document: the frames of the last one are gone.
        navigation.documentAddress = address;
        // Forgetting the paths as well makes the new document's frames count as new ones.
        // nextFrame is not reset, so their numbers go on from the last document's: if 7 was the
        // last given, the next frame gets 8.
        navigation.documentID = documentIdentifier();
        navigation.frames.clear();
        navigation.framesByPath.clear();
        // Used as it stands when the tab has no WebTabController to tell where the navigation came
        // from.
        json extra = { { "transitionType", "link" }, { "transitionQualifiers", json::array() } };
        if (auto* controller = controllerOfTab(tab))
            extra = transitionOf(controller->navigationOrigin());
        // Added last, because transitionOf replaces the whole object above.
        extra["documentId"] = navigation.documentID;
        dispatchNavigation(tab, "webNavigation.onCommitted", address, extra);
        return;
    }
    case Step::finished:
        if (navigation.phase == Phase::committed) {
            // The document's note had not come: its content is parsed all
            // the same once the page has finished.
            navigation.phase = Phase::documentReady;
            dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", navigation.address, { { "documentId", navigation.documentID } });
        }
        // A finish after a failure stops here, so a load that reported onErrorOccurred does not
        // report onCompleted as well.
        if (navigation.phase != Phase::documentReady)
            return;
        navigation.phase = Phase::completed;
        dispatchNavigation(tab, "webNavigation.onCompleted", navigation.address, { { "documentId", navigation.documentID } });
        return;
    case Step::failed:
        // A second failure of the same load, or one after completion, sends nothing.
        if (navigation.phase != Phase::started && navigation.phase != Phase::committed && navigation.phase != Phase::documentReady)
            return;
        navigation.phase = Phase::failed;
        dispatchNavigation(tab, "webNavigation.onErrorOccurred", address.empty() ? navigation.address : address, { { "error", ExtensionCore::netErrorName(error) } });
        return;
    }
}

// Reports a move of the main frame that no load step accounts for. It runs from the main queue, so
// it reads the address as it is now: two quick changes may show up as one event, the second run
// finding nothing new.
void NavigationHandler::addressChanged(WebKitWebView* view)
{
    auto found = m_navigations.find(view);
    if (found == m_navigations.end())
        return;
    Navigation& navigation = found->second;
    // Only within a committed document; a load's own moves are its steps.
    if (navigation.phase == Phase::none || navigation.phase == Phase::started || navigation.phase == Phase::failed)
        return;
    const char* current = webkit_web_view_get_uri(view);
    std::string address = current ? current : "";
    // A commit has already stored its address as the document's, so the change of address it
    // caused ends here.
    if (address.empty() || address == navigation.documentAddress)
        return;
    // A history state or fragment is the history's current entry at once;
    // a load the program asked for moves the address before the engine
    // starts it, while the entry is still the page's.
    WebKitBackForwardListItem* entry = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const char* entryAddress = entry ? webkit_back_forward_list_item_get_uri(entry) : nullptr;
    if (!entryAddress || address != entryAddress)
        return;
    auto tab = core().tabOf(view);
    if (!tab)
        return;
    // Compared before the stored address is overwritten. From "/a" to "/a#b" is a fragment update,
    // from "/a" to "/c" a history state. The document's id stays the same in both cases.
    bool fragment = onlyFragmentDiffers(navigation.documentAddress, address);
    navigation.documentAddress = address;
    navigation.address = address;
    json extra = { { "transitionType", "link" }, { "transitionQualifiers", json::array() }, { "documentId", navigation.documentID } };
    dispatchNavigation(tab, fragment ? "webNavigation.onReferenceFragmentUpdated" : "webNavigation.onHistoryStateUpdated", address, extra);
}

void NavigationHandler::documentNote(WebKitUserContentManager* manager, const std::string& text)
{
    if (text.size() > maximumNoteBytes)
        return;
    // Told not to throw, the parser gives a discarded value for malformed text, which then fails
    // the test for an object.
    json note = json::parse(text, nullptr, false);
    if (!note.is_object())
        return;
    WebKitWebView* view = core().viewOf(manager);
    auto tab = view ? core().tabOf(view) : nullptr;
    if (!tab)
        return;
    auto found = m_navigations.find(view);
    if (found == m_navigations.end())
        return;
    Navigation& navigation = found->second;
    if (note.value("frame", "") == "sub")
        return frameNote(tab, navigation, note);
    // A note that comes after the finish step, or a second one for the same document, is dropped:
    // onDOMContentLoaded has been sent by then.
    if (note.value("phase", "") != "ready" || navigation.phase != Phase::committed)
        return;
    navigation.phase = Phase::documentReady;
    dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", navigation.address, { { "documentId", navigation.documentID } });
}

// Follows one sub frame. A note's key names one document in a frame, its path the frame's place in
// the page: the same path under a new key is the same frame with its next document.
void NavigationHandler::frameNote(const std::shared_ptr<BrowserTab>& tab, Navigation& navigation, const json& note)
{
    // Frames belong to the main frame's committed document.
    if (navigation.phase != Phase::committed && navigation.phase != Phase::documentReady && navigation.phase != Phase::completed)
        return;
    const json& keyValue = member(note, "key");
    const json& phaseValue = member(note, "phase");
    // The key is kept in the map, so its length is bounded here, as the path's is below.
    if (!keyValue.is_string() || !phaseValue.is_string() || keyValue.get<std::string>().size() > 64)
        return;
    std::string key = keyValue.get<std::string>();
    std::string phase = phaseValue.get<std::string>();
    auto frameDetails = [&](const Frame& frame) {
        json details = {
            { "frameId", frame.frameID },
            { "parentFrameId", frame.parentFrameID },
            { "frameType", "sub_frame" },
            { "documentId", frame.documentID },
            { "parentDocumentId", navigation.documentID },
        };
        // The map is ordered by key, not by frame number, so the parent has to be searched for.
        // When it has no entry, the main document stays the parent.
        for (const auto& [otherKey, other] : navigation.frames) {
            if (other.frameID == frame.parentFrameID)
                details["parentDocumentId"] = other.documentID;
        }
        return details;
    };

    if (phase == "start") {
        const json& pathValue = member(note, "path");
        const json& urlValue = member(note, "url");
        // A start repeated under a known key is ignored; otherwise the frame would get a new
        // document id and send its events twice.
        if (!pathValue.is_string() || !urlValue.is_string() || pathValue.get<std::string>().size() > 256 || navigation.frames.count(key))
            return;
        std::string path = pathValue.get<std::string>();
        if (path.empty() || navigation.frames.size() >= maximumFrames)
            return;
        // Say path "0.2" is new and nextFrame is 5: the frame becomes 5 and its commit an
        // auto_subframe. A later start at "0.2" under another key keeps 5, gets a new document id,
        // drops the old entry and counts as a manual_subframe.
        bool known = navigation.framesByPath.count(path);
        Frame frame;
        frame.frameID = known ? navigation.framesByPath[path] : navigation.nextFrame++;
        frame.path = path;
        frame.address = urlValue.get<std::string>();
        frame.documentID = documentIdentifier();
        // Its parent: the nearest frame above it that is known, else the
        // main frame.
        for (std::string above = path; above.find('.') != std::string::npos;) {
            // For "0.2.1" this tries "0.2" and then "0", and ends when no dot is left. A path such
            // as "3" never enters the loop and belongs to the main frame.
            above.erase(above.rfind('.'));
            auto parent = navigation.framesByPath.find(above);
            if (parent != navigation.framesByPath.end()) {
                frame.parentFrameID = parent->second;
                break;
            }
        }
        // The frame's last document is gone.
        std::erase_if(navigation.frames, [&](const auto& entry) { return entry.second.frameID == frame.frameID; });
        navigation.framesByPath[path] = frame.frameID;
        auto& kept = navigation.frames[key] = frame;
        json details = frameDetails(kept);
        // One note stands for both the start and the commit, so two events follow at once. The
        // first goes without documentId, as a navigation that is only beginning has no document
        // yet.
        json before = details;
        before.erase("documentId");
        dispatchNavigation(tab, "webNavigation.onBeforeNavigate", kept.address, before);
        details["transitionType"] = known ? "manual_subframe" : "auto_subframe";
        details["transitionQualifiers"] = json::array();
        dispatchNavigation(tab, "webNavigation.onCommitted", kept.address, details);
        return;
    }
    auto found = navigation.frames.find(key);
    if (found == navigation.frames.end())
        return;
    Frame& frame = found->second;
    // ready counts from committed alone and loaded from documentReady alone, so a repeated note
    // sends nothing, and neither does a loaded that comes before its ready.
    if (phase == "ready" && frame.phase == Phase::committed) {
        frame.phase = Phase::documentReady;
        dispatchNavigation(tab, "webNavigation.onDOMContentLoaded", frame.address, frameDetails(frame));
    } else if (phase == "loaded" && frame.phase == Phase::documentReady) {
        frame.phase = Phase::completed;
        dispatchNavigation(tab, "webNavigation.onCompleted", frame.address, frameDetails(frame));
    } else if (phase == "fragment") {
        // The frame stays in the same document: its address changes while its document id and
        // phase are kept.
        const json& urlValue = member(note, "url");
        if (!urlValue.is_string() || urlValue.get<std::string>() == frame.address)
            return;
        frame.address = urlValue.get<std::string>();
        json details = frameDetails(frame);
        details["transitionType"] = "link";
        details["transitionQualifiers"] = json::array();
        dispatchNavigation(tab, "webNavigation.onReferenceFragmentUpdated", frame.address, details);
    } else if (phase == "gone") {
        // No event is sent. The path keeps its number in framesByPath, so a frame that comes back
        // at the same place is known again.
        navigation.frames.erase(found);
    }
}

// Reports a tab opened from another one. Nothing is sent when either tab is missing, private, a
// ghost or not presented to extensions.
void NavigationHandler::openedTab(const std::shared_ptr<BrowserTab>& sourceTab, const std::shared_ptr<BrowserTab>& opened, const std::string& address)
{
    auto extensions = core().loadedExtensions();
    if (extensions.empty() || !sourceTab || !opened || sourceTab->isPrivate || sourceTab->isGhost || opened->isPrivate || opened->isGhost)
        return;
    // The new tab is presented (tabs.onCreated) before it is named here.
    ExtensionTabSync& sync = core().tabSync();
    sync.syncTabs();
    if (!sync.isPresented(*sourceTab) || !sync.isPresented(*opened))
        return;
    json details = {
        { "sourceTabId", sync.extTab(sourceTab).identifier() },
        { "sourceProcessId", -1 },
        { "sourceFrameId", 0 },
        { "tabId", sync.extTab(opened).identifier() },
        { "url", address },
        { "timeStamp", nowMilliseconds() },
    };
    // The right to see it is judged by the source tab together with the new tab's address.
    for (Loaded* loaded : extensions) {
        if (maySeeNavigation(*loaded, *sourceTab, address))
            core().dispatchToPages(*loaded, "webNavigation.onCreatedNavigationTarget", json::array({ details }));
    }
}

// Besides the permission, an extension needs access to the address's site, or its active tab must
// be this very tab at exactly this address. An address that does not parse can pass by the second
// way alone. Sub frames are judged by their own address, so seeing the page does not open its
// foreign frames.
bool NavigationHandler::maySeeNavigation(const Loaded& loaded, const BrowserTab& tab, const std::string& address) const
{
    if (!loaded.grants->hasPermission("webNavigation"))
        return false;
    auto url = Url::parse(address);
    if (url && loaded.grants->allowsSite(*url))
        return true;
    return loaded.activeTab == tab.id && loaded.activeTabAddress == address;
}

// When the tab is one extensions may not see, the event is simply not sent; the callers have
// already moved their records on, which therefore stay right for later steps.
void NavigationHandler::dispatchNavigation(const std::shared_ptr<BrowserTab>& tab, const std::string& event, const std::string& address, const json& extra)
{
    auto extensions = core().loadedExtensions();
    ExtensionTabSync& sync = core().tabSync();
    if (extensions.empty() || !tab || tab->isPrivate || tab->isGhost || !sync.isPresented(*tab))
        return;
    json details = {
        { "tabId", sync.extTab(tab).identifier() },
        { "url", address },
        { "frameId", 0 },
        { "parentFrameId", -1 },
        { "processId", -1 },
        { "frameType", "outermost_frame" },
        { "documentLifecycle", "active" },
        { "timeStamp", nowMilliseconds() },
    };
    // The details start out as the main frame's, and extra overrides them field by field: a sub
    // frame's frameId of 5 replaces 0, and its "sub_frame" replaces "outermost_frame".
    for (const auto& [key, value] : extra.items())
        details[key] = value;
    for (Loaded* loaded : extensions) {
        if (maySeeNavigation(*loaded, *tab, address))
            core().dispatchToPages(*loaded, event, json::array({ details }));
    }
}

// webNavigation.getFrame and getAllFrames; the details of any other function
// of the namespace are checked the same before it is refused.
void NavigationHandler::frames(const ExtensionCall& call, Reply reply, Frames wanted)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_object())
        return reply(failure("Error in invocation of " + api + ": the details must be an object."));
    // Two levels to tell apart, here and for the fields below: the outer result fails when the
    // field is malformed, the inner value is missing when the field was left out.
    auto tabID = integerField(details, "tabId", api);
    if (!tabID)
        return reply(tabID.error());
    auto frameID = integerField(details, "frameId", api);
    if (!frameID)
        return reply(frameID.error());
    auto documentID = extensionCall::stringField(details, "documentId", api);
    if (!documentID)
        return reply(documentID.error());
    // getFrame may name its frame by documentId alone, and the tab is then looked up below.
    // getAllFrames needs the tabId even if a documentId is given.
    if (!*tabID && !(wanted == Frames::one && *documentID))
        return reply(failure("Error in invocation of " + api + ": 'tabId' is required."));
    if (wanted == Frames::one && !*frameID && !*documentID)
        return reply(failure("Error in invocation of " + api + ": 'frameId' is required."));
    // Checked for its form only; the value plays no part in finding the frame.
    auto processID = integerField(details, "processId", api);
    if (!processID)
        return reply(processID.error());
    if (wanted == Frames::other)
        return reply(failure("chrome." + api + " is not supported by this browser."));

    // The tab: the one named, or the one whose document has the id.
    ExtensionTabSync& sync = core().tabSync();
    std::shared_ptr<BrowserTab> tab;
    if (*tabID) {
        tab = sync.tabWithIdentifier(**tabID);
        if (!tab)
            return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
    } else {
        // Searches the main and sub frame documents of the recorded views, including views whose
        // tab turns out to be hidden from extensions; the check after the search answers null for
        // those.
        for (const auto& [view, navigation] : m_navigations) {
            bool has = navigation.documentID == **documentID;
            for (const auto& [key, frame] : navigation.frames)
                has = has || frame.documentID == **documentID;
            if (has) {
                tab = core().tabOf(view);
                break;
            }
        }
        // An unknown document answers null, whereas an unknown tab id above is an error.
        if (!tab)
            return reply(json());
    }
    if (tab->isPrivate || tab->isGhost || !sync.isPresented(*tab))
        return reply(json());
    auto* controller = controllerOfTab(tab);
    WebKitWebView* view = controller ? controller->webView().webView() : nullptr;
    const char* current = view ? webkit_web_view_get_uri(view) : nullptr;
    // A tab without a live view is described by the address stored in the tab.
    std::string address = current ? current : (tab->url.get() ? tab->url.get()->absoluteString() : std::string());
    const Navigation* navigation = nullptr;
    if (view) {
        auto found = m_navigations.find(view);
        if (found != m_navigations.end())
            navigation = &found->second;
    }

    // Every frame known, each only at an address the extension may see.
    json frames = json::array();
    json main = {
        { "errorOccurred", navigation && navigation->phase == Phase::failed },
        { "url", address },
        { "frameId", 0 },
        { "parentFrameId", -1 },
        { "processId", -1 },
        { "frameType", "outermost_frame" },
        { "documentLifecycle", "active" },
    };
    // Missing when the view has no record or has not committed a document since it got one. The
    // frame is then still listed, but a documentId cannot find it.
    if (navigation && !navigation->documentID.empty())
        main["documentId"] = navigation->documentID;
    // Judged apart from the sub frames: the main frame may be left out while a frame on a site the
    // extension may see is still listed.
    if (maySeeNavigation(loaded, *tab, address))
        frames.push_back(main);
    if (navigation) {
        std::vector<const Frame*> ordered;
        for (const auto& [key, frame] : navigation->frames)
            ordered.push_back(&frame);
        // The map runs by key, so the frames are sorted by number to give a steady order behind
        // the main frame. The pointers hold because nothing changes the map before the answer.
        std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->frameID < b->frameID; });
        for (const auto* frame : ordered) {
            if (!maySeeNavigation(loaded, *tab, frame->address))
                continue;
            // The same rule as in frameNote: the main document, unless the parent frame has an
            // entry of its own.
            std::string parentDocument = navigation->documentID;
            for (const auto* other : ordered) {
                if (other->frameID == frame->parentFrameID)
                    parentDocument = other->documentID;
            }
            frames.push_back({
                { "errorOccurred", false },
                { "url", frame->address },
                { "frameId", frame->frameID },
                { "parentFrameId", frame->parentFrameID },
                { "processId", -1 },
                { "frameType", "sub_frame" },
                { "documentLifecycle", "active" },
                { "documentId", frame->documentID },
                { "parentDocumentId", parentDocument },
            });
        }
    }
    if (wanted == Frames::all)
        return reply(frames);
    // The search runs over the filtered list, so a frame the extension may not see answers null,
    // just like one that does not exist.
    for (auto& frame : frames) {
        // When both ids are given, both must fit: frameId 0 with the documentId of a sub frame
        // finds nothing. The found frame is returned without its frameId and processId.
        bool same = *frameID ? frame["frameId"] == **frameID : frame.value("documentId", "") == **documentID;
        if (same && (!*documentID || frame.value("documentId", "") == **documentID)) {
            frame.erase("frameId");
            frame.erase("processId");
            return reply(frame);
        }
    }
    reply(json());
}

}
