// "preferences.json" as the program reads it at start: the user defaults,
// then the settings store, the profile list, the shortcut overrides and the
// site-zoom memory over them, then one write of the whole file. A file that
// is not a JSON object is set aside and the defaults start empty; whatever
// was accepted is written back so that it reads again as the same values.
#include "FuzzSupport.h"
#include "browser/SiteZoom.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/SystemAppearance.h"
#include "shell/Shortcuts.h"
#include "storage/SettingsStore.h"
#include "storage/ZelthProfile.h"

#include <glib.h>

#include <cmath>

using namespace vantrel;

namespace {

// Non-finite numbers cannot be written as JSON: a file holding one (1e999)
// comes back with null there, which is not a change worth a finding.
bool sameValue(const nlohmann::json& a, const nlohmann::json& b)
{
    if (a.is_number_float() && !std::isfinite(a.get<double>()))
        return b.is_null();
    if (a.type() != b.type() || a.size() != b.size())
        return a == b;
    if (a.is_object()) {
        for (auto item = a.begin(); item != a.end(); ++item) {
            auto found = b.find(item.key());
            if (found == b.end() || !sameValue(item.value(), *found))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        for (size_t index = 0; index < a.size(); ++index) {
            if (!sameValue(a[index], b[index]))
                return false;
        }
        return true;
    }
    return a == b;
}

// Whether the input was set aside as damaged beside the file.
bool wasSetAside(const std::string& folder)
{
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return false;
    bool found = false;
    while (const char* name = g_dir_read_name(dir))
        found = found || g_str_has_prefix(name, "preferences.json.corrupt-");
    g_dir_close(dir);
    return found;
}

void drainMainContext()
{
    while (g_main_context_iteration(nullptr, false)) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = joinPath(fuzz::scratchFolder(), "config");
    static const std::string path = joinPath(folder, "preferences.json");
    static SerialQueue queue("fuzz.preferences");

    // The shortcut overrides are a stored form of their own inside the
    // preferences: what decodes writes back to the same overrides.
    if (auto overrides = Shortcuts::decode(std::string(fuzz::text(data, size)))) {
        auto again = Shortcuts::decode(Shortcuts::encode(*overrides));
        fuzz::check(again && *again == *overrides, "shortcut overrides changed through encoding and decoding");
    }

    removeRecursively(folder);
    ensureDirectory(folder);
    fuzz::check(writeAtomically(std::string(fuzz::text(data, size)), path), "cannot write the input");

    nlohmann::json written;
    {
        Defaults defaults(path, queue);
        FixedAppearance appearance(false);
        {
            SettingsStore settings(defaults, appearance);
            ZelthProfile::all(defaults);
            Shortcuts shortcuts(defaults);
            for (const char* host : { "a.example", "www.a.example", "" })
                readSiteZoom(std::string(host), defaults);
        }
        drainMainContext();
        defaults.setBool("fuzzWrite", true);
        defaults.synchronize();
        drainMainContext();
        auto stored = readFile(path);
        fuzz::check(stored.has_value(), "the preferences were not written");
        written = nlohmann::json::parse(*stored, nullptr, false);
        fuzz::check(written.is_object(), "the written preferences are not an object");
        fuzz::check(written.value("fuzzWrite", false), "the write was lost");
    }

    // Every preference of an accepted file is still there after the write,
    // except the ones the settings store migrates on purpose.
    auto input = nlohmann::json::parse(fuzz::text(data, size), nullptr, false);
    if (input.is_object() && !wasSetAside(folder)) {
        for (auto item = input.begin(); item != input.end(); ++item) {
            const std::string& key = item.key();
            if (key == "maxAwakeTabs" || key == "suspendAfterMinutes" || key == "memoryDiet124" || key == "fuzzWrite")
                continue;
            auto found = written.find(key);
            fuzz::check(found != written.end() && sameValue(item.value(), *found), "a preference was lost by the write");
        }
    }
    drainMainContext();
    queue.drain();

    // The file written reads back as the same values.
    Defaults again(path, queue);
    for (auto item = written.begin(); item != written.end(); ++item) {
        auto value = again.object(item.key());
        fuzz::check(value.has_value() && sameValue(item.value(), *value), "a preference changed through writing and reading");
    }
    drainMainContext();
    queue.drain();
    return 0;
}
