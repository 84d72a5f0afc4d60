/*
 * Keeps one table of functions for the whole process and calls them on request. A setter replaces
 * the entry, and an empty function takes it out again. Callers test the entry first; without it
 * they do nothing, or answer false, 0 or the link as given.
 */
#include "browser/BrowserHooks.h"

namespace vantrel {

namespace {

struct Hooks {
    std::function<void(const std::string&)> clipboard;
    std::function<std::optional<Url>(const Url&)> linkCleaner;
    std::function<void()> privateSessionWiper;
    std::function<void()> urlCacheEmptier;
    std::function<size_t()> faviconCount;
    std::function<void()> faviconEmptier;
    std::function<void()> horizonEmptier;
};

// Built on first use, so a setter called during static initialisation still finds a ready table.
Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

}

void setClipboardWriter(std::function<void(const std::string&)> writer)
{
    hooks().clipboard = std::move(writer);
}

bool writeToClipboard(const std::string& text)
{
    if (!hooks().clipboard)
        return false;
    hooks().clipboard(text);
    return true;
}

void setLinkCleaner(std::function<std::optional<Url>(const Url&)> cleaner)
{
    hooks().linkCleaner = std::move(cleaner);
}

Url linkWithoutTracking(const Url& link)
{
    if (!hooks().linkCleaner)
        return link;
    // A cleaner that returns none leaves the original link standing, so callers get a usable link
    // in both cases.
    return hooks().linkCleaner(link).value_or(link);
}

void setPrivateSessionWiper(std::function<void()> wiper)
{
    hooks().privateSessionWiper = std::move(wiper);
}

bool replacePrivateSession()
{
    if (!hooks().privateSessionWiper)
        return false;
    hooks().privateSessionWiper();
    return true;
}

void setURLCacheEmptier(std::function<void()> emptier)
{
    hooks().urlCacheEmptier = std::move(emptier);
}

void setFaviconMemoryHooks(std::function<size_t()> count, std::function<void()> empty)
{
    // Count and emptier are installed together, so that the number reported and the table emptied
    // belong to the same cache.
    hooks().faviconCount = std::move(count);
    hooks().faviconEmptier = std::move(empty);
}

void setHorizonCacheEmptier(std::function<void()> emptier)
{
    hooks().horizonEmptier = std::move(emptier);
}

void emptyURLCache()
{
    if (hooks().urlCacheEmptier)
        hooks().urlCacheEmptier();
}

size_t faviconMemoryCount()
{
    return hooks().faviconCount ? hooks().faviconCount() : 0;
}

void emptyFaviconMemory()
{
    if (hooks().faviconEmptier)
        hooks().faviconEmptier();
}

void emptyHorizonCache()
{
    if (hooks().horizonEmptier)
        hooks().horizonEmptier();
}

}
