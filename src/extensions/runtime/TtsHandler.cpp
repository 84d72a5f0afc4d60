#include "extensions/runtime/TtsHandler.h"

#include "extensions/runtime/HandlerTerms.h"

#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;

// Chrome's longest text.
constexpr size_t maximumUtteranceBytes = 32768;

// The events espeak-ng's voices send here.
const std::vector<std::string>& voiceEvents()
{
    static const std::vector<std::string> events { "start", "end", "interrupted", "cancelled", "error", "pause", "resume" };
    return events;
}

// A number field within [low, high], or the default when absent.
Expected<double> rangeField(const json& options, const char* key, double low, double high, double fallback)
{
    const json& value = member(options, key);
    if (value.is_null())
        return fallback;
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < low || value.get<double>() > high) {
        char range[64];
        std::snprintf(range, sizeof(range), "a number from %g to %g", low, high);
        return wrongType("tts.speak", key, range);
    }
    return value.get<double>();
}

}

TtsHandler::TtsHandler(ExtensionCore& core)
    : NamespaceHandler(core)
    , m_queue(std::make_unique<SpeechQueue>(core))
{
}

std::vector<NamespaceHandler::Row> TtsHandler::functions()
{
    return {
        row("tts.speak", this, &TtsHandler::speak),
        row("tts.stop", this, &TtsHandler::stop),
        row("tts.pause", this, &TtsHandler::pause),
        row("tts.resume", this, &TtsHandler::resume),
        row("tts.isSpeaking", this, &TtsHandler::isSpeaking),
        row("tts.getVoices", this, &TtsHandler::getVoices),
    };
}

std::optional<Error> TtsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("tts"))
        return failure("The \"tts\" permission is required.");
    return std::nullopt;
}

void TtsHandler::extensionUnloaded(Loaded& loaded)
{
    m_queue->stop(loaded.host);
}

void TtsHandler::speak(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    const json& text = call.argument(0);
    const json& options = call.argument(1);
    const json& id = call.argument(2);
    if (!text.is_string())
        return reply(failure("Error in invocation of tts.speak: 'utterance' must be a string."));
    if (text.get_ref<const std::string&>().size() >= maximumUtteranceBytes)
        return reply(failure("Utterance length must be < 32768."));
    if (!options.is_null() && !options.is_object())
        return reply(failure("Error in invocation of tts.speak: 'options' must be an object."));
    SpeechQueue::Utterance utterance;
    utterance.host = call.extension.host;
    utterance.id = id.is_string() ? id.get<std::string>() : std::string();
    utterance.speech.text = text.get<std::string>();
    utterance.speech.language = core().dependencies().uiLanguage;
    auto language = stringField(options, "lang", api);
    auto voiceName = stringField(options, "voiceName", api);
    auto extensionId = stringField(options, "extensionId", api);
    for (const auto* value : { &language, &voiceName, &extensionId }) {
        if (!*value)
            return reply(value->error());
    }
    utterance.languageGiven = language->has_value();
    if (*language)
        utterance.speech.language = **language;
    if (*voiceName)
        utterance.speech.voice = **voiceName;
    auto rate = rangeField(options, "rate", 0.1, 10, 1);
    auto pitch = rangeField(options, "pitch", 0, 2, 1);
    auto volume = rangeField(options, "volume", 0, 1, 1);
    for (const auto* value : { &rate, &pitch, &volume }) {
        if (!*value)
            return reply(value->error());
    }
    utterance.speech.rate = *rate;
    utterance.speech.pitch = *pitch;
    utterance.speech.volume = *volume;
    auto enqueue = booleanField(options, "enqueue", api);
    if (!enqueue)
        return reply(enqueue.error());
    auto wantsEvents = booleanField(options, "wantsEvents", api);
    if (!wantsEvents)
        return reply(wantsEvents.error());
    utterance.wantsEvents = wantsEvents->value_or(false);
    std::vector<std::string> requiredEvents;
    for (const char* key : { "requiredEventTypes", "desiredEventTypes" }) {
        const json& types = member(options, key);
        if (types.is_null())
            continue;
        if (!types.is_array() || !std::all_of(types.begin(), types.end(), [](const json& type) { return type.is_string(); }))
            return reply(wrongType(api, key, "an array of strings"));
        if (std::string(key) == "requiredEventTypes")
            requiredEvents = types.get<std::vector<std::string>>();
    }
    // An extension's voice chosen by name, by its extension or by
    // language says the text; else the program's voices do.
    auto [engine, voice] = m_queue->engineVoiceFor(*voiceName, *extensionId, *language, requiredEvents);
    if (engine) {
        utterance.engineHost = engine->host;
        utterance.speech.voice = voice->value("voiceName", "");
        if (!utterance.languageGiven && voice->contains("lang"))
            utterance.speech.language = voice->value("lang", "");
    }
    // A text that needs events no voice here sends is said by none.
    for (const auto& type : engine ? std::vector<std::string>() : requiredEvents) {
        if (std::find(voiceEvents().begin(), voiceEvents().end(), type) == voiceEvents().end())
            return reply(failure("No voice sends the \"" + type + "\" events the utterance requires."));
    }
    if (!enqueue->value_or(false))
        m_queue->stop({});
    m_queue->add(std::move(utterance));
    reply(json());
    m_queue->speakNext();
}

void TtsHandler::stop(const ExtensionCall&, Reply reply)
{
    m_queue->stop({});
    reply(json());
}

void TtsHandler::pause(const ExtensionCall&, Reply reply)
{
    pauseOrResume(true, std::move(reply));
}

void TtsHandler::resume(const ExtensionCall&, Reply reply)
{
    pauseOrResume(false, std::move(reply));
}

void TtsHandler::pauseOrResume(bool pausing, Reply reply)
{
    const SpeechQueue::Utterance* speaking = m_queue->speaking();
    // An engine pauses its own voice and tells of it itself.
    if (speaking && !speaking->engineHost.empty()) {
        if (Loaded* engine = core().findByHost(speaking->engineHost))
            core().dispatchToPages(*engine, pausing ? "ttsEngine.onPause" : "ttsEngine.onResume", json::array());
        return reply(json());
    }
    if (pausing)
        SpeechSynthesizer::pause();
    else
        SpeechSynthesizer::resume();
    if (speaking)
        m_queue->utteranceEvent(*speaking, pausing ? "pause" : "resume");
    reply(json());
}

void TtsHandler::isSpeaking(const ExtensionCall&, Reply reply)
{
    reply(json(m_queue->isSpeaking()));
}

void TtsHandler::getVoices(const ExtensionCall&, Reply reply)
{
    std::weak_ptr<char> alive = this->alive();
    ExtensionCore* core = &this->core();
    SpeechSynthesizer::voices([alive, core, reply](std::vector<SpeechSynthesizer::Voice> voices) {
        if (alive.expired())
            return;
        guarded("the voices", [&] {
            json list = json::array();
            for (const auto& voice : voices) {
                list.push_back({ { "voiceName", voice.name }, { "lang", voice.language }, { "remote", false }, { "extensionId", "" },
                    { "eventTypes", voiceEvents() } });
            }
            // Then the extensions' voices, as in Chrome.
            for (auto* loaded : core->holdersOf("ttsEngine")) {
                for (json voice : loaded->engineVoices) {
                    voice["extensionId"] = loaded->host;
                    voice["remote"] = false;
                    list.push_back(std::move(voice));
                }
            }
            reply(list);
        });
    });
}

}
