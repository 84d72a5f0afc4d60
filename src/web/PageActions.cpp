/*
 * Runs page actions by evaluating scripts in the program's own world and carrying on in their
 * replies, where the tab may already be gone and is checked again. Zap rules make a round trip:
 * zapElement checks a selector and stores it under the site of the tab's address, and applyZaps
 * reads that site's rules back through the same check. A capture is a fixed chain: hide, wait,
 * snapshot, restore, then clipboard, toast and completion. SnapshotRequest travels along that
 * chain, while the captureRunning flag in the tab's channel state keeps a second chain from
 * starting.
 */
#include "web/PageActions.h"

#include "browser/BrowserTab.h"
#include "library/NotebookStore.h"
#include "library/ZapStore.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "web/OwnerAuthentication.h"
#include "web/PageChannelHandlers.h"
#include "web/PageChannelState.h"
#include "web/ScriptMessageChannel.h"
#include "web/WebTabController.h"

#include <gtkmm.h>
#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// Counted in bytes, and inclusive: a selector of 1000 bytes passes, one of 1001 is refused.
constexpr size_t maximumSelectorLength = 1000;

// Runs in the program's world, so the page can neither read nor change the
// list of what it hid.
constexpr const char* hidingScript = R"JS((() => {
  const hidden = [];
  const limit = window.innerHeight * 0.9;
  document.querySelectorAll('body *').forEach((element) => {
    const position = getComputedStyle(element).position;
    if ((position === 'fixed' || position === 'sticky') && element.offsetHeight < limit) {
      hidden.push([element, element.style.getPropertyValue('visibility'), element.style.getPropertyPriority('visibility')]);
      element.style.setProperty('visibility', 'hidden', 'important');
    }
  });
  window.__quilmCaptureHidden = hidden;
  const style = document.createElement('style');
  style.id = '__quilm_capture';
  style.textContent = '::-webkit-scrollbar{display:none!important;width:0!important;height:0!important}'
    + 'html,body{scrollbar-width:none!important}'
    + '[class*="cookie"],[id*="cookie"],[class*="consent"],[id*="consent"],[class*="newsletter-popup"]{visibility:hidden!important}';
  document.documentElement.appendChild(style);
  return true;
})())JS";

// Plays back the list left by hidingScript. An element that had an inline visibility gets the same
// value and priority again; one that had none loses the property, so the page's stylesheets decide
// once more. Emptying the list makes a second run harmless, and a missing list or style element is
// tolerated.
constexpr const char* restoreScript = R"JS((() => {
  (window.__quilmCaptureHidden || []).forEach(([element, value, priority]) => {
    if (value) element.style.setProperty('visibility', value, priority);
    else element.style.removeProperty('visibility');
  });
  window.__quilmCaptureHidden = [];
  const style = document.getElementById('__quilm_capture');
  if (style) style.remove();
  return true;
})())JS";

// The site under which zap rules are both stored and looked up, so the two sides agree. None while
// there is no tab or the tab has no address.
std::optional<std::string> tabSite(WebTabController& controller)
{
    auto tab = controller.tab();
    if (!tab || !tab->url.get())
        return std::nullopt;
    return siteHost(*tab->url.get());
}

// What a capture needs at each of its asynchronous steps. The controller is held weakly, so a
// capture doesn't keep it alive; the tab is held strongly, so the toast still has somewhere to go.
struct SnapshotRequest {
    WeakRef<WebTabController> controller;
    std::shared_ptr<BrowserTab> tab;
    CaptureCompletion done;
};

