/*
 * Checks the tab named by an extension, has WebKit save its page, and replies with the bytes as
 * base64. saveAsMHTML moves the reply into a heap-held Capture and passes it as user data to the
 * asynchronous save. After saved receives the stream, readNext and chunkRead take turns until an
 * empty chunk, an error or the size bound ends the work. Each callback takes the pointer back into
 * a unique_ptr, so one operation is pending at a time and the Capture dies with the callback that
 * replies.
 */
#include "extensions/runtime/PageCaptureHandler.h"

#include "browser/BrowserTab.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/Url.h"
#include "web/WebTabController.h"

#include <gio/gio.h>

#include <memory>

namespace vantrel {

namespace {

using namespace handlerTerms;

// The largest page saved; a larger one is refused, not cut.
constexpr size_t maximumCaptureBytes = 256u << 20;
constexpr gsize captureChunk = 256u << 10;

struct Capture {
    ExtensionRuntime::Reply reply;
    GInputStream* stream { nullptr };
    std::string bytes;

    ~Capture()
    {
        if (stream)
            g_object_unref(stream);
    }

    // The close is started without a callback. GIO keeps its own reference to the stream while it
    // runs, so the Capture may be destroyed straight after the reply.
    void fail(const std::string& message)
    {
        if (stream)
            g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        reply(failure(message));
    }

    // Base64 makes four characters of every three bytes, so a page at the bound becomes about 341
    // MiB of text. The raw bytes are released before the reply is built, to keep both from staying
    // in memory longer than needed.
    void finish()
    {
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        std::string text = encoded ? encoded : "";
        g_free(encoded);
        bytes.clear();
        bytes.shrink_to_fit();
        reply(json { { "mhtml", std::move(text) } });
    }

    void readNext(std::unique_ptr<Capture> self)
    {
        g_input_stream_read_bytes_async(stream, captureChunk, G_PRIORITY_DEFAULT, nullptr, &Capture::chunkRead, self.release());
    }

    static void chunkRead(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Capture> capture(static_cast<Capture*>(data));
        guarded("a page being saved", [&] {
            GError* error = nullptr;
            GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
            // A null chunk is an error, while the end of the stream arrives as a chunk of size
            // zero, so the two are tested apart.
            if (!chunk) {
                std::string message = error ? error->message : "unknown error";
                g_clear_error(&error);
                return capture->fail("Failed to save the page as MHTML: " + message + ".");
            }
            gsize size = 0;
            const auto* start = static_cast<const char*>(g_bytes_get_data(chunk, &size));
            if (size == 0) {
                g_bytes_unref(chunk);
                return capture->finish();
            }
            // Tested before appending, so the buffer never passes the bound: a page of exactly
            // 268435456 bytes is kept, and one byte more is refused.
            if (capture->bytes.size() + size > maximumCaptureBytes) {
                g_bytes_unref(chunk);
                capture->bytes.clear();
                return capture->fail("The page is larger than 256 MB and cannot be saved as MHTML.");
            }
            capture->bytes.append(start, size);
            g_bytes_unref(chunk);
            // The reference is taken first because the call moves the Capture out of the very
            // pointer it would be called through.
            Capture& held = *capture;
            held.readNext(std::move(capture));
        });
    }

    static void saved(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Capture> capture(static_cast<Capture*>(data));
        guarded("a page being saved", [&] {
            GError* error = nullptr;
            capture->stream = webkit_web_view_save_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!capture->stream) {
                std::string message = error ? error->message : "unknown error";
                g_clear_error(&error);
                return capture->fail("Failed to save the page as MHTML: " + message + ".");
            }
            Capture& held = *capture;
            held.readNext(std::move(capture));
        });
    }
};

}

std::vector<NamespaceHandler::Row> PageCaptureHandler::functions()
{
    return { row("pageCapture.saveAsMHTML", this, &PageCaptureHandler::saveAsMHTML) };
}

std::optional<Error> PageCaptureHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("pageCapture"))
        return failure("The \"pageCapture\" permission is required.");
    return std::nullopt;
}

void PageCaptureHandler::saveAsMHTML(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_object())
        return reply(wrongType(api, "details", "an object"));
    auto tabID = integerField(details, "tabId", api);
    if (!tabID)
        return reply(tabID.error());
    // There are two layers here: the outer one failed if the field had a wrong type, and the inner
    // one is empty if the field was absent.
    if (!*tabID)
        return reply(failure("Error in invocation of " + api + ": 'tabId' is required."));
    // Private and ghost tabs are not among the tabs an extension is shown.
    auto tab = core().tabSync().tabWithIdentifier(**tabID);
    if (!tab || tab->isPrivate || tab->isGhost)
        return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    // A tab without a web controller, a view without an address and an address that does not parse
    // all end up as an empty url, and so in the single refusal below.
    WebKitWebView* view = controller ? controller->webView().webView() : nullptr;
    const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
    auto url = shown ? Url::parse(shown) : std::nullopt;
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return reply(failure("Don't have permissions required to capture this page."));
    auto capture = std::make_unique<Capture>();
    capture->reply = std::move(reply);
    webkit_web_view_save(view, WEBKIT_SAVE_MODE_MHTML, nullptr, &Capture::saved, capture.release());
}

}
