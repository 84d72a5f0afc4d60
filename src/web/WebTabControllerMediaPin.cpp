// The tab's side of Media Pin: count the page's videos, read where the
// playing one is, pause the tab and open the window.
#include "web/WebTabController.h"

#include "browser/BrowserTab.h"
#include "platform/Localize.h"
#include "web/MediaPinController.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vantrel {

namespace {

constexpr const char* videoCountScript = "document.querySelectorAll('video').length";
constexpr const char* startTimeScript = "(() => { const v = [...document.querySelectorAll('video')].find(x => x.currentTime > 0); return v ? v.currentTime : 0; })()";
constexpr const char* pauseEverythingScript = "document.querySelectorAll('video,audio').forEach(m => { try { m.pause() } catch(e) {} }); true";

std::optional<nlohmann::json> parsed(const std::optional<std::string>& json)
{
    if (!json)
        return std::nullopt;
    auto value = nlohmann::json::parse(*json, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

}

void WebTabController::pinMedia()
{
    auto url = pageURL();
    if (!url)
        return;
    // The window replays the page in this tab's own session, taken now: a
    // private or ghost page never reaches the profile's cookies, even when
    // the tab closes before the window opens.
    MediaPinController::Source source {
        .url = *url,
        .session = GObjectPtr<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(m_webView->webView())),
    };
    if (auto served = tab())
        source.ordinary = !served->isPrivate && !served->isGhost;

    // Read in the program's own script world: the page cannot answer for
    // its videos.
    evaluateJSONInProgramWorld(videoCountScript, [weak = weakRef(), source](std::optional<std::string> json) mutable {
        auto* self = weak.get();
        if (!self)
            return;
        auto count = parsed(json);
        bool hasVideo = count && count->is_number_integer() && count->get<int64_t>() >= 1;
        if (!hasVideo) {
            if (auto tab = self->tab()) {
                tab->showToast(Toast {
                    .icon = "pip.enter",
                    .title = L("Aucune vidéo sur cette page"),
                    .subtitle = std::string(L("Lancez une vidéo, puis réessayez Media Pin.")),
                    .tint = "orange",
                });
            }
            return;
        }
        self->evaluateJSONInProgramWorld(startTimeScript, [weak, source = std::move(source)](std::optional<std::string> json) mutable {
            auto time = parsed(json);
            double start = time && time->is_number() ? time->get<double>() : 0;
            if (!std::isfinite(start) || start < 0)
                start = 0;
            source.startTime = start;
            // The window opens even when the tab went meanwhile; only the
            // pausing needs it.
            if (auto* self = weak.get(); self && !self->isTornDown())
                self->evaluateInProgramWorld(pauseEverythingScript, {});
            MediaPinController::show(std::move(source));
        });
    });
}

}
