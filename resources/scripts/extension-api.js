// The chrome.* functions of one extension, in one of its contexts: its own
// pages (background, popup, options: kind "page"), its offscreen document
// (kind "offscreen": chrome.runtime alone) or its content scripts
// (kind "content", in the extension's own script world, which the page
// cannot see). Every call goes to the program as one JSON text on the
// extension's channel and comes back as {ok: result} or {error: text}.
// The program fills `config` when it installs the script.
(function (config) {
    'use strict';
    if (globalThis.__vantrelExtensionBridge)
        return;
    const isContent = config.kind === 'content';
    // An extension page's channel is reachable by any frame of the view; the
    // bridge (and the key that proves the sender) only ever runs in the
    // extension's own documents.
    if (!isContent && !(location.protocol === config.scheme + ':' && location.host === config.id))
        return;
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers[config.channel];
    if (!handler)
        return;
    const post = handler.postMessage.bind(handler);
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const freeze = Object.freeze;

    // chrome.runtime.lastError is set only while a callback runs.
    let lastError;
    // The key of the person's gesture (an action click, a menu choice, a
    // command) while the listeners of its event run: the calls they make
    // carry it, so that the program knows they answer the person.
    let gesture;

    function send(api, args) {
        let text;
        try {
            const message = { token: config.token, api, args: args === undefined ? [] : args };
            if (gesture !== undefined)
                message.gesture = gesture;
            text = stringify(message);
        } catch (error) {
            return Promise.reject(new Error('Arguments of ' + api + ' cannot be sent: ' + error.message));
        }
        return post(text).then((reply) => {
            const answer = typeof reply === 'string' ? parse(reply) : reply;
            if (answer && typeof answer === 'object' && 'error' in answer)
                throw new Error(answer.error);
            return answer ? answer.ok : undefined;
        });
    }

    function withCallback(promise, callback) {
        if (typeof callback !== 'function')
            return promise;
        promise.then((result) => {
            callback(result);
        }, (error) => {
            lastError = freeze({ message: error.message });
            try {
                callback();
            } finally {
                lastError = undefined;
            }
        });
        return undefined;
    }

    // A function that takes an optional trailing callback and otherwise
    // answers a promise.
    function method(api, shape) {
        return function (...args) {
            let callback;
            if (args.length && typeof args[args.length - 1] === 'function')
                callback = args.pop();
            const sent = shape ? shape(args) : args;
            return withCallback(sent instanceof Promise ? sent : send(api, sent), callback);
        };
    }

    class ExtensionEvent {
        constructor() { this._listeners = []; }
        addListener(listener) {
            if (typeof listener === 'function' && !this._listeners.includes(listener))
                this._listeners.push(listener);
        }
        removeListener(listener) { this._listeners = this._listeners.filter((entry) => entry !== listener); }
        hasListener(listener) { return this._listeners.includes(listener); }
        hasListeners() { return this._listeners.length > 0; }
        _fire(args) {
            for (const listener of this._listeners.slice()) {
                try {
                    listener(...args);
                } catch (error) {
                    console.error(error);
                }
            }
        }
    }

    // An event whose listeners may give a filter of addresses
    // ({url: [UrlFilter, …]}): a listener hears only the details whose url
    // one of its filters matches.
    function matchesUrlFilter(address, filter) {
        let url;
        try {
            url = new URL(address);
        } catch (error) {
            return false;
        }
        const host = url.hostname;
        const path = url.pathname;
        const query = url.search.replace(/^\?/, '');
        const bare = url.href.replace(/#.*$/, '');
        const tests = {
            hostContains: (value) => ('.' + host).includes(value),
            hostEquals: (value) => host === value,
            hostPrefix: (value) => host.startsWith(value),
            hostSuffix: (value) => host.endsWith(value),
            pathContains: (value) => path.includes(value),
            pathEquals: (value) => path === value,
            pathPrefix: (value) => path.startsWith(value),
            pathSuffix: (value) => path.endsWith(value),
            queryContains: (value) => query.includes(value),
            queryEquals: (value) => query === value,
            queryPrefix: (value) => query.startsWith(value),
            querySuffix: (value) => query.endsWith(value),
            urlContains: (value) => bare.includes(value),
            urlEquals: (value) => bare === value,
            urlPrefix: (value) => bare.startsWith(value),
            urlSuffix: (value) => bare.endsWith(value),
            urlMatches: (value) => new RegExp(value).test(bare),
            originAndPathMatches: (value) => new RegExp(value).test(url.origin + path),
            schemes: (value) => Array.isArray(value) && value.includes(url.protocol.replace(/:$/, '')),
            ports: (value) => Array.isArray(value) && value.some((port) => {
                const actual = Number(url.port || (url.protocol === 'https:' ? 443 : url.protocol === 'http:' ? 80 : 0));
                return Array.isArray(port) ? actual >= port[0] && actual <= port[1] : actual === port;
            }),
        };
        for (const key of Object.keys(filter || {})) {
            if (!tests[key] || !tests[key](filter[key]))
                return false;
        }
        return true;
    }
    class FilteredEvent extends ExtensionEvent {
        constructor() {
            super();
            this._filters = new Map();
        }
        addListener(listener, filter) {
            if (filter !== undefined && filter !== null && (typeof filter !== 'object' || !Array.isArray(filter.url)))
                throw new TypeError("Error in invocation of addListener: 'filters.url' must be an array of URL filters.");
            super.addListener(listener);
            if (typeof listener === 'function')
                this._filters.set(listener, filter ? filter.url : undefined);
        }
        removeListener(listener) {
            super.removeListener(listener);
            this._filters.delete(listener);
        }
        _fire(args) {
            const details = args[0] || {};
            for (const listener of this._listeners.slice()) {
                const filters = this._filters.get(listener);
                if (filters && !filters.some((filter) => matchesUrlFilter(details.url, filter)))
                    continue;
                try {
                    listener(...args);
                } catch (error) {
                    console.error(error);
                }
            }
        }
    }

    const events = new Map();
    function event(name, Kind) {
        if (!events.has(name))
            events.set(name, new (Kind || ExtensionEvent)());
        return events.get(name);
    }

    function unsupported(name) {
        return function (...args) {
            const callback = args.length && typeof args[args.length - 1] === 'function' ? args[args.length - 1] : undefined;
            return withCallback(Promise.reject(new Error(name + ' is not supported by this browser.')), callback);
        };
    }

    // Members a namespace lacks fail through chrome.runtime.lastError (or a
    // rejected promise); their events never fire.
    function namespace(prefix, members) {
        return new Proxy(members, {
            get(target, property, receiver) {
                if (typeof property !== 'string' || property in target || property === 'then' || property === 'toJSON')
                    return Reflect.get(target, property, receiver);
                if (/^on[A-Z]/.test(property))
                    return event(prefix + '.' + property + '.unsupported');
                return unsupported('chrome.' + prefix + '.' + property);
            },
        });
    }

    const manifest = freeze(config.manifest || {});
    const messages = config.messages || {};

    function getURL(path) {
        path = String(path === undefined ? '' : path);
        if (/^[a-z][a-z0-9+.-]*:/i.test(path))
            return path;
        return config.scheme + '://' + config.id + '/' + path.replace(/^\/+/, '');
    }

    function getMessage(name, substitutions) {
        const message = messages[String(name).toLowerCase()];
        if (message === undefined)
            return '';
        const list = substitutions === undefined ? [] : (Array.isArray(substitutions) ? substitutions : [substitutions]);
        return message.replace(/\$(\$|[1-9])/g, (match, which) => which === '$' ? '$' : (list[Number(which) - 1] === undefined ? '' : String(list[Number(which) - 1])));
    }

    // runtime.onMessage: the program hands a message over, with a call id
    // that the answer (from sendResponse, or the promise a listener
    // returns) goes back with.
    function deliver(callId, message, sender) {
        const listeners = event('runtime.onMessage')._listeners.slice();
        if (!listeners.length)
            return 'absent';
        let responded = false;
        let pending = false;
        const sendResponse = (response) => {
            if (responded)
                return;
            responded = true;
            send('runtime.respond', [callId, response === undefined ? null : response]).catch(() => {});
        };
        for (const listener of listeners) {
            let result;
            try {
                result = listener(message, sender, sendResponse);
            } catch (error) {
                console.error(error);
                continue;
            }
            if (result === true) {
                pending = true;
            } else if (result && typeof result.then === 'function') {
                pending = true;
                result.then((value) => sendResponse(value), () => sendResponse(undefined));
            }
        }
        return responded ? 'responded' : (pending ? 'pending' : 'none');
    }

    // Ports: made at once where connect() is called; the program tells the
    // other side (openPort), carries messages (portMessage) and the close
    // (portClosed).
    const ports = new Map();
    function portID() {
        const bytes = new Uint8Array(16);
        crypto.getRandomValues(bytes);
        return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
    }
    class Port {
        constructor(id, name, sender) {
            this._id = id;
            this._gone = false;
            // Where its messages and its close go ("runtime.portPost"…).
            this._api = 'runtime.port';
            this.name = name;
            if (sender !== undefined)
                this.sender = sender;
            this.onMessage = new ExtensionEvent();
            this.onDisconnect = new ExtensionEvent();
            this.postMessage = this.postMessage.bind(this);
            this.disconnect = this.disconnect.bind(this);
        }
        postMessage(message) {
            if (this._gone)
                throw new Error('Attempting to use a disconnected port object');
            let copy;
            try {
                copy = message === undefined ? null : parse(stringify(message));
            } catch (error) {
                throw new Error('Could not serialize message.');
            }
            if (this._api === 'runtime.nativePort' && stringify(copy).length > 64 * 1024 * 1024)
                throw new Error('Message length exceeded maximum allowed length.');
            send(this._api + 'Post', [this._id, copy]).catch(() => {});
        }
        disconnect() {
            if (this._gone)
                return;
            this._gone = true;
            ports.delete(this._id);
            send(this._api + 'Disconnect', [this._id]).catch(() => {});
        }
        _closed(error) {
            if (this._gone)
                return;
            this._gone = true;
            ports.delete(this._id);
            lastError = error ? freeze({ message: error }) : undefined;
            try {
                this.onDisconnect._fire([this]);
            } finally {
                lastError = undefined;
            }
        }
    }
    function openPort(api, name, extra, portAPI) {
        const port = new Port(portID(), name === undefined || name === null ? '' : String(name));
        if (portAPI)
            port._api = portAPI;
        ports.set(port._id, port);
        send(api, [port._id, port.name].concat(extra || [])).catch((error) => port._closed(error.message));
        return port;
    }
    function connectInfoName(info) {
        return info && typeof info === 'object' && typeof info.name === 'string' ? info.name : '';
    }

    function storageArea(area) {
        return namespace('storage.' + area, {
            get: method('storage.get', (args) => [area, args.length ? args[0] : null]),
            getBytesInUse: method('storage.getBytesInUse', (args) => [area, args.length ? args[0] : null]),
            set: method('storage.set', (args) => [area, args[0]]),
            remove: method('storage.remove', (args) => [area, args[0]]),
            clear: method('storage.clear', () => [area]),
            setAccessLevel: method('storage.setAccessLevel', () => [area]),
            onChanged: event('storage.' + area + '.onChanged'),
            QUOTA_BYTES: area === 'sync' ? 102400 : 10485760,
        });
    }

    const runtime = namespace('runtime', {
        id: config.id,
        get lastError() { return lastError; },
        getURL,
        getManifest: () => manifest,
        sendMessage: method('runtime.sendMessage', (args) => {
            // (extensionId?, message, options?): only this extension is
            // reachable.
            if (args.length >= 2 && typeof args[0] === 'string' && args[0] !== config.id && (args.length > 2 || typeof args[1] !== 'object'))
                return Promise.reject(new Error('Messages to other extensions are not supported.'));
            const message = args.length >= 2 && (args[0] === config.id || args[0] === null || args[0] === undefined) ? args[1] : args[0];
            return [message];
        }),
        onMessage: event('runtime.onMessage'),
        onMessageExternal: event('runtime.onMessageExternal'),
        onInstalled: event('runtime.onInstalled'),
        onStartup: event('runtime.onStartup'),
        onConnect: event('runtime.onConnect'),
        connect(...args) {
            // (extensionId?, connectInfo?): only this extension is reachable.
            if (typeof args[0] === 'string' && args[0] !== config.id)
                throw new Error('Connections to other extensions are not supported.');
            const info = typeof args[0] === 'string' || args[0] === undefined || args[0] === null ? args[1] : args[0];
            return openPort('runtime.connect', connectInfoName(info));
        },
        getPlatformInfo: method('runtime.getPlatformInfo'),
    });
    if (!isContent) {
        Object.assign(runtime, {
            openOptionsPage: method('runtime.openOptionsPage'),
            reload: method('runtime.reload'),
            setUninstallURL: method('runtime.setUninstallURL'),
            onSuspend: event('runtime.onSuspend'),
            onUpdateAvailable: event('runtime.onUpdateAvailable'),
        });
    }

    const i18n = namespace('i18n', {
        getMessage,
        getUILanguage: () => config.uiLanguage,
        getAcceptLanguages: method('i18n.getAcceptLanguages'),
    });

    const chrome = { runtime, i18n };
    const permissions = config.permissions || [];
    if (permissions.includes('storage')) {
        chrome.storage = namespace('storage', {
            local: storageArea('local'),
            sync: storageArea('sync'),
            session: storageArea('session'),
            managed: storageArea('managed'),
            onChanged: event('storage.onChanged'),
        });
    }

    if (!isContent) {
        chrome.tabs = namespace('tabs', {
            TAB_ID_NONE: -1,
            query: method('tabs.query', (args) => [args[0] || {}]),
            get: method('tabs.get'),
            getCurrent: method('tabs.getCurrent'),
            create: method('tabs.create', (args) => [args[0] || {}]),
            update: method('tabs.update', (args) => typeof args[0] === 'object' && args[0] !== null ? [null, args[0]] : [args[0], args[1] || {}]),
            remove: method('tabs.remove'),
            reload: method('tabs.reload', (args) => [typeof args[0] === 'number' ? args[0] : null]),
            sendMessage: method('tabs.sendMessage', (args) => [args[0], args[1]]),
            connect: (tabId, info) => openPort('tabs.connect', connectInfoName(info), [tabId]),
            executeScript: method('tabs.executeScript', (args) => typeof args[0] === 'object' && args[0] !== null ? [null, args[0]] : [args[0], args[1] || {}]),
            insertCSS: method('tabs.insertCSS', (args) => typeof args[0] === 'object' && args[0] !== null ? [null, args[0]] : [args[0], args[1] || {}]),
            onCreated: event('tabs.onCreated'),
            onRemoved: event('tabs.onRemoved'),
            onUpdated: event('tabs.onUpdated'),
            onActivated: event('tabs.onActivated'),
            onHighlighted: event('tabs.onHighlighted'),
            onMoved: event('tabs.onMoved'),
            onReplaced: event('tabs.onReplaced'),
            onAttached: event('tabs.onAttached'),
            onDetached: event('tabs.onDetached'),
        });
        chrome.windows = namespace('windows', {
            WINDOW_ID_NONE: -1,
            WINDOW_ID_CURRENT: -2,
            get: method('windows.get', (args) => [args[0], args[1] || {}]),
            getCurrent: method('windows.getCurrent', (args) => [args[0] || {}]),
            getLastFocused: method('windows.getLastFocused', (args) => [args[0] || {}]),
            getAll: method('windows.getAll', (args) => [args[0] || {}]),
            create: method('windows.create', (args) => [args[0] || {}]),
            update: method('windows.update', (args) => [args[0], args[1] || {}]),
            onCreated: event('windows.onCreated'),
            onRemoved: event('windows.onRemoved'),
            onFocusChanged: event('windows.onFocusChanged'),
        });
        const action = namespace('action', {
            setPopup: method('action.setPopup', (args) => [args[0] || {}]),
            getPopup: method('action.getPopup', (args) => [args[0] || {}]),
            setTitle: method('action.setTitle', (args) => [args[0] || {}]),
            getTitle: method('action.getTitle', (args) => [args[0] || {}]),
            setBadgeText: method('action.setBadgeText', (args) => [args[0] || {}]),
            getBadgeText: method('action.getBadgeText', (args) => [args[0] || {}]),
            setBadgeBackgroundColor: method('action.setBadgeBackgroundColor', (args) => [args[0] || {}]),
            getBadgeBackgroundColor: method('action.getBadgeBackgroundColor', (args) => [args[0] || {}]),
            setIcon: method('action.setIcon', (args) => [args[0] || {}]),
            enable: method('action.enable'),
            disable: method('action.disable'),
            openPopup: method('action.openPopup'),
            onClicked: event('action.onClicked'),
        });
        if (config.manifestVersion >= 3)
            chrome.action = action;
        else
            chrome.browserAction = action;
        chrome.permissions = namespace('permissions', {
            contains: method('permissions.contains', (args) => [args[0] || {}]),
            getAll: method('permissions.getAll'),
            request: method('permissions.request', (args) => [args[0] || {}]),
            remove: method('permissions.remove', (args) => [args[0] || {}]),
            onAdded: event('permissions.onAdded'),
            onRemoved: event('permissions.onRemoved'),
        });
        if (permissions.includes('scripting')) {
            chrome.scripting = namespace('scripting', {
                executeScript: method('scripting.executeScript', (args) => {
                    const details = Object.assign({}, args[0] || {});
                    if (typeof details.func === 'function')
                        details.func = details.func.toString();
                    else if (typeof details.function === 'function')
                        details.func = details.function.toString();
                    delete details.function;
                    return [details];
                }),
                insertCSS: method('scripting.insertCSS', (args) => [args[0] || {}]),
                removeCSS: method('scripting.removeCSS', (args) => [args[0] || {}]),
            });
        }
        if (permissions.includes('declarativeNetRequest') || permissions.includes('declarativeNetRequestWithHostAccess')) {
            const options = (args) => [args[0] === undefined ? {} : args[0]];
            const values = (list) => freeze(Object.fromEntries(list.map((name) => [name.replace(/([a-z])([A-Z])/g, '$1_$2').toUpperCase(), name])));
            const rules = (name) => method('declarativeNetRequest.' + name, options);
            chrome.declarativeNetRequest = namespace('declarativeNetRequest', {
                MAX_NUMBER_OF_DYNAMIC_RULES: 30000,
                MAX_NUMBER_OF_UNSAFE_DYNAMIC_RULES: 5000,
                MAX_NUMBER_OF_SESSION_RULES: 5000,
                MAX_NUMBER_OF_UNSAFE_SESSION_RULES: 5000,
                MAX_NUMBER_OF_REGEX_RULES: 1000,
                MAX_NUMBER_OF_STATIC_RULESETS: 100,
                MAX_NUMBER_OF_ENABLED_STATIC_RULESETS: 50,
                GUARANTEED_MINIMUM_STATIC_RULES: 30000,
                DYNAMIC_RULESET_ID: '_dynamic',
                SESSION_RULESET_ID: '_session',
                RuleActionType: values(['block', 'redirect', 'allow', 'upgradeScheme', 'modifyHeaders', 'allowAllRequests']),
                ResourceType: freeze(Object.fromEntries(['main_frame', 'sub_frame', 'stylesheet', 'script', 'image', 'font', 'object', 'xmlhttprequest',
                    'ping', 'csp_report', 'media', 'websocket', 'webtransport', 'webbundle', 'other'].map((name) => [name.toUpperCase(), name]))),
                RequestMethod: freeze(Object.fromEntries(['connect', 'delete', 'get', 'head', 'options', 'patch', 'post', 'put', 'other'].map((name) => [name.toUpperCase(), name]))),
                DomainType: values(['firstParty', 'thirdParty']),
                updateDynamicRules: rules('updateDynamicRules'),
                getDynamicRules: rules('getDynamicRules'),
                updateSessionRules: rules('updateSessionRules'),
                getSessionRules: rules('getSessionRules'),
                updateEnabledRulesets: rules('updateEnabledRulesets'),
                getEnabledRulesets: method('declarativeNetRequest.getEnabledRulesets'),
                updateStaticRules: rules('updateStaticRules'),
                getDisabledRuleIds: rules('getDisabledRuleIds'),
                getAvailableStaticRuleCount: method('declarativeNetRequest.getAvailableStaticRuleCount'),
                isRegexSupported: rules('isRegexSupported'),
                getMatchedRules: rules('getMatchedRules'),
                testMatchOutcome: rules('testMatchOutcome'),
                setExtensionActionOptions: rules('setExtensionActionOptions'),
                onRuleMatchedDebug: event('declarativeNetRequest.onRuleMatchedDebug'),
            });
        }
        if (permissions.includes('bookmarks')) {
            const one = (name) => method('bookmarks.' + name, (args) => [args[0]]);
            chrome.bookmarks = namespace('bookmarks', {
                getTree: method('bookmarks.getTree', () => []),
                getSubTree: one('getSubTree'),
                get: one('get'),
                getChildren: one('getChildren'),
                getRecent: one('getRecent'),
                search: one('search'),
                create: one('create'),
                update: method('bookmarks.update', (args) => [args[0], args[1]]),
                move: method('bookmarks.move', (args) => [args[0], args[1]]),
                remove: one('remove'),
                removeTree: one('removeTree'),
                MAX_WRITE_OPERATIONS_PER_HOUR: 1000000,
                MAX_SUSTAINED_WRITE_OPERATIONS_PER_MINUTE: 1000000,
                onCreated: event('bookmarks.onCreated'),
                onChanged: event('bookmarks.onChanged'),
                onMoved: event('bookmarks.onMoved'),
                onRemoved: event('bookmarks.onRemoved'),
            });
        }
        if (permissions.includes('downloads')) {
            const one = (name) => method('downloads.' + name, (args) => [args[0]]);
            chrome.downloads = namespace('downloads', {
                download: one('download'),
                search: method('downloads.search', (args) => [args[0] === undefined ? {} : args[0]]),
                pause: one('pause'),
                resume: one('resume'),
                cancel: one('cancel'),
                erase: method('downloads.erase', (args) => [args[0] === undefined ? {} : args[0]]),
                removeFile: one('removeFile'),
                open: one('open'),
                show: one('show'),
                showDefaultFolder: method('downloads.showDefaultFolder', () => []),
                getFileIcon: method('downloads.getFileIcon', (args) => [args[0], args[1]]),
                setUiOptions: one('setUiOptions'),
                setShelfEnabled: method('downloads.setUiOptions', (args) => [{ enabled: args[0] }]),
                acceptDanger: one('acceptDanger'),
                onCreated: event('downloads.onCreated'),
                onChanged: event('downloads.onChanged'),
                onErased: event('downloads.onErased'),
            });
        }
        if (permissions.includes('history')) {
            const details = (args) => [args[0] === undefined ? null : args[0]];
            chrome.history = namespace('history', {
                search: method('history.search', details),
                getVisits: method('history.getVisits', details),
                addUrl: method('history.addUrl', details),
                deleteUrl: method('history.deleteUrl', details),
                deleteRange: method('history.deleteRange', details),
                deleteAll: method('history.deleteAll', () => []),
                TransitionType: freeze(Object.fromEntries(['link', 'typed', 'auto_bookmark', 'auto_subframe', 'manual_subframe', 'generated',
                    'auto_toplevel', 'form_submit', 'reload', 'keyword', 'keyword_generated'].map((name) => [name.toUpperCase(), name]))),
                onVisited: event('history.onVisited'),
                onVisitRemoved: event('history.onVisitRemoved'),
            });
        }
        if (permissions.includes('topSites')) {
            chrome.topSites = namespace('topSites', {
                get: method('topSites.get', () => []),
            });
        }
        if (permissions.includes('sessions')) {
            chrome.sessions = namespace('sessions', {
                MAX_SESSION_RESULTS: 25,
                getRecentlyClosed: method('sessions.getRecentlyClosed', (args) => [args[0] === undefined ? null : args[0]]),
                getDevices: method('sessions.getDevices', (args) => [args[0] === undefined ? null : args[0]]),
                restore: method('sessions.restore', (args) => [args[0] === undefined ? null : args[0]]),
                onChanged: event('sessions.onChanged'),
            });
        }
        if (permissions.includes('browsingData')) {
            const options = (args) => [args[0] === undefined ? null : args[0]];
            const single = (name) => method('browsingData.' + name, options);
            chrome.browsingData = namespace('browsingData', {
                settings: method('browsingData.settings', () => []),
                remove: method('browsingData.remove', (args) => [args[0] === undefined ? null : args[0], args[1] === undefined ? null : args[1]]),
                removeAppcache: single('removeAppcache'),
                removeCache: single('removeCache'),
                removeCacheStorage: single('removeCacheStorage'),
                removeCookies: single('removeCookies'),
                removeDownloads: single('removeDownloads'),
                removeFileSystems: single('removeFileSystems'),
                removeFormData: single('removeFormData'),
                removeHistory: single('removeHistory'),
                removeIndexedDB: single('removeIndexedDB'),
                removeLocalStorage: single('removeLocalStorage'),
                removePasswords: single('removePasswords'),
                removePluginData: single('removePluginData'),
                removeServiceWorkers: single('removeServiceWorkers'),
                removeWebSQL: single('removeWebSQL'),
            });
        }
        if (permissions.includes('clipboardWrite') && !permissions.includes('clipboardRead')) {
            // Copying without the right to read: the text goes to the
            // program, which puts it on the clipboard (WebKit's own access
            // would let the page paste as well).
            const writeText = (text) => send('clipboard.writeText', [String(text)]);
            const selectedText = () => {
                const field = document.activeElement;
                if (field && (field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement)
                    && typeof field.selectionStart === 'number' && field.selectionEnd > field.selectionStart)
                    return field.value.substring(field.selectionStart, field.selectionEnd);
                const selection = document.getSelection();
                return selection ? selection.toString() : '';
            };
            const execCommand = Document.prototype.execCommand;
            Object.defineProperty(Document.prototype, 'execCommand', {
                value: function (command, ...rest) {
                    if (this === document && String(command).toLowerCase() === 'copy') {
                        const text = selectedText();
                        if (!text)
                            return false;
                        writeText(text).catch((error) => console.error(error.message));
                        return true;
                    }
                    return execCommand.call(this, command, ...rest);
                },
                writable: true,
                configurable: true,
            });
            if (navigator.clipboard) {
                Object.defineProperty(navigator.clipboard, 'writeText', {
                    value: (text) => writeText(text).then(() => undefined),
                    writable: true,
                    configurable: true,
                });
            }
        }
        if (permissions.includes('idle')) {
            // The program asks the desktop over and over only while a page
            // listens to onStateChanged.
            class IdleEvent extends ExtensionEvent {
                addListener(listener) {
                    const before = this.hasListeners();
                    super.addListener(listener);
                    if (!before && this.hasListeners())
                        send('idle.watch', [true]).catch(() => {});
                }
                removeListener(listener) {
                    const before = this.hasListeners();
                    super.removeListener(listener);
                    if (before && !this.hasListeners())
                        send('idle.watch', [false]).catch(() => {});
                }
            }
            chrome.idle = namespace('idle', {
                IdleState: freeze({ ACTIVE: 'active', IDLE: 'idle', LOCKED: 'locked' }),
                queryState: method('idle.queryState', (args) => [args[0]]),
                setDetectionInterval(intervalInSeconds) {
                    if (typeof intervalInSeconds !== 'number')
                        throw new TypeError("Error in invocation of idle.setDetectionInterval: 'intervalInSeconds' must be an integer.");
                    send('idle.setDetectionInterval', [intervalInSeconds]).catch((error) => console.error(error.message));
                },
                getAutoLockDelay: method('idle.getAutoLockDelay', () => []),
                onStateChanged: event('idle.onStateChanged', IdleEvent),
            });
        }
        if (permissions.includes('power')) {
            const level = (value) => {
                if (value !== 'system' && value !== 'display')
                    throw new TypeError("Error in invocation of power.requestKeepAwake: 'level' must be \"system\" or \"display\".");
                return value;
            };
            chrome.power = namespace('power', {
                Level: freeze({ SYSTEM: 'system', DISPLAY: 'display' }),
                requestKeepAwake(value) {
                    send('power.requestKeepAwake', [level(value)]).catch((error) => console.error(error.message));
                },
                releaseKeepAwake() {
                    send('power.releaseKeepAwake', []).catch((error) => console.error(error.message));
                },
            });
        }
        const system = {};
        if (permissions.includes('system.cpu'))
            system.cpu = namespace('system.cpu', { getInfo: method('system.cpu.getInfo', () => []) });
        if (permissions.includes('system.memory'))
            system.memory = namespace('system.memory', { getInfo: method('system.memory.getInfo', () => []) });
        if (permissions.includes('system.storage')) {
            system.storage = namespace('system.storage', {
                EjectDeviceResultCode: freeze({ SUCCESS: 'success', IN_USE: 'in_use', NO_SUCH_DEVICE: 'no_such_device', FAILURE: 'failure' }),
                getInfo: method('system.storage.getInfo', () => []),
                ejectDevice: method('system.storage.ejectDevice', (args) => [args[0]]),
                getAvailableCapacity: method('system.storage.getAvailableCapacity', (args) => [args[0]]),
                onAttached: event('system.storage.onAttached'),
                onDetached: event('system.storage.onDetached'),
            });
        }
        if (permissions.includes('system.display')) {
            system.display = namespace('system.display', {
                getInfo: method('system.display.getInfo', () => []),
                onDisplayChanged: event('system.display.onDisplayChanged'),
            });
            // Changes of the monitors reach this page from now on.
            send('system.display.watch', []).catch(() => {});
        }
        if (Object.keys(system).length)
            chrome.system = freeze(system);
        if (permissions.includes('tts')) {
            // Each utterance's onEvent, by the name its events carry.
            const utterances = new Map();
            const prefix = Math.random().toString(36).slice(2);
            let nextUtterance = 1;
            const finalEvents = ['end', 'interrupted', 'cancelled', 'error'];
            event('tts.onEvent').addListener((details) => {
                const onEvent = details && utterances.get(details.srcId);
                if (!onEvent)
                    return;
                if (finalEvents.includes(details.type))
                    utterances.delete(details.srcId);
                const copy = Object.assign({}, details);
                delete copy.srcId;
                onEvent(copy);
            });
            chrome.tts = namespace('tts', {
                EventType: freeze(Object.fromEntries(['start', 'end', 'word', 'sentence', 'marker', 'interrupted', 'cancelled', 'error', 'pause', 'resume']
                    .map((name) => [name.toUpperCase(), name]))),
                VoiceGender: freeze({ MALE: 'male', FEMALE: 'female' }),
                speak(utterance, options, callback) {
                    if (typeof options === 'function' && callback === undefined) {
                        callback = options;
                        options = undefined;
                    }
                    const id = prefix + ':' + nextUtterance++;
                    let details = options === undefined ? {} : options;
                    if (details && typeof details === 'object' && !Array.isArray(details)) {
                        const onEvent = details.onEvent;
                        details = Object.assign({}, details);
                        delete details.onEvent;
                        details.wantsEvents = typeof onEvent === 'function';
                        if (details.wantsEvents)
                            utterances.set(id, onEvent);
                    }
                    const sent = send('tts.speak', [utterance, details, id]).catch((error) => {
                        utterances.delete(id);
                        throw error;
                    });
                    return withCallback(sent, callback);
                },
                stop: method('tts.stop', () => []),
                pause: method('tts.pause', () => []),
                resume: method('tts.resume', () => []),
                isSpeaking: method('tts.isSpeaking', () => []),
                getVoices: method('tts.getVoices', () => []),
                onVoicesChanged: event('tts.onVoicesChanged'),
            });
        }
        if (permissions.includes('ttsEngine')) {
            // A text to say comes with its request id; the listeners get a
            // function that tells of that text alone.
            const onSpeak = new ExtensionEvent();
            const sendTtsEvent = method('ttsEngine.sendTtsEvent', (args) => [args[0], args[1]]);
            event('ttsEngine.speak').addListener((utterance, options, requestId) => {
                const tell = (details) => {
                    sendTtsEvent(requestId, details).catch((error) => console.error(error));
                };
                onSpeak._fire([utterance, options, tell]);
            });
            chrome.ttsEngine = namespace('ttsEngine', {
                VoiceGender: freeze({ MALE: 'male', FEMALE: 'female' }),
                TtsClientSource: freeze({ CHROMEFEATURE: 'chromefeature', EXTENSION: 'extension' }),
                LanguageInstallStatus: freeze({ NOT_INSTALLED: 'notInstalled', INSTALLING: 'installing', INSTALLED: 'installed', FAILED: 'failed', UNKNOWN: 'unknown' }),
                sendTtsEvent,
                updateVoices: method('ttsEngine.updateVoices', (args) => [args[0]]),
                updateLanguage: method('ttsEngine.updateLanguage', (args) => [args[0] === undefined ? null : args[0]]),
                onSpeak,
                onStop: event('ttsEngine.onStop'),
                onPause: event('ttsEngine.onPause'),
                onResume: event('ttsEngine.onResume'),
                // Audio streams and language installs are ChromeOS's; these
                // never fire here.
                onSpeakWithAudioStream: event('ttsEngine.onSpeakWithAudioStream'),
                onInstallLanguageRequest: event('ttsEngine.onInstallLanguageRequest'),
                onUninstallLanguageRequest: event('ttsEngine.onUninstallLanguageRequest'),
                onLanguageStatusRequest: event('ttsEngine.onLanguageStatusRequest'),
            });
        }
        // management: getSelf, uninstallSelf and the manifest's warnings
        // need no permission; the rest reaches the other extensions.
        const management = {
            ExtensionType: freeze({ EXTENSION: 'extension', HOSTED_APP: 'hosted_app', PACKAGED_APP: 'packaged_app', LEGACY_PACKAGED_APP: 'legacy_packaged_app', THEME: 'theme', LOGIN_SCREEN_EXTENSION: 'login_screen_extension' }),
            ExtensionInstallType: freeze({ ADMIN: 'admin', DEVELOPMENT: 'development', NORMAL: 'normal', SIDELOAD: 'sideload', OTHER: 'other' }),
            ExtensionDisabledReason: freeze({ UNKNOWN: 'unknown', PERMISSIONS_INCREASE: 'permissions_increase' }),
            LaunchType: freeze({ OPEN_AS_REGULAR_TAB: 'OPEN_AS_REGULAR_TAB', OPEN_AS_PINNED_TAB: 'OPEN_AS_PINNED_TAB', OPEN_AS_WINDOW: 'OPEN_AS_WINDOW', OPEN_FULL_SCREEN: 'OPEN_FULL_SCREEN' }),
            getSelf: method('management.getSelf', () => []),
            uninstallSelf: method('management.uninstallSelf', (args) => [args[0] === undefined ? null : args[0]]),
            getPermissionWarningsByManifest: method('management.getPermissionWarningsByManifest', (args) => [args[0]]),
        };
        if (permissions.includes('management')) {
            Object.assign(management, {
                getAll: method('management.getAll', () => []),
                get: method('management.get', (args) => [args[0]]),
                setEnabled: method('management.setEnabled', (args) => [args[0], args[1]]),
                uninstall: method('management.uninstall', (args) => [args[0], args[1] === undefined ? null : args[1]]),
                getPermissionWarningsById: method('management.getPermissionWarningsById', (args) => [args[0]]),
                launchApp: method('management.launchApp', (args) => [args[0]]),
                createAppShortcut: method('management.createAppShortcut', (args) => [args[0]]),
                setLaunchType: method('management.setLaunchType', (args) => [args[0], args[1]]),
                generateAppForLink: method('management.generateAppForLink', (args) => [args[0], args[1]]),
                onInstalled: event('management.onInstalled'),
                onUninstalled: event('management.onUninstalled'),
                onEnabled: event('management.onEnabled'),
                onDisabled: event('management.onDisabled'),
            });
        }
        chrome.management = namespace('management', management);
        if (permissions.includes('search')) {
            chrome.search = namespace('search', {
                Disposition: freeze({ CURRENT_TAB: 'CURRENT_TAB', NEW_TAB: 'NEW_TAB', NEW_WINDOW: 'NEW_WINDOW' }),
                query: method('search.query', (args) => [args[0]]),
            });
        }
        // A ChromeSetting: get, set, clear, onChange, answered by the
        // program's `area`.get/set/clear with the setting's name.
        const chromeSetting = (area, name, changeEvent) => freeze({
            get: method(area + '.get', (args) => [name, args[0] === undefined ? {} : args[0]]),
            set: method(area + '.set', (args) => [name, args[0] === undefined ? {} : args[0]]),
            clear: method(area + '.clear', (args) => [name, args[0] === undefined ? {} : args[0]]),
            onChange: event(changeEvent),
        });
        if (permissions.includes('privacy')) {
            const setting = (name) => chromeSetting('privacy', name, 'privacy.onChange.' + name);
            const group = (prefix, names) => freeze(Object.fromEntries(names.map((name) => [name, setting(prefix + '.' + name)])));
            chrome.privacy = namespace('privacy', {
                IPHandlingPolicy: freeze({ DEFAULT: 'default', DEFAULT_PUBLIC_AND_PRIVATE_INTERFACES: 'default_public_and_private_interfaces',
                    DEFAULT_PUBLIC_INTERFACE_ONLY: 'default_public_interface_only', DISABLE_NON_PROXIED_UDP: 'disable_non_proxied_udp' }),
                network: group('network', ['networkPredictionEnabled', 'webRTCIPHandlingPolicy']),
                services: group('services', ['alternateErrorPagesEnabled', 'autofillEnabled', 'autofillAddressEnabled', 'autofillCreditCardEnabled',
                    'passwordSavingEnabled', 'safeBrowsingEnabled', 'safeBrowsingExtendedReportingEnabled', 'searchSuggestEnabled',
                    'spellingServiceEnabled', 'translationServiceEnabled']),
                websites: group('websites', ['thirdPartyCookiesAllowed', 'hyperlinkAuditingEnabled', 'referrersEnabled', 'doNotTrackEnabled',
                    'topicsEnabled', 'fledgeEnabled', 'adMeasurementEnabled', 'relatedWebsiteSetsEnabled']),
            });
        }
        if (permissions.includes('proxy')) {
            chrome.proxy = namespace('proxy', {
                Mode: freeze({ DIRECT: 'direct', AUTO_DETECT: 'auto_detect', PAC_SCRIPT: 'pac_script', FIXED_SERVERS: 'fixed_servers', SYSTEM: 'system' }),
                Scheme: freeze({ HTTP: 'http', HTTPS: 'https', QUIC: 'quic', SOCKS4: 'socks4', SOCKS5: 'socks5' }),
                settings: chromeSetting('proxy', 'settings', 'proxy.settings.onChange'),
                onProxyError: event('proxy.onProxyError'),
            });
        }
        if (permissions.includes('pageCapture')) {
            // The program answers the MHTML text as base64; the page gets it
            // as a Blob, as Chrome gives it.
            const toBlob = (answer) => {
                const text = atob(answer && typeof answer.mhtml === 'string' ? answer.mhtml : '');
                const bytes = new Uint8Array(text.length);
                for (let index = 0; index < text.length; ++index)
                    bytes[index] = text.charCodeAt(index);
                return new Blob([bytes], { type: 'multipart/related' });
            };
            chrome.pageCapture = namespace('pageCapture', {
                saveAsMHTML: method('pageCapture.saveAsMHTML',
                    (args) => send('pageCapture.saveAsMHTML', [args[0] === undefined ? null : args[0]]).then(toBlob)),
            });
        }
        if (permissions.includes('contentSettings')) {
            // Each kind is a ContentSetting: get, set, clear,
            // getResourceIdentifiers.
            const contentSetting = (type) => freeze({
                get: method('contentSettings.get', (args) => [type, args[0] === undefined ? {} : args[0]]),
                set: method('contentSettings.set', (args) => [type, args[0] === undefined ? {} : args[0]]),
                clear: method('contentSettings.clear', (args) => [type, args[0] === undefined ? {} : args[0]]),
                getResourceIdentifiers: method('contentSettings.getResourceIdentifiers', () => [type]),
            });
            const kinds = ['automaticDownloads', 'autoVerify', 'camera', 'clipboard', 'cookies', 'images', 'javascript', 'location',
                'microphone', 'notifications', 'plugins', 'popups', 'sound', 'unsandboxedPlugins'];
            const contentSettings = Object.fromEntries(kinds.map((type) => [type, contentSetting(type)]));
            Object.assign(contentSettings, {
                Scope: freeze({ REGULAR: 'regular', INCOGNITO_SESSION_ONLY: 'incognito_session_only' }),
                JavascriptContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block' }),
                ImagesContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block' }),
                PopupsContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block' }),
                LocationContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block', ASK: 'ask' }),
                NotificationsContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block', ASK: 'ask' }),
                CameraContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block', ASK: 'ask' }),
                MicrophoneContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block', ASK: 'ask' }),
                CookiesContentSetting: freeze({ ALLOW: 'allow', BLOCK: 'block', SESSION_ONLY: 'session_only' }),
            });
            chrome.contentSettings = namespace('contentSettings', contentSettings);
        }
        if (permissions.includes('fontSettings')) {
            // Every function takes one details object (optional for the
            // sizes and the list).
            const details = (args) => [args[0] === undefined ? null : args[0]];
            const functions = ['getFont', 'setFont', 'clearFont', 'getFontList'];
            for (const size of ['DefaultFontSize', 'DefaultFixedFontSize', 'MinimumFontSize'])
                functions.push('get' + size, 'set' + size, 'clear' + size);
            const fontSettings = Object.fromEntries(functions.map((name) => [name, method('fontSettings.' + name, details)]));
            Object.assign(fontSettings, {
                GenericFamily: freeze({ STANDARD: 'standard', SANSSERIF: 'sansserif', SERIF: 'serif', FIXED: 'fixed', CURSIVE: 'cursive',
                    FANTASY: 'fantasy', MATH: 'math' }),
                LevelOfControl: freeze({ NOT_CONTROLLABLE: 'not_controllable', CONTROLLED_BY_OTHER_EXTENSIONS: 'controlled_by_other_extensions',
                    CONTROLLABLE_BY_THIS_EXTENSION: 'controllable_by_this_extension', CONTROLLED_BY_THIS_EXTENSION: 'controlled_by_this_extension' }),
                onFontChanged: event('fontSettings.onFontChanged'),
                onDefaultFontSizeChanged: event('fontSettings.onDefaultFontSizeChanged'),
                onDefaultFixedFontSizeChanged: event('fontSettings.onDefaultFixedFontSizeChanged'),
                onMinimumFontSizeChanged: event('fontSettings.onMinimumFontSizeChanged'),
            });
            chrome.fontSettings = namespace('fontSettings', fontSettings);
        }
        if (permissions.includes('declarativeContent')) {
            // Conditions and actions are plain objects marked with their type.
            const typed = (type, convert) => function (options) {
                if (!new.target)
                    throw new TypeError('declarativeContent.' + type + ' must be called with new');
                Object.assign(this, convert ? convert(options || {}) : (options || {}));
                this.instanceType = 'declarativeContent.' + type;
            };
            // ImageData goes over as its size and plain pixel numbers.
            const pixels = (image) => image && typeof image === 'object' && 'data' in image
                ? { width: image.width, height: image.height, data: Array.from(image.data) } : image;
            const rulesMethod = (name) => method('declarativeContent.' + name, (args) => [args[0] === undefined ? null : args[0]]);
            chrome.declarativeContent = namespace('declarativeContent', {
                PageStateMatcher: typed('PageStateMatcher'),
                ShowAction: typed('ShowAction'),
                ShowPageAction: typed('ShowPageAction'),
                RequestContentScript: typed('RequestContentScript'),
                SetIcon: typed('SetIcon', (options) => {
                    const copy = Object.assign({}, options);
                    if (copy.imageData && typeof copy.imageData === 'object')
                        copy.imageData = 'data' in copy.imageData ? pixels(copy.imageData)
                            : Object.fromEntries(Object.entries(copy.imageData).map(([size, image]) => [size, pixels(image)]));
                    return copy;
                }),
                onPageChanged: freeze({
                    addRules: rulesMethod('addRules'),
                    removeRules: rulesMethod('removeRules'),
                    getRules: rulesMethod('getRules'),
                    addListener() { throw new Error('This event does not support listeners.'); },
                    removeListener() {},
                    hasListener: () => false,
                    hasListeners: () => false,
                }),
            });
        }
        if (permissions.includes('userScripts')) {
            const filter = (args) => [args[0] === undefined ? null : args[0]];
            chrome.userScripts = namespace('userScripts', {
                ExecutionWorld: freeze({ MAIN: 'MAIN', USER_SCRIPT: 'USER_SCRIPT' }),
                register: method('userScripts.register', (args) => [args[0]]),
                update: method('userScripts.update', (args) => [args[0]]),
                getScripts: method('userScripts.getScripts', filter),
                unregister: method('userScripts.unregister', filter),
                configureWorld: method('userScripts.configureWorld', (args) => [args[0]]),
                getWorldConfigurations: method('userScripts.getWorldConfigurations', () => []),
                resetWorldConfiguration: method('userScripts.resetWorldConfiguration', (args) => [args[0] === undefined ? null : args[0]]),
            });
        }
        if (permissions.includes('offscreen')) {
            chrome.offscreen = namespace('offscreen', {
                Reason: freeze(Object.fromEntries(['TESTING', 'AUDIO_PLAYBACK', 'IFRAME_SCRIPTING', 'DOM_SCRAPING', 'BLOBS', 'DOM_PARSER',
                    'USER_MEDIA', 'DISPLAY_MEDIA', 'WEB_RTC', 'CLIPBOARD', 'LOCAL_STORAGE', 'WORKERS', 'BATTERY_STATUS', 'MATCH_MEDIA',
                    'GEOLOCATION'].map((name) => [name, name]))),
                createDocument: method('offscreen.createDocument', (args) => [args[0]]),
                closeDocument: method('offscreen.closeDocument', () => []),
                hasDocument: method('offscreen.hasDocument', () => []),
            });
        }
        if (permissions.includes('nativeMessaging')) {
            // A program of the machine, as its manifest in the program's
            // native messaging folders describes it.
            runtime.connectNative = (application) => openPort('runtime.connectNative', '', [application === undefined ? null : application], 'runtime.nativePort');
            runtime.sendNativeMessage = method('runtime.sendNativeMessage', (args) => [args[0] === undefined ? null : args[0], args[1] === undefined ? null : args[1]]);
        }
        if (permissions.includes('identity')) {
            // Sign-in with a site of the extension's choosing; Google
            // account tokens are Chrome's own.
            chrome.identity = namespace('identity', {
                getRedirectURL: (path) => 'https://' + config.id + '.chromiumapp.org/' + (path === undefined || path === null ? '' : String(path).replace(/^\/+/, '')),
                launchWebAuthFlow: method('identity.launchWebAuthFlow', (args) => [args[0] === undefined ? null : args[0]]),
                getAuthToken: method('identity.getAuthToken', (args) => [args[0] === undefined ? {} : args[0]]),
                getProfileUserInfo: method('identity.getProfileUserInfo', (args) => [args[0] === undefined ? {} : args[0]]),
                removeCachedAuthToken: method('identity.removeCachedAuthToken', (args) => [args[0] === undefined ? {} : args[0]]),
                clearAllCachedAuthTokens: method('identity.clearAllCachedAuthTokens', () => []),
                getAccounts: method('identity.getAccounts', () => []),
                onSignInChanged: event('identity.onSignInChanged'),
            });
        }
        if (permissions.includes('cookies')) {
            const details = (name) => method('cookies.' + name, (args) => [args[0] === undefined ? {} : args[0]]);
            chrome.cookies = namespace('cookies', {
                get: details('get'),
                getAll: details('getAll'),
                set: details('set'),
                remove: details('remove'),
                getAllCookieStores: method('cookies.getAllCookieStores', () => []),
                SameSiteStatus: freeze({ NO_RESTRICTION: 'no_restriction', LAX: 'lax', STRICT: 'strict', UNSPECIFIED: 'unspecified' }),
                onChanged: event('cookies.onChanged'),
            });
        }
        if (permissions.includes('alarms')) {
            // (name?, info): an unnamed alarm is the one named "".
            const named = (args) => typeof args[0] === 'string' ? [args[0], args[1]] : ['', args[0]];
            chrome.alarms = namespace('alarms', {
                create: method('alarms.create', (args) => named(args)),
                get: method('alarms.get', (args) => [typeof args[0] === 'string' ? args[0] : '']),
                getAll: method('alarms.getAll', () => []),
                clear: method('alarms.clear', (args) => [typeof args[0] === 'string' ? args[0] : '']),
                clearAll: method('alarms.clearAll', () => []),
                onAlarm: event('alarms.onAlarm'),
            });
        }
        if (permissions.includes('contextMenus') || permissions.includes('menus')) {
            // create() answers the item's id at once; a failure reaches its
            // callback through chrome.runtime.lastError.
            let nextMenuID = 1 + Math.floor(Math.random() * 1000000) * 1000;
            const menus = namespace('contextMenus', {
                ACTION_MENU_TOP_LEVEL_LIMIT: 6,
                ContextType: freeze(Object.fromEntries(['all', 'page', 'frame', 'selection', 'link', 'editable', 'image', 'video', 'audio',
                    'launcher', 'browser_action', 'page_action', 'action'].map((name) => [name.toUpperCase(), name]))),
                ItemType: freeze({ NORMAL: 'normal', CHECKBOX: 'checkbox', RADIO: 'radio', SEPARATOR: 'separator' }),
                create(properties, callback) {
                    const details = Object.assign({}, properties || {});
                    if (details.id === undefined)
                        details.id = nextMenuID++;
                    delete details.onclick;
                    const sent = send('contextMenus.create', [details]);
                    if (typeof callback === 'function')
                        withCallback(sent, () => callback());
                    else
                        sent.catch((error) => console.error(error.message));
                    return details.id;
                },
                update: method('contextMenus.update', (args) => [args[0], args[1] || {}]),
                remove: method('contextMenus.remove', (args) => [args[0]]),
                removeAll: method('contextMenus.removeAll', () => []),
                onClicked: event('contextMenus.onClicked'),
            });
            chrome.contextMenus = menus;
            if (permissions.includes('menus'))
                chrome.menus = menus;
        }
        chrome.commands = namespace('commands', {
            getAll: method('commands.getAll'),
            onCommand: event('commands.onCommand'),
        });
        if (permissions.includes('notifications')) {
            // (notificationId?, options): without an id the program makes one.
            const created = (args) => typeof args[0] === 'object' && args[0] !== null ? [null, args[0]] : [args[0], args[1]];
            chrome.notifications = namespace('notifications', {
                TemplateType: freeze({ BASIC: 'basic', IMAGE: 'image', LIST: 'list', PROGRESS: 'progress' }),
                PermissionLevel: freeze({ GRANTED: 'granted', DENIED: 'denied' }),
                create: method('notifications.create', created),
                update: method('notifications.update', (args) => [args[0], args[1]]),
                clear: method('notifications.clear', (args) => [args[0]]),
                getAll: method('notifications.getAll', () => []),
                getPermissionLevel: method('notifications.getPermissionLevel', () => []),
                onClicked: event('notifications.onClicked'),
                onClosed: event('notifications.onClosed'),
                onButtonClicked: event('notifications.onButtonClicked'),
                onPermissionLevelChanged: event('notifications.onPermissionLevelChanged'),
                onShowSettings: event('notifications.onShowSettings'),
            });
        }
        if (permissions.includes('webNavigation')) {
            const navigation = (name) => event('webNavigation.' + name, FilteredEvent);
            chrome.webNavigation = namespace('webNavigation', {
                getFrame: method('webNavigation.getFrame', (args) => [args[0]]),
                getAllFrames: method('webNavigation.getAllFrames', (args) => [args[0]]),
                onBeforeNavigate: navigation('onBeforeNavigate'),
                onCommitted: navigation('onCommitted'),
                onDOMContentLoaded: navigation('onDOMContentLoaded'),
                onCompleted: navigation('onCompleted'),
                onErrorOccurred: navigation('onErrorOccurred'),
                onCreatedNavigationTarget: navigation('onCreatedNavigationTarget'),
                onReferenceFragmentUpdated: navigation('onReferenceFragmentUpdated'),
                onTabReplaced: event('webNavigation.onTabReplaced'),
                onHistoryStateUpdated: navigation('onHistoryStateUpdated'),
            });
        }
        if (permissions.includes('webRequest')) {
            // Observing only: the program tells every request an extension
            // may see; each listener hears those its filter matches, with the
            // headers its extraInfoSpec asks for.
            const resourceTypes = ['main_frame', 'sub_frame', 'stylesheet', 'script', 'image', 'font', 'object', 'xmlhttprequest', 'ping',
                'csp_report', 'media', 'websocket', 'webbundle', 'other'];
            const extraInfo = {
                onBeforeRequest: ['blocking', 'requestBody', 'extraHeaders'],
                onBeforeSendHeaders: ['requestHeaders', 'blocking', 'extraHeaders'],
                onSendHeaders: ['requestHeaders', 'extraHeaders'],
                onHeadersReceived: ['blocking', 'responseHeaders', 'extraHeaders'],
                onAuthRequired: ['responseHeaders', 'blocking', 'asyncBlocking', 'extraHeaders'],
                onResponseStarted: ['responseHeaders', 'extraHeaders'],
                onBeforeRedirect: ['responseHeaders', 'extraHeaders'],
                onCompleted: ['responseHeaders', 'extraHeaders'],
                onErrorOccurred: ['extraHeaders'],
            };
            const escape = (text) => text.replace(/[.+?^${}()|[\]\\]/g, '\\$&');
            // A match pattern as a test of addresses, or null when it is not
            // one.
            function urlPattern(pattern) {
                if (pattern === '<all_urls>')
                    return (url) => ['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:'].includes(url.protocol);
                const parts = /^(\*|https?|wss?|ftp|file):\/\/([^/]*)(\/.*)$/.exec(pattern);
                if (!parts)
                    return null;
                const [, scheme, hostPart, path] = parts;
                if (scheme !== 'file' && !hostPart)
                    return null;
                const hostAndPort = /^(\*|\*\.[^*:/]+|[^*:/]+|\[[0-9a-fA-F:.]+\])?(?::(\*|\d+))?$/.exec(hostPart);
                if (!hostAndPort)
                    return null;
                const host = (hostAndPort[1] || '').toLowerCase();
                const port = hostAndPort[2];
                const pathTest = new RegExp('^' + path.split('*').map(escape).join('.*') + '$');
                return (url) => {
                    const actual = url.protocol.replace(/:$/, '');
                    if (scheme === '*' ? !['http', 'https', 'ws', 'wss'].includes(actual) : actual !== scheme)
                        return false;
                    const name = url.hostname.toLowerCase();
                    if (host === '*' || host === '') {
                        // Any host.
                    } else if (host.startsWith('*.')) {
                        if (name !== host.slice(2) && !name.endsWith(host.slice(1)))
                            return false;
                    } else if (name !== host) {
                        return false;
                    }
                    if (port !== undefined && port !== '*') {
                        const given = url.port || { http: '80', https: '443', ws: '80', wss: '443' }[actual] || '';
                        if (given !== port)
                            return false;
                    }
                    return pathTest.test(url.pathname + url.search);
                };
            }
            class WebRequestEvent extends ExtensionEvent {
                constructor(name) {
                    super();
                    this._name = name;
                    this._entries = new Map();
                }
                addListener(listener, filter, extraInfoSpec) {
                    const where = 'Error in invocation of webRequest.' + this._name + '.addListener(function callback, webRequest.RequestFilter filter, '
                        + 'optional array extraInfoSpec): ';
                    if (typeof listener !== 'function' || !filter || typeof filter !== 'object' || Array.isArray(filter))
                        throw new TypeError(where + 'No matching signature.');
                    if (!Array.isArray(filter.urls))
                        throw new TypeError(where + "Error at parameter 'filter': Missing required property 'urls'.");
                    const tests = filter.urls.map((pattern, index) => {
                        const test = typeof pattern === 'string' ? urlPattern(pattern) : null;
                        if (!test)
                            throw new TypeError(where + "Error at parameter 'filter': Error at property 'urls': Error at index " + index
                                + ": '" + String(pattern) + "' is not a valid URL pattern.");
                        return test;
                    });
                    let types;
                    if (filter.types !== undefined) {
                        if (!Array.isArray(filter.types))
                            throw new TypeError(where + "Error at parameter 'filter': Error at property 'types': Invalid type: expected array.");
                        filter.types.forEach((type, index) => {
                            if (!resourceTypes.includes(type))
                                throw new TypeError(where + "Error at parameter 'filter': Error at property 'types': Error at index " + index
                                    + ': Value must be one of ' + resourceTypes.join(', ') + '.');
                        });
                        types = filter.types.slice();
                    }
                    for (const key of ['tabId', 'windowId']) {
                        if (filter[key] !== undefined && !Number.isInteger(filter[key]))
                            throw new TypeError(where + "Error at parameter 'filter': Error at property '" + key + "': Invalid type: expected integer.");
                    }
                    const allowed = extraInfo[this._name] || [];
                    if (extraInfoSpec !== undefined && extraInfoSpec !== null && !Array.isArray(extraInfoSpec))
                        throw new TypeError(where + "Error at parameter 'extraInfoSpec': Invalid type: expected array.");
                    const spec = extraInfoSpec ? extraInfoSpec.slice() : [];
                    spec.forEach((value, index) => {
                        if (value === 'blocking' || value === 'asyncBlocking')
                            throw new Error('webRequest.' + this._name + ": '" + value + "' listeners are not supported: this browser cannot hold a request "
                                + 'while an extension decides. Use chrome.declarativeNetRequest to block, redirect or change requests.');
                        if (!allowed.includes(value))
                            throw new TypeError(where + "Error at parameter 'extraInfoSpec': Error at index " + index + ': Value must be one of '
                                + allowed.join(', ') + '.');
                    });
                    super.addListener(listener);
                    this._entries.set(listener, { tests, types, tabId: filter.tabId, windowId: filter.windowId, spec });
                }
                removeListener(listener) {
                    super.removeListener(listener);
                    this._entries.delete(listener);
                }
                _fire(args) {
                    const details = args[0] || {};
                    const where = args[1] || {};
                    let url;
                    try {
                        url = new URL(details.url);
                    } catch (error) {
                        return;
                    }
                    for (const listener of this._listeners.slice()) {
                        const entry = this._entries.get(listener);
                        if (!entry || !entry.tests.some((test) => test(url)))
                            continue;
                        if ((entry.types && !entry.types.includes(details.type)) || (entry.tabId !== undefined && entry.tabId !== details.tabId)
                            || (entry.windowId !== undefined && entry.windowId !== where.windowId))
                            continue;
                        const copy = Object.assign({}, details);
                        if (!entry.spec.includes('requestHeaders'))
                            delete copy.requestHeaders;
                        if (!entry.spec.includes('responseHeaders'))
                            delete copy.responseHeaders;
                        try {
                            listener(copy);
                        } catch (error) {
                            console.error(error);
                        }
                    }
                }
            }
            const members = {
                MAX_HANDLER_BEHAVIOR_CHANGED_CALLS_PER_10_MINUTES: 20,
                ResourceType: freeze(Object.fromEntries(resourceTypes.map((type) => [type.toUpperCase(), type]))),
                // Nothing is cached on the listeners' behalf: there is
                // nothing to flush.
                handlerBehaviorChanged: (callback) => withCallback(Promise.resolve(), callback),
            };
            for (const name of Object.keys(extraInfo).concat(['onActionIgnored'])) {
                const made = name === 'onActionIgnored' ? new ExtensionEvent() : new WebRequestEvent(name);
                events.set('webRequest.' + name, made);
                members[name] = made;
            }
            chrome.webRequest = namespace('webRequest', members);
        }
        if (permissions.includes('sidePanel')) {
            const details = (args) => [args[0] === undefined ? null : args[0]];
            chrome.sidePanel = namespace('sidePanel', {
                Side: freeze({ LEFT: 'left', RIGHT: 'right' }),
                setOptions: method('sidePanel.setOptions', details),
                getOptions: method('sidePanel.getOptions', details),
                setPanelBehavior: method('sidePanel.setPanelBehavior', details),
                getPanelBehavior: method('sidePanel.getPanelBehavior', () => []),
                getLayout: method('sidePanel.getLayout', () => []),
                open: method('sidePanel.open', details),
                close: method('sidePanel.close', details),
                onOpened: event('sidePanel.onOpened'),
                onClosed: event('sidePanel.onClosed'),
            });
        }
        chrome.extension = namespace('extension', {
            getURL,
            inIncognitoContext: false,
            isAllowedIncognitoAccess: method('extension.isAllowedIncognitoAccess'),
        });
    }

    // Namespaces the manifest asks for that this browser lacks: every call
    // fails through chrome.runtime.lastError.
    for (const name of config.missing || []) {
        if (!(name in chrome))
            chrome[name] = namespace(name, {});
    }

    if (!isContent) {
        Object.assign(runtime, {
            getContexts: method('runtime.getContexts', (args) => [args[0]]),
            ContextType: freeze({ TAB: 'TAB', POPUP: 'POPUP', BACKGROUND: 'BACKGROUND', OFFSCREEN_DOCUMENT: 'OFFSCREEN_DOCUMENT',
                SIDE_PANEL: 'SIDE_PANEL', DEVELOPER_TOOLS: 'DEVELOPER_TOOLS' }),
        });
    }
    // An offscreen document has chrome.runtime alone.
    if (config.kind === 'offscreen') {
        for (const name of Object.keys(chrome)) {
            if (name !== 'runtime')
                delete chrome[name];
        }
    }

    const bridge = freeze({
        dispatch(name, args, gestureKey) {
            const target = events.get(name);
            if (target) {
                gesture = typeof gestureKey === 'string' ? gestureKey : undefined;
                try {
                    target._fire(args);
                } finally {
                    gesture = undefined;
                }
            }
            if (name.startsWith('storage.') && name.endsWith('.onChanged') && name !== 'storage.onChanged') {
                const all = events.get('storage.onChanged');
                if (all)
                    all._fire([args[0], name.split('.')[1]]);
            }
        },
        deliver,
        openPort(id, name, sender) {
            const listeners = event('runtime.onConnect')._listeners;
            if (!listeners.length || ports.has(id))
                return 'absent';
            const port = new Port(id, name, sender);
            ports.set(id, port);
            event('runtime.onConnect')._fire([port]);
            return 'opened';
        },
        portMessage(id, message) {
            const port = ports.get(id);
            if (port && !port._gone)
                port.onMessage._fire([message, port]);
            return port ? 'delivered' : 'absent';
        },
        portClosed(id, error) {
            const port = ports.get(id);
            if (port)
                port._closed(error);
            return 'closed';
        },
        hasListeners(name) {
            const target = events.get(name);
            return !!(target && target.hasListeners());
        },
    });
    Object.defineProperty(globalThis, '__vantrelExtensionBridge', { value: bridge });
    const frozen = freeze(chrome);
    Object.defineProperty(globalThis, 'chrome', { value: frozen, writable: false, configurable: false });
    if (!('browser' in globalThis))
        Object.defineProperty(globalThis, 'browser', { value: frozen, writable: false, configurable: false });
    // Tells the program that this context exists (where storage changes
    // and messages can reach it).
    send('runtime.hello', []).catch(() => {});
})
