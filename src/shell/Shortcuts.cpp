/*
 * Keeps the user's overrides in one observable map and resolves a shortcut by looking there first
 * and in the action table second. Construction loads the saved JSON; set, reset and resetAll each
 * replace the map and then write it back whole. In the map an absent id means the default applies,
 * while an id present without a combination means the shortcut was removed, and the JSON form
 * keeps that difference.
 */
#include "shell/Shortcuts.h"

#include "design/ShortcutLabels.h"
#include "platform/Defaults.h"

#include <nlohmann/json.hpp>

namespace vantrel {

// The instance is deliberately never deleted, so references to it, such as the one held by the
// label lookup, stay valid through program exit.
Shortcuts& Shortcuts::shared()
{
    static auto* instance = new Shortcuts(Defaults::standard());
    return *instance;
}

Shortcuts::Shortcuts(Defaults& defaults)
    : m_defaults(defaults)
{
    load();
}

void Shortcuts::load()
{
    auto bytes = m_defaults.data(key);
    if (!bytes)
        return;
    // Unreadable data is left as it is until the next change replaces it.
    if (auto overrides = decode(*bytes))
        custom.setSilently(std::move(*overrides));
}

// A removed shortcut is written as an element with an id and no "combo". The map is sorted by id,
// so equal overrides give equal text. Invalid UTF-8 is replaced in the output rather than making
// dump throw.
std::string Shortcuts::encode(const Overrides& overrides)
{
    auto array = nlohmann::json::array();
    for (const auto& [id, combo] : overrides) {
        nlohmann::json element { { "id", id } };
        if (combo)
            element["combo"] = combo->toJSON();
        array.push_back(std::move(element));
    }
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// All or nothing: one bad element rejects the whole array. Parsing is told not to throw, and a
// syntax error gives a discarded value, which fails the array test too.
std::optional<Shortcuts::Overrides> Shortcuts::decode(const std::string& bytes)
{
    auto parsed = nlohmann::json::parse(bytes, nullptr, false);
    if (!parsed.is_array())
        return std::nullopt;
    Overrides overrides;
    for (const auto& element : parsed) {
        if (!element.is_object())
            return std::nullopt;
        auto id = element.find("id");
        if (id == element.end() || !id->is_string())
            return std::nullopt;
        std::optional<KeyCombo> combo;
        auto stored = element.find("combo");
        if (stored != element.end() && !stored->is_null()) {
            combo = KeyCombo::fromJSON(*stored);
            if (!combo)
                return std::nullopt;
        }
        overrides[id->get<std::string>()] = combo;
    }
    return overrides;
}

void Shortcuts::save()
{
    m_defaults.setData(key, encode(custom.get()));
}

// Edits a copy and hands it over whole, so a half-edited map is never visible through custom.
void Shortcuts::change(const std::function<void(Overrides&)>& edit)
{
    Overrides overrides = custom.get();
    edit(overrides);
    custom.set(std::move(overrides));
}

std::optional<KeyCombo> Shortcuts::combo(const std::string& id) const
{
    // An entry without a combination is returned as it is. Falling through to the default here
    // would bring a removed shortcut back.
    if (auto entry = custom.get().find(id); entry != custom.get().end())
        return entry->second;
    if (const auto* action = ShortcutAction::find(id))
        return action->defaultCombo;
    return std::nullopt;
}

bool Shortcuts::isCustomized(const std::string& id) const
{
    return custom.get().contains(id);
}

const ShortcutAction* Shortcuts::holder(const KeyCombo& wanted, const std::string& excluding) const
{
    for (const auto& action : ShortcutAction::all()) {
        if (action.id == excluding)
            continue;
        // Compares current combinations, not defaults. An action with no shortcut never matches,
        // since an empty optional differs from any value.
        if (combo(action.id) == wanted)
            return &action;
    }
    return nullptr;
}

// Giving Ctrl+D to "find" first stores "split", its default holder, as removed, then stores the
// new combination under "find".
void Shortcuts::set(const std::optional<KeyCombo>& newCombo, const std::string& id)
{
    if (newCombo) {
        if (const auto* other = holder(*newCombo, id)) {
            std::string otherID = other->id;
            change([&](Overrides& overrides) { overrides[otherID] = std::nullopt; });
        }
    }
    change([&](Overrides& overrides) { overrides[id] = newCombo; });

    const auto* action = ShortcutAction::find(id);
    bool backToDefault = action && newCombo && action->defaultCombo && *action->defaultCombo == *newCombo;
    bool removedWithoutDefault = action && !newCombo && !action->defaultCombo;
    bool removedUnknown = !action && !newCombo;
    // Drops entries that say nothing beyond the default: Ctrl+T given to "newTab", no shortcut for
    // "organize", or none for an unknown id. An action with a default keeps its empty entry, which
    // records the removal.
    if (backToDefault || removedWithoutDefault || removedUnknown)
        change([&](Overrides& overrides) { overrides.erase(id); });
    save();
}

void Shortcuts::reset(const std::string& id)
{
    change([&](Overrides& overrides) { overrides.erase(id); });
    save();
}

void Shortcuts::resetAll()
{
    custom.set({});
    save();
}

// Can be called again: the static connection is cut first, so only the latest object's changes are
// forwarded. The lookup holds a reference, so `shortcuts` must outlive its use.
void installShortcutLabels(Shortcuts& shortcuts)
{
    static sigc::connection following;
    following.disconnect();
    ShortcutLabels::setLookup([&shortcuts](const std::string& action) -> std::optional<std::string> {
        auto combo = shortcuts.combo(action);
        return combo ? std::optional<std::string>(combo->displayText()) : std::nullopt;
    });
    following = shortcuts.custom.changed().connect([] { ShortcutLabels::changed().emit(); });
}

}