// Last step of a capture, reached with a null texture when there is no picture. It takes over the
// caller's reference to the texture, because Glib::wrap adopts it without adding one.
void finishCapture(SnapshotRequest request, GdkTexture* texture)
{
    auto image = texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
    auto* controller = request.controller.get();
    // Without a live controller no restore script can run: `done` still gets its answer, but the
    // clipboard and the toast are skipped.
    if (!controller || controller->isTornDown()) {
        if (request.done)
            request.done(image);
        return;
    }
    // The page gets its own look back whether or not there is a picture.
    controller->evaluateInProgramWorld(restoreScript, [weak = controller->weakRef(), request, image](std::optional<std::string>) {
        // Cleared only when the restore script has answered, so the next capture's hiding script
        // starts after the page has its look back.
        if (auto* self = weak.get())
            self->pageChannelState().captureRunning = false;
        if (image) {
            // Looked up again because the controller may have gone while the script ran.
            if (auto* self = weak.get())
                gdk_clipboard_set_texture(gtk_widget_get_clipboard(GTK_WIDGET(self->webView().webView())), image->gobj());
            if (request.tab) {
                request.tab->showToast(Toast {
                    .icon = "camera.aperture",
                    .title = L("Capture propre copiée"),
                    .subtitle = std::string(L("Prête à coller · ")) + std::to_string(image->get_width()) + "×" + std::to_string(image->get_height()),
                    .tint = "cyan",
                    .style = Toast::Style::zelth,
                    .actionLabel = L("Enregistrer…"),
                    .action = [image] { saveCapture(image); },
                    .duration = 3.2,
                });
            }
        }
        // Called even without an image, so a failed snapshot is reported too.
        if (request.done)
            request.done(image);
    });
}

}

bool isSafeZapSelector(const std::string& selector)
{
    if (selector.empty() || selector.size() > maximumSelectorLength)
        return false;
    // A brace could end the rule or start another, and "<" could begin a closing style tag:
    // "div{color:red}" is refused, ".ad > p" passes. The null character needs its own search,
    // since the character list is a C string that ends at its first null.
    return selector.find_first_of("{}<") == std::string::npos && selector.find('\0') == std::string::npos;
}

void zapElement(WebTabController& controller)
{
    controller.evaluateInProgramWorld("window.__quilm ? window.__quilm.zap() : null", [weak = controller.weakRef()](std::optional<std::string> result) {
        auto* self = weak.get();
        if (!self || !result)
            return;
        // With exceptions turned off, text that is not JSON comes back as a discarded value.
        auto answer = nlohmann::json::parse(*result, nullptr, false);
        if (answer.is_discarded() || !answer.is_object())
            return;
        // One value that is not a string rejects the whole answer, which also means the
        // get<std::string>() below cannot throw.
        for (const auto& [key, value] : answer.items()) {
            if (!value.is_string())
                return;
        }
        auto selector = answer.find("selector");
        if (selector == answer.end() || !answer.contains("host"))
            return;
        // The page says which host it is on; the rule goes to the site of
        // the tab's own address instead, so no page can plant rules for
        // another site.
        auto site = tabSite(*self);
        std::string text = selector->get<std::string>();
        if (!site || !isSafeZapSelector(text))
            return;
        ZapStore::shared().add(*site, text);
        if (auto tab = self->tab()) {
            tab->showToast(Toast {
                .icon = "bolt.fill",
                .title = L("Élément supprimé"),
                .subtitle = std::string(L("Ne réapparaîtra plus sur ")) + *site,
                .tint = "yellow",
                .style = Toast::Style::zelth,
                .duration = 3.2,
            });
        }
    });
}

