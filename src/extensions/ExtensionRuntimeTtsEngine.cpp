// chrome.ttsEngine: an extension with the "ttsEngine" permission offers
// voices (its manifest's "tts_engine.voices", or those it gives
// ttsEngine.updateVoices); tts.getVoices lists them after the program's,
// and a text whose options choose one is said by that extension: it hears
// ttsEngine.onSpeak with the text's request id (the queue's serial of the
// text), tells how the saying goes through ttsEngine.sendTtsEvent, and
// hears onStop, onPause and onResume. Only the extension saying a text is
// heard about it.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"

#include <glib.h>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;

// The events an engine may send and a voice may name.
const std::vector<std::string>& engineEvents()
{
    static const std::vector<std::string> events { "start", "end", "word", "sentence", "marker", "interrupted", "cancelled", "error", "pause", "resume" };
    return events;
}

bool finalEvent(const std::string& type)
{
    return type == "end" || type == "interrupted" || type == "cancelled" || type == "error";
}

// The keys of a voice, as the manifest and as the functions spell them.
struct VoiceKeys {
    const char* name;
    const char* events;
};
constexpr VoiceKeys manifestKeys { "voice_name", "event_types" };
constexpr VoiceKeys callKeys { "voiceName", "eventTypes" };

// One voice as tts.getVoices gives it ({voiceName, lang, eventTypes}), or
// the field that is wrong.
Expected<json> readVoice(const json& entry, const VoiceKeys& keys)
{
    if (!entry.is_object())
        return failure("a voice must be an object");
    const json& name = member(entry, keys.name);
    if (!name.is_string() || name.get_ref<const std::string&>().empty())
        return failure(std::string("'") + keys.name + "' must be a non-empty string");
    json voice = { { "voiceName", name } };
    const json& language = member(entry, "lang");
    if (!language.is_null()) {
        if (!language.is_string())
            return failure("'lang' must be a string");
        voice["lang"] = language;
    }
    const json& events = member(entry, keys.events);
    json listed = json::array();
    if (!events.is_null()) {
        if (!events.is_array())
            return failure(std::string("'") + keys.events + "' must be an array of event types");
        for (const auto& type : events) {
            if (!type.is_string() || std::find(engineEvents().begin(), engineEvents().end(), type.get<std::string>()) == engineEvents().end())
                return failure(std::string("'") + keys.events + "' holds " + type.dump() + ", which is no event type");
            if (std::find(listed.begin(), listed.end(), type) == listed.end())
                listed.push_back(type);
        }
    }
    voice["eventTypes"] = std::move(listed);
    return voice;
}

// Case-blind equality of language tags, and of their first subtag.
std::string lowered(std::string text)
{
    for (auto& character : text)
        character = static_cast<char>(g_ascii_tolower(character));
    return text;
}

std::string primaryLanguage(const std::string& tag)
{
    return lowered(tag.substr(0, tag.find_first_of("-_")));
}

}

void ExtensionRuntime::readEngineVoices(Loaded& loaded)
{
    loaded.engineVoices.clear();
    const json& engine = member(loaded.manifest.raw, "tts_engine");
    if (engine.is_null())
        return;
    const json& voices = member(engine, "voices");
    if (!engine.is_object() || !voices.is_array()) {
        g_warning("The \"tts_engine\" entry of the extension %s is not an object with a \"voices\" array; it offers no voice.", loaded.record.id.c_str());
        return;
    }
    for (size_t index = 0; index < voices.size(); ++index) {
        auto voice = readVoice(voices[index], manifestKeys);
        if (!voice) {
            g_warning("Voice %zu of the \"tts_engine\" entry of the extension %s is left out: %s.", index, loaded.record.id.c_str(),
                voice.error().message.c_str());
            continue;
        }
        loaded.engineVoices.push_back(std::move(voice.value()));
    }
    if (!loaded.engineVoices.empty() && loaded.grants->hasPermission("ttsEngine"))
        voicesChanged();
}

void ExtensionRuntime::voicesChanged()
{
    for (const auto& [id, loaded] : m_loaded) {
        if (loaded->grants->hasPermission("tts"))
            dispatchToPages(*loaded, "tts.onVoicesChanged", json::array());
    }
}

