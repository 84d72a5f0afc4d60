/*
 * Decides whether two preference values count as the same and stores a value under its key in
 * Defaults. The text comparisons, alone, optional or in a list, all end in canonicallyEqual(),
 * which compares NFD forms. Preference::set() calls equal() before it replaces the old value and
 * write() after, so the comparison decides who is notified, not whether the key is written.
 */
#include "storage/Preference.h"

#include <glib.h>

#include <memory>

namespace vantrel::PreferenceValue {

namespace {

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// Gives null when GLib finds invalid UTF-8. The explicit length is needed because a string_view
// need not end in a NUL.
GText decomposed(std::string_view text)
{
    return GText(g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFD));
}

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    // Identical bytes need no normalising, and this is also where invalid UTF-8 equals itself.
    if (a == b)
        return true;
    auto first = decomposed(a);
    auto second = decomposed(b);
    // Text that is not valid UTF-8 has no normal form; it equals only itself.
    if (!first || !second)
        return false;
    return std::string_view(first.get()) == std::string_view(second.get());
}

}

bool equal(const std::string& a, const std::string& b)
{
    return canonicallyEqual(a, b);
}

bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // None and an empty text differ: `a` none with `b` "" gives false.
    if (!a || !b)
        return !a && !b;
    return canonicallyEqual(*a, *b);
}

bool equal(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index) {
        if (!canonicallyEqual(a[index], b[index]))
            return false;
    }
    return true;
}

void write(Defaults& defaults, const std::string& key, bool value)
{
    defaults.setBool(key, value);
}

void write(Defaults& defaults, const std::string& key, int64_t value)
{
    defaults.setInteger(key, value);
}

void write(Defaults& defaults, const std::string& key, double value)
{
    defaults.setDouble(key, value);
}

void write(Defaults& defaults, const std::string& key, const std::string& value)
{
    defaults.setString(key, value);
}

void write(Defaults& defaults, const std::string& key, const std::optional<std::string>& value)
{
    if (value)
        defaults.setString(key, *value);
    else
        defaults.remove(key);
}

void write(Defaults& defaults, const std::string& key, const std::vector<std::string>& value)
{
    defaults.setStringArray(key, value);
}

}
