/*
 * Holds one replaceable lookup and a change signal for the whole process, and builds shortcut
 * labels by asking that lookup each time.
 */
#include "design/ShortcutLabels.h"

namespace vantrel::ShortcutLabels {

namespace {

Lookup& installed()
{
    static Lookup lookup;
    return lookup;
}

}

void setLookup(Lookup lookup)
{
    installed() = std::move(lookup);
    // Emitted after the swap, so listeners already read the new labels.
    changed().emit();
}

std::optional<std::string> label(const std::string& action)
{
    if (!installed())
        return std::nullopt;
    return installed()(action);
}

std::string titled(const std::string& title, const std::string& action)
{
    auto shortcut = label(action);
    return shortcut ? title + " (" + *shortcut + ")" : title;
}

sigc::signal<void()>& changed()
{
    static sigc::signal<void()> signal;
    return signal;
}

}