std::pair<ExtensionRuntime::Loaded*, const json*> ExtensionRuntime::engineVoiceFor(const std::optional<std::string>& voiceName,
    const std::optional<std::string>& extensionId, const std::optional<std::string>& language, const std::vector<std::string>& requiredEvents)
{
    // As Chrome chooses: the name and the extension must match when given,
    // then the language scores (the whole tag over its first subtag). With
    // neither name nor extension, only a voice of the language is chosen.
    std::pair<Loaded*, const json*> best { nullptr, nullptr };
    int bestScore = -1;
    for (const auto& [id, loaded] : m_loaded) {
        if (extensionId && loaded->host != *extensionId)
            continue;
        if (!loaded->grants->hasPermission("ttsEngine"))
            continue;
        for (const auto& voice : loaded->engineVoices) {
            if (voiceName && voice.value("voiceName", "") != *voiceName)
                continue;
            const json& sent = voice["eventTypes"];
            bool sendsAll = std::all_of(requiredEvents.begin(), requiredEvents.end(),
                [&](const std::string& type) { return std::find(sent.begin(), sent.end(), type) != sent.end(); });
            if (!sendsAll)
                continue;
            int score = 0;
            if (language && voice.contains("lang")) {
                std::string own = voice.value("lang", "");
                if (lowered(own) == lowered(*language))
                    score = 2;
                else if (primaryLanguage(own) == primaryLanguage(*language))
                    score = 1;
            }
            if (!voiceName && !extensionId && score == 0)
                continue;
            if (score > bestScore) {
                bestScore = score;
                best = { loaded.get(), &voice };
            }
        }
    }
    return best;
}

void ExtensionRuntime::callTtsEngine(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("ttsEngine"))
        return reply(failure("The \"ttsEngine\" permission is required."));
    if (api == "ttsEngine.sendTtsEvent") {
        const json& requestId = argument(arguments, 0);
        const json& event = argument(arguments, 1);
        if (!requestId.is_number_integer())
            return reply(failure("Error in invocation of ttsEngine.sendTtsEvent: 'requestId' must be an integer."));
        if (!event.is_object())
            return reply(failure("Error in invocation of ttsEngine.sendTtsEvent: 'event' must be an object."));
        const json& type = member(event, "type");
        if (!type.is_string() || std::find(engineEvents().begin(), engineEvents().end(), type.get<std::string>()) == engineEvents().end())
            return reply(extensionCall::wrongType(api, "type", "one of the event types"));
        std::optional<int64_t> charIndex;
        std::optional<int64_t> length;
        for (auto [key, field] : { std::pair<const char*, std::optional<int64_t>*> { "charIndex", &charIndex }, { "length", &length } }) {
            const json& value = member(event, key);
            if (value.is_null())
                continue;
            if (!value.is_number_integer() || value.get<int64_t>() < 0)
                return reply(extensionCall::wrongType(api, key, "a whole number from 0"));
            *field = value.get<int64_t>();
        }
        auto errorMessage = extensionCall::stringField(event, "errorMessage", api);
        if (!errorMessage)
            return reply(errorMessage.error());
        reply(json());
        // Only the engine saying that very text speaks of it; a late or
        // stray event is dropped, as Chrome drops them.
        if (!m_speaking || m_speaking->engineHost != loaded.host || requestId.get<int64_t>() < 0
            || m_speaking->serial != requestId.get<uint64_t>())
            return;
        std::string kind = type.get<std::string>();
        std::string error = kind == "error" ? errorMessage->value_or(std::string()) : std::string();
        if (!finalEvent(kind))
            return utteranceEvent(*m_speaking, kind, error, charIndex, length);
        auto done = std::move(m_speaking);
        utteranceEvent(*done, kind, error, charIndex, length);
        speakNext();
        return;
    }
    if (api == "ttsEngine.updateVoices") {
        const json& voices = argument(arguments, 0);
        if (!voices.is_array())
            return reply(failure("Error in invocation of ttsEngine.updateVoices: 'voices' must be an array."));
        std::vector<json> read;
        for (size_t index = 0; index < voices.size(); ++index) {
            auto voice = readVoice(voices[index], callKeys);
            if (!voice)
                return reply(failure("Error in invocation of ttsEngine.updateVoices: voice " + std::to_string(index) + ": " + voice.error().message + "."));
            read.push_back(std::move(voice.value()));
        }
        loaded.engineVoices = std::move(read);
        reply(json());
        voicesChanged();
        return;
    }
    // Installing and reporting languages is ChromeOS's; elsewhere Chrome
    // takes the report and does nothing with it.
    if (api == "ttsEngine.updateLanguage")
        return reply(json());
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
