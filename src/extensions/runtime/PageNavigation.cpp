#include "extensions/runtime/PageNavigation.h"

#include <glib.h>

namespace vantrel::pageNavigation {

using nlohmann::json;

const char* const readyWorld = "vantrel-navigation";
const char* const readyChannel = "vantrelDocumentReady";

// Runs in every document of an ordinary view, in the runtime's own world:
// the main frame says when its content is parsed; a frame inside the page
// says when it starts (with its place among its parent's frames, up to the
// top), when its content is parsed, when it has loaded and when it goes.
const char* const readyScript = R"js((() => {
const handlers = window.webkit && window.webkit.messageHandlers;
const channel = handlers && handlers.vantrelDocumentReady;
if (!channel)
    return;
const post = (note) => { try { channel.postMessage(JSON.stringify(note)); } catch (error) {} };
const whenParsed = (then) => {
    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', then, { once: true });
    else
        then();
};
if (window === window.top) {
    whenParsed(() => post({ frame: 'main', phase: 'ready' }));
    return;
}
// The empty document a frame holds before its first page is no navigation.
if (location.href === 'about:blank')
    return;
const path = [];
try {
    for (let frame = window; frame !== frame.top; frame = frame.parent) {
        const parent = frame.parent;
        let index = -1;
        for (let i = 0; i < parent.length; ++i) {
            if (parent[i] === frame) {
                index = i;
                break;
            }
        }
        path.unshift(index);
    }
} catch (error) {
    return;
}
const bytes = new Uint8Array(16);
crypto.getRandomValues(bytes);
const key = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
post({ frame: 'sub', phase: 'start', key, path: path.join('.'), url: location.href });
whenParsed(() => post({ frame: 'sub', phase: 'ready', key }));
if (document.readyState === 'complete')
    post({ frame: 'sub', phase: 'loaded', key });
else
    addEventListener('load', () => post({ frame: 'sub', phase: 'loaded', key }), { once: true });
addEventListener('hashchange', () => post({ frame: 'sub', phase: 'fragment', key, url: location.href }));
addEventListener('pagehide', () => post({ frame: 'sub', phase: 'gone', key }));
})();)js";

double nowMilliseconds()
{
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

json transitionOf(const WebTabController::NavigationOrigin& origin)
{
    using Cause = WebTabController::NavigationCause;
    std::string type = "link";
    json qualifiers = json::array();
    switch (origin.cause) {
    case Cause::link:
        break;
    case Cause::typed:
        type = "typed";
        qualifiers.push_back("from_address_bar");
        break;
    case Cause::search:
        type = "generated";
        qualifiers.push_back("from_address_bar");
        break;
    case Cause::reload:
        type = "reload";
        break;
    case Cause::formSubmit:
        type = "form_submit";
        break;
    case Cause::backForward:
        qualifiers.push_back("forward_back");
        break;
    case Cause::program:
        // Opened by the browser itself (a restored or new tab, a page an
        // extension opened), as Chrome's top-level loads without a link.
        type = "auto_toplevel";
        break;
    case Cause::script:
        if (!origin.userGesture)
            qualifiers.push_back("client_redirect");
        break;
    }
    if (origin.redirected)
        qualifiers.push_back("server_redirect");
    return { { "transitionType", type }, { "transitionQualifiers", qualifiers } };
}

std::string documentIdentifier()
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += digits[g_random_int_range(0, 16)];
    return text;
}

bool onlyFragmentDiffers(const std::string& before, const std::string& after)
{
    return before.substr(0, before.find('#')) == after.substr(0, after.find('#')) && before != after;
}

}