void applyZaps(WebTabController& controller)
{
    auto site = tabSite(controller);
    if (!site)
        return;
    std::vector<std::string> selectors;
    for (auto& selector : ZapStore::shared().selectors(*site)) {
        // A rule stored before selectors were checked never reaches a page.
        if (isSafeZapSelector(selector))
            selectors.push_back(std::move(selector));
    }
    if (selectors.empty())
        return;
    std::string list;
    try {
        // The JSON array doubles as a JavaScript literal, with quotes and backslashes escaped: the
        // selector a[href="x"] arrives as ["a[href=\"x\"]"]. dump() throws on text that is not
        // valid UTF-8, and then no rule is applied in this call.
        list = nlohmann::json(selectors).dump();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    controller.evaluateInProgramWorld("window.__quilm && window.__quilm.applyZaps(" + list + ")", {});
}

void keepSelection(WebTabController& controller)
{
    controller.evaluateInProgramWorld("window.__quilm ? window.__quilm.selection() : ''", [weak = controller.weakRef()](std::optional<std::string> text) {
        auto* self = weak.get();
        if (!self || !text || text->empty())
            return;
        auto tab = self->tab();
        if (!tab)
            return;
        // The Notebook is handed the whole selection; only the toast's subtitle is cut to 60
        // characters.
        NotebookStore::shared().addKeep(*text, tab->url.get(), tab->displayTitle());
        tab->showToast(Toast {
            .icon = "snowflake",
            .title = L("Gardé dans le Notebook"),
            .subtitle = prefixCharacters(*text, 60),
            .tint = "cyan",
            .style = Toast::Style::keep,
            .duration = 3.2,
        });
    });
}

void captureFullPage(WebTabController& controller, bool wholePage, CaptureCompletion done)
{
    auto& state = controller.pageChannelState();
    // A second capture would take the first one's hidden elements for the
    // page's own look and leave them hidden for good.
    if (state.captureRunning)
        return;
    // Set before the first script starts, and held until finishCapture's restore has been
    // answered. A request turned away above never has its `done` called.
    state.captureRunning = true;
    SnapshotRequest request { controller.weakRef(), controller.tab(), std::move(done) };
    // The script's result is not looked at: if hiding failed, the capture goes on with the page as
    // it stands.
    controller.evaluateInProgramWorld(hidingScript, [request, wholePage](std::optional<std::string>) mutable {
        if (!request.controller.get()) {
            if (request.done)
                request.done({});
            return;
        }
        // The snapshot starts 0.12 seconds after the hiding script replies, which leaves the page
        // time to draw without the hidden parts.
        MainQueue::postAfter(0.12, [request, wholePage]() mutable {
            auto* self = request.controller.get();
            if (!self || self->isTornDown()) {
                finishCapture(std::move(request), nullptr);
                return;
            }
            // The C callback cannot capture anything, so the request crosses as a raw pointer. The
            // callback runs once and puts it straight into a unique_ptr, which frees it.
            auto* pending = new SnapshotRequest(std::move(request));
            webkit_web_view_get_snapshot(self->webView().webView(), wholePage ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT : WEBKIT_SNAPSHOT_REGION_VISIBLE,
                WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
                    // A failure yields a null texture, and finishCapture then still restores the
                    // page.
                    GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                    finishCapture(std::move(*request), texture);
                },
                pending);
        });
    });
}

void saveCapture(const Glib::RefPtr<Gdk::Texture>& image)
{
    if (!image)
        return;
    auto chooser = Gtk::FileChooserNative::create(L("Enregistrer la capture"), Gtk::FileChooser::Action::SAVE, L("Enregistrer"), L("Annuler"));
    auto filter = Gtk::FileFilter::create();
    filter->set_name("PNG");
    filter->add_mime_type("image/png");
    chooser->add_filter(filter);
    chooser->set_current_name("Capture Vantrel.png");
    chooser->set_modal(false);
    // Open choosers live here until they answer.
    static std::vector<Glib::RefPtr<Gtk::FileChooserNative>> open;
    // The choosers are not modal, so several can be open at once, each with its own entry.
    open.push_back(chooser);
    auto* raw = chooser.get();
    // The handler holds a raw pointer because a reference to the chooser, kept in its own signal,
    // would stop it from ever being freed. The entry in `open` keeps the pointer valid.
    chooser->signal_response().connect([raw, image](int response) {
        if (response == Gtk::ResponseType::ACCEPT) {
            // Only a place with a local path is written to.
            if (auto file = raw->get_file(); file && !file->get_path().empty())
                image->save_to_png(file->get_path());
        }
        // Posted, since dropping the last reference here would destroy the chooser while its own
        // signal is still being delivered.
        MainQueue::post([raw] { std::erase_if(open, [raw](const auto& held) { return held.get() == raw; }); });
    });
    chooser->show();
}

void installPageChannel()
{
    installPageChannelHandlers();
    ScriptMessageChannel::install();
    // The hook belongs to the class, not to one controller, so a single assignment serves them
    // all.
    WebTabController::pageHooks().applyZaps = applyZaps;
    installOwnerAuthenticator();
}

}
