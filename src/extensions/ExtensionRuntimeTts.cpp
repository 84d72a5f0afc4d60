// chrome.tts: texts the extensions give said by the program's espeak-ng
// voices (platform/SpeechSynthesizer), one after the other in one queue
// for all of them, as in Chrome. What becomes of each text reaches the page
// that gave it as tts.onEvent, which the page's functions hand to the
// utterance's own onEvent.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "platform/SpeechSynthesizer.h"

#include <cmath>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;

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
        return extensionCall::wrongType("tts.speak", key, range);
    }
    return value.get<double>();
}

}

void ExtensionRuntime::utteranceEvent(const Utterance& utterance, const std::string& type, const std::string& error)
{
    if (!utterance.wantsEvents)
        return;
    Loaded* loaded = findByHost(utterance.host);
    if (!loaded)
        return;
    json event = { { "type", type }, { "srcId", utterance.id } };
    if (type == "end" || type == "interrupted" || type == "cancelled")
        event["charIndex"] = utterance.speech.text.size();
    else if (type == "start")
        event["charIndex"] = 0;
    if (!error.empty())
        event["errorMessage"] = error;
    dispatchToPages(*loaded, "tts.onEvent", json::array({ event }));
}

void ExtensionRuntime::speakNext()
{
    if (m_speaking || m_speechQueue.empty())
        return;
    m_speaking = std::make_unique<Utterance>(std::move(m_speechQueue.front()));
    m_speechQueue.pop_front();
    m_speaking->serial = ++m_speechSerial;
    if (m_speaking->speech.output.empty())
        m_speaking->speech.output = m_dependencies.speechOutput;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    uint64_t serial = m_speaking->serial;
    SpeechSynthesizer::speak(m_speaking->speech, [alive, serial](SpeechSynthesizer::SpeechEvent event) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        guarded("a spoken text", [&] { (*runtime)->speechProgress(serial, event); });
    });
}

void ExtensionRuntime::speechProgress(uint64_t serial, SpeechSynthesizer::SpeechEvent event)
{
    // The runtime tells itself of what it stopped.
    if (!m_speaking || m_speaking->serial != serial)
        return;
    using Event = SpeechSynthesizer::SpeechEvent;
    if (event == Event::started)
        return utteranceEvent(*m_speaking, "start");
    auto done = std::move(m_speaking);
    // Another part of the program (the assistant's answer) took the voice.
    if (event == Event::interrupted)
        utteranceEvent(*done, "interrupted");
    else if (event == Event::ended)
        utteranceEvent(*done, "end");
    else
        utteranceEvent(*done, "error", "The text could not be said.");
    speakNext();
}

void ExtensionRuntime::stopSpeech(const std::string& host)
{
    bool all = host.empty();
    // The text being said hears first, then those that waited.
    if (m_speaking && (all || m_speaking->host == host)) {
        auto stopped = std::move(m_speaking);
        SpeechSynthesizer::stopSpeaking();
        utteranceEvent(*stopped, "interrupted");
    }
    for (auto item = m_speechQueue.begin(); item != m_speechQueue.end();) {
        if (!all && item->host != host) {
            ++item;
            continue;
        }
        utteranceEvent(*item, "cancelled");
        item = m_speechQueue.erase(item);
    }
    speakNext();
}

void ExtensionRuntime::callTts(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("tts"))
        return reply(failure("The \"tts\" permission is required."));
    if (api == "tts.speak") {
        const json& text = argument(arguments, 0);
        const json& options = argument(arguments, 1);
        const json& id = argument(arguments, 2);
        if (!text.is_string())
            return reply(failure("Error in invocation of tts.speak: 'utterance' must be a string."));
        if (text.get_ref<const std::string&>().size() >= maximumUtteranceBytes)
            return reply(failure("Utterance length must be < 32768."));
        if (!options.is_null() && !options.is_object())
            return reply(failure("Error in invocation of tts.speak: 'options' must be an object."));
        Utterance utterance;
        utterance.host = loaded.host;
        utterance.id = id.is_string() ? id.get<std::string>() : std::string();
        utterance.speech.text = text.get<std::string>();
        utterance.speech.language = m_dependencies.uiLanguage;
        for (auto [key, field] : { std::pair<const char*, std::string*> { "lang", &utterance.speech.language }, { "voiceName", &utterance.speech.voice } }) {
            auto value = extensionCall::stringField(options, key, api);
            if (!value)
                return reply(value.error());
            if (*value)
                *field = **value;
        }
        if (auto extension = extensionCall::stringField(options, "extensionId", api); !extension)
            return reply(extension.error());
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
        auto enqueue = extensionCall::booleanField(options, "enqueue", api);
        if (!enqueue)
            return reply(enqueue.error());
        auto wantsEvents = extensionCall::booleanField(options, "wantsEvents", api);
        if (!wantsEvents)
            return reply(wantsEvents.error());
        utterance.wantsEvents = wantsEvents->value_or(false);
        // A text that needs events no voice here sends is said by none.
        for (const char* key : { "requiredEventTypes", "desiredEventTypes" }) {
            const json& types = member(options, key);
            if (types.is_null())
                continue;
            if (!types.is_array() || !std::all_of(types.begin(), types.end(), [](const json& type) { return type.is_string(); }))
                return reply(extensionCall::wrongType(api, key, "an array of strings"));
            if (std::string(key) != "requiredEventTypes")
                continue;
            for (const auto& type : types) {
                if (std::find(voiceEvents().begin(), voiceEvents().end(), type.get<std::string>()) == voiceEvents().end())
                    return reply(failure("No voice sends the \"" + type.get<std::string>() + "\" events the utterance requires."));
            }
        }
        if (!enqueue->value_or(false))
            stopSpeech({});
        m_speechQueue.push_back(std::move(utterance));
        reply(json());
        speakNext();
        return;
    }
    if (api == "tts.stop") {
        stopSpeech({});
        return reply(json());
    }
    if (api == "tts.pause" || api == "tts.resume") {
        bool pausing = api == "tts.pause";
        if (pausing)
            SpeechSynthesizer::pause();
        else
            SpeechSynthesizer::resume();
        if (m_speaking)
            utteranceEvent(*m_speaking, pausing ? "pause" : "resume");
        return reply(json());
    }
    if (api == "tts.isSpeaking")
        return reply(json(m_speaking != nullptr || !m_speechQueue.empty()));
    if (api == "tts.getVoices") {
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        SpeechSynthesizer::voices([alive, reply](std::vector<SpeechSynthesizer::Voice> voices) {
            if (!alive.lock())
                return;
            guarded("the voices", [&] {
                json list = json::array();
                for (const auto& voice : voices) {
                    list.push_back({ { "voiceName", voice.name }, { "lang", voice.language }, { "remote", false }, { "extensionId", "" },
                        { "eventTypes", voiceEvents() } });
                }
                reply(list);
            });
        });
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
