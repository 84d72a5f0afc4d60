/*
 * Supplies the tests with a generated clip, a handler that serves it in byte ranges, a page that
 * embeds it, and a blocking way to read a value out of a web view. A test passes the bytes of
 * webmClip() to rangedFile(), serves videoPage() beside them and polls the page with
 * evaluateJSON(). The clip is built on the first call and kept for the process, and a failed build
 * is remembered too. evaluateJSON() turns the main loop until the answer arrives, so other
 * callbacks can run inside it.
 */
#include "MediaFixture.h"

#include "TestSupport.h"

#include "platform/FileSystem.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vantrel::test {

const std::optional<std::string>& webmClip()
{
    static const std::optional<std::string> clip = []() -> std::optional<std::string> {
        static TemporaryFolder folder;
        std::string path = folder.file("clip.webm");
        std::string location = "location=" + path;
        const char* argv[] = { "gst-launch-1.0", "-q", "videotestsrc", "num-buffers=750", "pattern=ball", "!",
            "video/x-raw,width=160,height=90,framerate=25/1", "!", "vp8enc", "deadline=1", "!", "webmmux", "!", "filesink", location.c_str(),
            nullptr };
        gint status = 0;
        GError* error = nullptr;
        bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, &error);
        g_clear_error(&error);
        // `ran` is false when the program could not be started; a non-zero status means it started
        // but the pipeline failed, as with a missing encoder.
        if (!ran || status != 0)
            return std::nullopt;
        return readFile(path);
    }();
    return clip;
}

TestServer::Handler rangedFile(std::string bytes, std::string contentType)
{
    return [bytes = std::move(bytes), contentType = std::move(contentType)](const TestServer::Request& request) {
        TestServer::Response response;
        response.contentType = contentType;
        response.headers.push_back({ "Accept-Ranges", "bytes" });
        std::string range = request.header("range");
        size_t total = bytes.size();
        if (range.starts_with("bytes=") && total > 0) {
            std::string spec = range.substr(6);
            size_t dash = spec.find('-');
            // With 1000 bytes, "bytes=100-199" gives first 100 and last 199, while "bytes=100-"
            // leaves last at 999.
            size_t first = dash == std::string::npos ? 0 : std::strtoull(spec.substr(0, dash).c_str(), nullptr, 10);
            size_t last = total - 1;
            if (dash != std::string::npos && dash + 1 < spec.size())
                last = std::min<size_t>(std::strtoull(spec.substr(dash + 1).c_str(), nullptr, 10), total - 1);
            // Besides answering 416, this keeps `last - first + 1` below from wrapping around.
            if (first >= total || first > last) {
                response.status = 416;
                response.headers.push_back({ "Content-Range", "bytes */" + std::to_string(total) });
                return response;
            }
            response.status = 206;
            response.body = bytes.substr(first, last - first + 1);
            response.headers.push_back({ "Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total) });
            return response;
        }
        response.body = bytes;
        return response;
    };
}

std::string videoPage(const std::string& clipPath, const std::string& title)
{
    return "<!doctype html><title>" + title + "</title><body style='margin:0;background:#fff'><h1>" + title
        + "</h1><p>Un texte autour de la vidéo.</p><video id='v' src='" + clipPath + "' muted playsinline style='width:640px;height:360px'></video></body>";
}

std::optional<std::string> evaluateJSON(WebKitWebView* view, const std::string& script, double timeout)
{
    if (!view)
        return std::nullopt;
    struct Result {
        bool done { false };
        std::optional<std::string> json;
    };
    auto result = std::make_shared<Result>();
    // The callback gets its own share of the result, so an answer that comes after the timeout
    // still writes to live memory.
    auto* held = new std::shared_ptr<Result>(result);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            std::unique_ptr<std::shared_ptr<Result>> held(static_cast<std::shared_ptr<Result>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            if (value) {
                // An undefined value leaves `json` empty, as a failed script does, but `done` is
                // set either way and ends the wait.
                if (!jsc_value_is_undefined(value)) {
                    char* text = jsc_value_to_json(value, 0);
                    if (text)
                        (*held)->json = text;
                    g_free(text);
                }
                g_object_unref(value);
            }
            (*held)->done = true;
        },
        held);
    EXPECT_TRUE(runUntil([&] { return result->done; }, timeout)) << "the script never answered";
    return result->json;
}

}
