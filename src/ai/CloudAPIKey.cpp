/*
 * Fetches a provider's API key through libsecret, either blocking or from a callback, and cleans
 * it before use. Both ways end in keyFromValue(), which passes the bytes through usableAPIKey(),
 * so they accept the same keys. In the asynchronous way a heap-allocated Lookup carries the state
 * from the call to lookedUp(), which frees it.
 */
#include "ai/CloudAPIKey.h"

#include "platform/MainQueue.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

// Items stored by hand ("secret-tool store … service … account …") carry no
// schema name, so the lookup matches the two attributes alone.
const SecretSchema& keySchema()
{
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

// Takes over the caller's reference to `value` and drops it. `bytes` belongs to the value, so the
// key must be copied out before the unref.
std::optional<std::string> keyFromValue(SecretValue* value)
{
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> key;
    if (bytes && g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
        key = usableAPIKey(std::string_view(bytes, length));
    secret_value_unref(value);
    return key;
}

// State of one asynchronous lookup. It is created from its first two fields in this order, and it
// owns the reference to `cancellable`.
struct Lookup {
    std::function<void(std::optional<std::string>)> done;
    Cancellation cancellation;
    GCancellable* cancellable { g_cancellable_new() };
    size_t cancelAction { 0 };

    ~Lookup() { g_object_unref(cancellable); }
};

// Runs for a cancelled lookup too, so the Lookup is reclaimed first and freed on every path. An
// error leaves no value, which reads the same as an absent item.
void lookedUp(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_finish(result, &error);
    if (error)
        g_error_free(error);
    auto key = keyFromValue(value);
    // The cancel action holds a bare pointer to the GCancellable, so it must be removed before the
    // Lookup releases that object.
    lookup->cancellation.removeAction(lookup->cancelAction);
    if (lookup->cancellation.isCancelled())
        return;
    lookup->done(std::move(key));
}

}

// For example " abc" with a line break after it gives "abc", while a line break inside the key
// (0x0A, below 0x20) gives none. The test takes unsigned bytes, so those above 0x7F are not
// mistaken for control characters.
std::optional<std::string> usableAPIKey(std::string_view stored)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!stored.empty() && isSpace(stored.front()))
        stored.remove_prefix(1);
    while (!stored.empty() && isSpace(stored.back()))
        stored.remove_suffix(1);
    if (stored.empty())
        return std::nullopt;
    if (std::any_of(stored.begin(), stored.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return std::nullopt;
    return std::string(stored);
}

std::string maskingKey(std::string text, const std::string& key)
{
    // An empty key would match at every position and the loop below would never end.
    if (key.empty())
        return text;
    static const std::string mask = "••••";
    // The search resumes after the inserted mask, so a key made of the mask's own characters
    // cannot be found in it again.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + mask.size()))
        text.replace(at, key.size(), mask);
    return text;
}

std::optional<std::string> loadCloudAPIKey(CloudProvider provider)
{
    std::string account(rawValue(provider));
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(&keySchema(), nullptr, &error, "service", cloudAPIKeyService, "account", account.c_str(), nullptr);
    if (error)
        g_error_free(error);
    return keyFromValue(value);
}

void loadCloudAPIKey(CloudProvider provider, std::function<void(std::optional<std::string> key)> done, Cancellation cancellation)
{
    auto* lookup = new Lookup { std::move(done), cancellation };
    GCancellable* cancellable = lookup->cancellable;
    lookup->cancelAction = cancellation.onCancel([cancellable] { g_cancellable_cancel(cancellable); });
    std::string account(rawValue(provider));
    secret_password_lookup(&keySchema(), lookup->cancellable, &lookedUp, lookup, "service", cloudAPIKeyService, "account", account.c_str(), nullptr);
}

}
