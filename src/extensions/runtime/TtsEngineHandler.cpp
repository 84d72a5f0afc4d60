#include "extensions/runtime/TtsEngineHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "extensions/runtime/SpeechQueue.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

namespace {

using namespace handlerTerms;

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

}

TtsEngineHandler::TtsEngineHandler(ExtensionCore& core, SpeechQueue& queue)
    : NamespaceHandler(core)
    , m_queue(queue)
{
}

std::vector<NamespaceHandler::Row> TtsEngineHandler::functions()
{
    return {
        row("ttsEngine.sendTtsEvent", this, &TtsEngineHandler::sendTtsEvent),
        row("ttsEngine.updateVoices", this, &TtsEngineHandler::updateVoices),
        row("ttsEngine.updateLanguage", this, &TtsEngineHandler::updateLanguage),
    };
}

std::optional<Error> TtsEngineHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("ttsEngine"))
        return failure("The \"ttsEngine\" permission is required.");
    return std::nullopt;
}

void TtsEngineHandler::extensionLoaded(Loaded& loaded)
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
        m_queue.voicesChanged();
}

void TtsEngineHandler::extensionUnloaded(Loaded& loaded)
{
    if (!loaded.engineVoices.empty())
        m_queue.voicesChanged(&loaded);
}

void TtsEngineHandler::sendTtsEvent(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    const json& requestId = call.argument(0);
    const json& event = call.argument(1);
    if (!requestId.is_number_integer())
        return reply(failure("Error in invocation of ttsEngine.sendTtsEvent: 'requestId' must be an integer."));
    if (!event.is_object())
        return reply(failure("Error in invocation of ttsEngine.sendTtsEvent: 'event' must be an object."));
    const json& type = member(event, "type");
    if (!type.is_string() || std::find(engineEvents().begin(), engineEvents().end(), type.get<std::string>()) == engineEvents().end())
        return reply(wrongType(api, "type", "one of the event types"));
    std::optional<int64_t> charIndex;
    std::optional<int64_t> length;
    for (auto [key, field] : { std::pair<const char*, std::optional<int64_t>*> { "charIndex", &charIndex }, { "length", &length } }) {
        const json& value = member(event, key);
        if (value.is_null())
            continue;
        if (!value.is_number_integer() || value.get<int64_t>() < 0)
            return reply(wrongType(api, key, "a whole number from 0"));
        *field = value.get<int64_t>();
    }
    auto errorMessage = stringField(event, "errorMessage", api);
    if (!errorMessage)
        return reply(errorMessage.error());
    reply(json());
    // Only the engine saying that very text speaks of it; a late or
    // stray event is dropped, as Chrome drops them.
    const SpeechQueue::Utterance* speaking = m_queue.speaking();
    if (!speaking || speaking->engineHost != call.extension.host || requestId.get<int64_t>() < 0
        || speaking->serial != requestId.get<uint64_t>())
        return;
    std::string kind = type.get<std::string>();
    std::string error = kind == "error" ? errorMessage->value_or(std::string()) : std::string();
    if (!finalEvent(kind))
        return m_queue.utteranceEvent(*speaking, kind, error, charIndex, length);
    auto done = m_queue.takeSpeaking();
    m_queue.utteranceEvent(*done, kind, error, charIndex, length);
    m_queue.speakNext();
}

void TtsEngineHandler::updateVoices(const ExtensionCall& call, Reply reply)
{
    const json& voices = call.argument(0);
    if (!voices.is_array())
        return reply(failure("Error in invocation of ttsEngine.updateVoices: 'voices' must be an array."));
    std::vector<json> read;
    for (size_t index = 0; index < voices.size(); ++index) {
        auto voice = readVoice(voices[index], callKeys);
        if (!voice)
            return reply(failure("Error in invocation of ttsEngine.updateVoices: voice " + std::to_string(index) + ": " + voice.error().message + "."));
        read.push_back(std::move(voice.value()));
    }
    call.extension.engineVoices = std::move(read);
    reply(json());
    m_queue.voicesChanged();
}

// Installing and reporting languages is ChromeOS's; elsewhere Chrome
// takes the report and does nothing with it.
void TtsEngineHandler::updateLanguage(const ExtensionCall&, Reply reply)
{
    reply(json());
}

}
