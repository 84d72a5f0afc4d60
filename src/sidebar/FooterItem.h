// The tools the sidebar footer can pin: each knows its stored name, title,
// icon, whether it is on, and what it does. The pin list itself is the
// "footerPins" preference; the pin rules are plain functions so the footer
// and its menu agree.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;

enum class FooterItem {
    library,
    privateMode,
    split,
    dropzone,
    boost,
    reader,
    summarize,
    mediaPin,
    audioFocus,
    screenshot,
    ghost,
    cinema,
    colors,
    settings,
};

inline constexpr std::array<FooterItem, 14> allFooterItems {
    FooterItem::library, FooterItem::privateMode, FooterItem::split, FooterItem::dropzone, FooterItem::boost,
    FooterItem::reader, FooterItem::summarize, FooterItem::mediaPin, FooterItem::audioFocus,
    FooterItem::screenshot, FooterItem::ghost, FooterItem::cinema, FooterItem::colors, FooterItem::settings,
};

// The most tools the footer keeps pinned; pinning one more drops the oldest.
inline constexpr size_t footerPinLimit = 5;

std::string_view rawValue(FooterItem item);
std::optional<FooterItem> footerItemFromRaw(std::string_view raw);
// Localised.
std::string footerItemTitle(FooterItem item);
std::string footerItemIcon(FooterItem item);
bool footerItemIsActive(FooterItem item, const BrowserStore& store);

// Hooks for tools whose subsystems are not part of the program yet; each is
// installed by its subsystem. Without one the tool says it is not available.
struct FooterHooks {
    static inline std::function<void(BrowserTab*)> toggleReaderMode;
    static inline std::function<void(BrowserStore&)> summarize;
    static inline std::function<void()> openTV;
};

void performFooterItem(FooterItem item, BrowserStore& store, const std::function<void()>& openSettings);

// The pin rules, on the stored list of raw values.
std::vector<FooterItem> pinnedFooterItems(const std::vector<std::string>& pins);
std::vector<FooterItem> unpinnedFooterItems(const std::vector<std::string>& pins);
std::vector<std::string> pinsAfterPinning(std::vector<std::string> pins, FooterItem item);
std::vector<std::string> pinsAfterUnpinning(std::vector<std::string> pins, FooterItem item);
std::vector<std::string> defaultFooterPins();

}
