/*
 * Looks for the newest release by asking the configured repositories one after another, first for
 * a manifest and, once all of those have failed, for the latest release record. A Fetch object
 * carries the state of one run: each reply handler holds a shared pointer to it and either reports
 * the answer or starts the next request. The first usable answer ends the run, and its repository
 * is stored so that the next run begins with it.
 */
#include "updates/ReleaseFeed.h"

#include "platform/Defaults.h"
#include "platform/Http.h"
#include "platform/MainQueue.h"
#include "updates/ReleaseRecord.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace vantrel::ReleaseFeed {

namespace {

// Characters of the two path segments after the raw-file host.
bool isSegmentCharacter(char c)
{
    // Stopping at a double quote keeps a match inside one JSON string, so it cannot run on into
    // the next value.
    return c != '/' && c != '"';
}

// One fetch: the two passes over the repositories, one request at a time.
struct Fetch : std::enable_shared_from_this<Fetch> {
    UpdateFeedConfig config;
    // Not owned: the settings object must live until the run has ended, since a successful answer
    // writes to it.
    Defaults* defaults { nullptr };
    std::string userAgent;
    std::vector<std::string> order;
    Completion done;
    Cancellation cancellation;
    // The next repository to ask, used by both passes; it goes back to 0 between them.
    size_t index { 0 };

    HttpRequest request(const std::string& url, bool releaseInterface) const
    {
        HttpRequest request;
        request.url = url;
        request.timeoutSeconds = requestTimeoutSeconds;
        if (releaseInterface)
            request.headers.emplace_back("Accept", "application/vnd.github+json");
        request.headers.emplace_back("User-Agent", userAgent);
        request.trustedCertificates = config.trustedCertificates;
        return request;
    }

    void found(const std::string& repository, UpdateInfo info)
    {
        defaults->setString(repositoryKey, repository);
        // Moved out before the call, so that the callback and whatever it captured are released
        // when it returns, even if the Fetch lives a little longer.
        auto handler = std::move(done);
        handler(std::move(info));
    }

    void manifestPass()
    {
        // For repositories A and B the requests are manifest A, manifest B, release A, release B:
        // a manifest from the last repository still wins over a release record from the first.
        if (index >= order.size()) {
            index = 0;
            releasePass();
            return;
        }
        const std::string repository = order[index++];
        // The reply handler's copy of this pointer keeps the Fetch alive between requests; nothing
        // else owns it after fetchLatestRelease returns.
        auto self = shared_from_this();
        Http::send(request("https://" + config.rawHost + "/" + repository + "/main/update.json", false), [self, repository](Expected<HttpResponse> reply) {
            if (!reply || reply->status != 200 || !g_utf8_validate(reply->body.data(), static_cast<gssize>(reply->body.size()), nullptr)) {
                self->manifestPass();
                return;
            }
            // The rewriting works on the raw text, so it covers every matching address in the
            // manifest, whichever field holds it.
            auto info = UpdateInfo::decodeText(rewriteRawAddresses(reply->body, self->config.rawHost, repository));
            if (!info) {
                self->manifestPass();
                return;
            }
            self->found(repository, std::move(*info));
        }, cancellation);
    }

    void releasePass()
    {
        if (index >= order.size()) {
            auto handler = std::move(done);
            // Also the end of a run with no repositories at all, which comes straight here.
            handler(Http::error(HttpErrorCode::failed));
            return;
        }
        const std::string repository = order[index++];
        auto self = shared_from_this();
        Http::send(request("https://" + config.apiHost + "/repos/" + repository + "/releases/latest", true), [self, repository](Expected<HttpResponse> reply) {
            if (!reply || reply->status != 200) {
                self->releasePass();
                return;
            }
            auto release = ReleaseRecord::decodeText(reply->body);
            auto info = release ? parseRelease(*release) : std::nullopt;
            if (!info) {
                self->releasePass();
                return;
            }
            self->found(repository, std::move(*info));
        }, cancellation);
    }
};

}

std::vector<std::string> repositoryOrder(const UpdateFeedConfig& config, const Defaults& defaults)
{
    std::vector<std::string> order = config.repositories;
    // A stored name that is no longer configured is ignored. With A, B, C configured and C stored,
    // the order becomes C, A, B.
    if (auto stored = defaults.string(repositoryKey)) {
        auto found = std::find(order.begin(), order.end(), *stored);
        if (found != order.end()) {
            // Copied first, because erasing invalidates the iterator and shifts the strings behind
            // it.
            std::string chosen = *found;
            order.erase(found);
            order.insert(order.begin(), chosen);
        }
    }
    return order;
}

// Copies the text piece by piece, swapping the two segments after the host. With host
// "raw.example" and repository "c/d", "raw.example/a/b/main/x" becomes "raw.example/c/d/main/x",
// while "raw.example/a" has too few segments and stays as it is.
std::string rewriteRawAddresses(const std::string& text, const std::string& rawHost, const std::string& repository)
{
    const std::string anchor = rawHost + "/";
    const std::string replacement = rawHost + "/" + repository + "/";
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        size_t start = text.find(anchor, position);
        if (start == std::string::npos)
            break;
        // "<host>/" then one or more segment characters, "/", again one or
        // more, and "/".
        size_t cursor = start + anchor.size();
        size_t first = cursor;
        while (cursor < text.size() && isSegmentCharacter(text[cursor]))
            ++cursor;
        bool matched = cursor > first && cursor < text.size() && text[cursor] == '/';
        if (matched) {
            size_t second = ++cursor;
            while (cursor < text.size() && isSegmentCharacter(text[cursor]))
                ++cursor;
            matched = cursor > second && cursor < text.size() && text[cursor] == '/';
        }
        if (!matched) {
            // No match here: the search goes on from the next character.
            result.append(text, position, start + 1 - position);
            position = start + 1;
            continue;
        }
        result.append(text, position, start - position);
        result += replacement;
        // The slash after the second segment is skipped too, because the replacement brings its
        // own.
        position = cursor + 1;
    }
    result.append(text, position, std::string::npos);
    return result;
}

void fetchLatestRelease(const UpdateFeedConfig& config, Defaults& defaults, const std::string& appVersion, Completion done, Cancellation cancellation)
{
    auto fetch = std::make_shared<Fetch>();
    fetch->config = config;
    fetch->defaults = &defaults;
    fetch->userAgent = "Vantrel/" + appVersion;
    fetch->order = repositoryOrder(config, defaults);
    fetch->done = std::move(done);
    fetch->cancellation = std::move(cancellation);
    // With nothing to ask there is no request to make the answer asynchronous, nor to observe the
    // cancellation, so both are done by hand.
    if (fetch->order.empty()) {
        // Reported from the main loop like every other answer.
        MainQueue::post([fetch] {
            if (!fetch->cancellation.isCancelled())
                fetch->releasePass();
        });
        return;
    }
    fetch->manifestPass();
}

}
