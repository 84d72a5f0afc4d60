// chrome.tts: texts the extensions give said by the program's espeak-ng
// voices (platform/SpeechSynthesizer) or by an extension's own voice
// (chrome.ttsEngine, ExtensionRuntimeTtsEngine.cpp), one after the other in
// one queue for all of them, as in Chrome. What becomes of each text reaches
// the page that gave it as tts.onEvent, which the page's functions hand to
// the utterance's own onEvent.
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
    // Serves twice: getVoices lists these for each of the program's voices, and tts.speak refuses
    // a text that requires another type when no extension's voice was chosen.
    static const std::vector<std::string> events { "start", "end", "interrupted", "cancelled", "error", "pause", "resume" };
    return events;
}

// A number field within [low, high], or the default when absent.
Expected<double> rangeField(const json& options, const char* key, double low, double high, double fallback)
{
    const json& value = member(options, key);
    if (value.is_null())
        return fallback;
    // Both ends are allowed. For the rate, 10 passes and 10.5 fails with "a number from 0.1 to
    // 10". The type is tested first because reading a string as a double would throw.
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < low || value.get<double>() > high) {
        char range[64];
        std::snprintf(range, sizeof(range), "a number from %g to %g", low, high);
        return extensionCall::wrongType("tts.speak", key, range);
    }
    return value.get<double>();
}

// The length of a text as its page counts it (UTF-16 units), which is what
// an event's charIndex counts.
size_t pageLength(const std::string& text)
{
    size_t units = 0;
    for (unsigned char byte : text) {
        // Continuation bytes are skipped, so each character counts at its first byte. Characters
        // of four bytes start at 0xF0 or above and take two UTF-16 units: "aé😀" is 1 + 2 + 4 bytes
        // and counts 1 + 1 + 2 = 4.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}

// Sends nothing when the page did not ask for events or its extension is no longer loaded. The
// srcId is the id the page gave with the text, by which it finds the utterance again.
void ExtensionRuntime::utteranceEvent(const Utterance& utterance, const std::string& type, const std::string& error,
    std::optional<int64_t> charIndex, std::optional<int64_t> length)
{
    if (!utterance.wantsEvents)
        return;
    Loaded* loaded = findByHost(utterance.host);
    if (!loaded)
        return;
    json event = { { "type", type }, { "srcId", utterance.id } };
    // A position handed in wins. Otherwise "end", "interrupted" and "cancelled" carry the text's
    // whole length and "start" carries 0, while "error", "pause" and "resume" go without one.
    if (charIndex)
        event["charIndex"] = *charIndex;
    else if (type == "end" || type == "interrupted" || type == "cancelled")
        event["charIndex"] = pageLength(utterance.speech.text);
    else if (type == "start")
        event["charIndex"] = 0;
    if (length)
        event["length"] = *length;
    if (!error.empty())
        event["errorMessage"] = error;
    dispatchToPages(*loaded, "tts.onEvent", json::array({ event }));
}

// Takes the next text from the queue if nothing is being said. A filled m_speaking means the voice
// is busy, so callers may call this at any time without cutting a text off.
void ExtensionRuntime::speakNext()
{
    if (m_speaking)
        return;
    while (!m_speechQueue.empty()) {
        m_speaking = std::make_unique<Utterance>(std::move(m_speechQueue.front()));
        m_speechQueue.pop_front();
        // Each text gets a new serial as it is taken, so a late report about an earlier one no
        // longer matches in speechProgress.
        m_speaking->serial = ++m_speechSerial;
        // A text without an engine leaves the loop with m_speaking filled and goes to the
        // program's voices below.
        if (m_speaking->engineHost.empty())
            break;
        // The engine says it and tells how it goes by the serial, which
        // stands for the text's request id.
        Loaded* engine = findByHost(m_speaking->engineHost);
        if (!engine || !engine->grants->hasPermission("ttsEngine")) {
            // Moving the text out leaves m_speaking empty, so if this was the last in the queue
            // the test after the loop sees that there is nothing to say.
            auto lost = std::move(m_speaking);
            utteranceEvent(*lost, "error", "The speech engine is not available.");
            continue;
        }
        const auto& speech = m_speaking->speech;
        json options = { { "voiceName", speech.voice }, { "lang", speech.language }, { "rate", speech.rate }, { "pitch", speech.pitch },
            { "volume", speech.volume } };
        dispatchToPages(*engine, "ttsEngine.speak", json::array({ speech.text, options, m_speaking->serial }));
        // m_speaking stays filled while the engine talks, which holds back the rest of the queue.
        return;
    }
    if (!m_speaking)
        return;
    if (m_speaking->speech.output.empty())
        m_speaking->speech.output = m_dependencies.speechOutput;
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    // Copied because m_speaking may hold another text, or none, by the time the callback runs.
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
    // The start leaves the text in place; any other event that gets past this point finishes it.
    if (event == Event::started)
        return utteranceEvent(*m_speaking, "start");
    // Emptied before the event goes out and before speakNext, which would return at once if
    // m_speaking were still filled.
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

// An empty host stops everything, as tts.stop does. A host stops the texts that extension gave and
// those its voices say or would have said, and leaves the others in the queue.
void ExtensionRuntime::stopSpeech(const std::string& host)
{
    bool all = host.empty();
    // An extension that goes away stops its texts, and those its voices
    // say fail.
    auto engineGone = [&](const Utterance& utterance) { return !all && utterance.engineHost == host && utterance.host != host; };
    // The text being said hears first, then those that waited.
    if (m_speaking && (all || m_speaking->host == host || m_speaking->engineHost == host)) {
        // Taken out before the synthesizer is stopped, so a report of that stop finds no matching
        // text in speechProgress and the page is not told twice.
        auto stopped = std::move(m_speaking);
        if (stopped->engineHost.empty()) {
            SpeechSynthesizer::stopSpeaking();
        } else if (!engineGone(*stopped)) {
            // The engine hears of the stop, except when it is the one going away in the middle of
            // another extension's text.
            if (Loaded* engine = findByHost(stopped->engineHost))
                dispatchToPages(*engine, "ttsEngine.onStop", json::array());
        }
        // If B goes away while saying A's text, A gets an error; if B was saying its own text,
        // that text counts as interrupted.
        if (engineGone(*stopped))
            utteranceEvent(*stopped, "error", "The speech engine went away.");
        else
            utteranceEvent(*stopped, "interrupted");
    }
    // Texts of other extensions keep their order. A waiting text was never started, so it is
    // cancelled where the one being said is interrupted.
    for (auto item = m_speechQueue.begin(); item != m_speechQueue.end();) {
        if (!all && item->host != host && item->engineHost != host) {
            ++item;
            continue;
        }
        if (engineGone(*item))
            utteranceEvent(*item, "error", "The speech engine went away.");
        else
            utteranceEvent(*item, "cancelled");
        item = m_speechQueue.erase(item);
    }
    // After one extension's texts are gone, another's may be waiting. When everything was stopped
    // the queue is empty and this does nothing.
    speakNext();
}

// Answers the tts calls. For tts.speak, all the checks come before the queue or the current speech
// is touched, so a refused call leaves what is being said alone.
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
        // The limit counts UTF-8 bytes, not characters: 32767 bytes pass and 32768 are refused.
        if (text.get_ref<const std::string&>().size() >= maximumUtteranceBytes)
            return reply(failure("Utterance length must be < 32768."));
        if (!options.is_null() && !options.is_object())
            return reply(failure("Error in invocation of tts.speak: 'options' must be an object."));
        Utterance utterance;
        utterance.host = loaded.host;
        // A missing id, or one that is not a string, becomes empty and does not fail the call.
        utterance.id = id.is_string() ? id.get<std::string>() : std::string();
        utterance.speech.text = text.get<std::string>();
        utterance.speech.language = m_dependencies.uiLanguage;
        auto language = extensionCall::stringField(options, "lang", api);
        auto voiceName = extensionCall::stringField(options, "voiceName", api);
        auto extensionId = extensionCall::stringField(options, "extensionId", api);
        // Each result is either an error or an optional string. The errors have to be dealt with
        // here, before the values are read below.
        for (const auto* value : { &language, &voiceName, &extensionId }) {
            if (!*value)
                return reply(value->error());
        }
        // Remembers whether the page chose the language itself, since the field already holds the
        // program's own language as a default.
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
        auto enqueue = extensionCall::booleanField(options, "enqueue", api);
        if (!enqueue)
            return reply(enqueue.error());
        auto wantsEvents = extensionCall::booleanField(options, "wantsEvents", api);
        if (!wantsEvents)
            return reply(wantsEvents.error());
        utterance.wantsEvents = wantsEvents->value_or(false);
        std::vector<std::string> requiredEvents;
        // Both lists must be arrays of strings, but only the required one influences the choice of
        // voice.
        for (const char* key : { "requiredEventTypes", "desiredEventTypes" }) {
            const json& types = member(options, key);
            if (types.is_null())
                continue;
            if (!types.is_array() || !std::all_of(types.begin(), types.end(), [](const json& type) { return type.is_string(); }))
                return reply(extensionCall::wrongType(api, key, "an array of strings"));
            if (std::string(key) == "requiredEventTypes")
                requiredEvents = types.get<std::vector<std::string>>();
        }
        // An extension's voice chosen by name, by its extension or by
        // language says the text; else the program's voices do.
        auto [engine, voice] = engineVoiceFor(*voiceName, *extensionId, *language, requiredEvents);
        if (engine) {
            utterance.engineHost = engine->host;
            // The engine's own voice name replaces whatever was asked for. Its language is taken
            // only if the page gave none: a voice with "lang" set to "fr" replaces the default
            // language, but not a "de" from the page.
            utterance.speech.voice = voice->value("voiceName", "");
            if (!utterance.languageGiven && voice->contains("lang"))
                utterance.speech.language = voice->value("lang", "");
        }
        // A text that needs events no voice here sends is said by none.
        for (const auto& type : engine ? std::vector<std::string>() : requiredEvents) {
            // A required "word" event, for example, is not in the list, so the call fails here
            // unless an extension's voice was chosen.
            if (std::find(voiceEvents().begin(), voiceEvents().end(), type) == voiceEvents().end())
                return reply(failure("No voice sends the \"" + type + "\" events the utterance requires."));
        }
        // Without enqueue, everything said or waiting is stopped, whichever extension gave it.
        // This has to come before the push, or the new text would be cancelled with the rest.
        if (!enqueue->value_or(false))
            stopSpeech({});
        m_speechQueue.push_back(std::move(utterance));
        // The answer is given before speakNext, which may at once send an error event if the
        // chosen engine is no longer there.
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
        // An engine pauses its own voice and tells of it itself.
        if (m_speaking && !m_speaking->engineHost.empty()) {
            if (Loaded* engine = findByHost(m_speaking->engineHost))
                dispatchToPages(*engine, pausing ? "ttsEngine.onPause" : "ttsEngine.onResume", json::array());
            // The answer means only that the engine was asked; no pause or resume event is sent
            // from here for its texts.
            return reply(json());
        }
        if (pausing)
            SpeechSynthesizer::pause();
        else
            SpeechSynthesizer::resume();
        // For the program's voices the event is sent from here. With nothing being said, the
        // synthesizer is still paused or resumed, but no page is told.
        if (m_speaking)
            utteranceEvent(*m_speaking, pausing ? "pause" : "resume");
        return reply(json());
    }
    // Counts waiting texts too, not just the one being said.
    if (api == "tts.isSpeaking")
        return reply(json(m_speaking != nullptr || !m_speechQueue.empty()));
    if (api == "tts.getVoices") {
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        SpeechSynthesizer::voices([alive, reply](std::vector<SpeechSynthesizer::Voice> voices) {
            auto runtime = alive.lock();
            if (!runtime)
                return;
            guarded("the voices", [&] {
                json list = json::array();
                for (const auto& voice : voices) {
                    list.push_back({ { "voiceName", voice.name }, { "lang", voice.language }, { "remote", false }, { "extensionId", "" },
                        { "eventTypes", voiceEvents() } });
                }
                // Then the extensions' voices, as in Chrome.
                for (const auto& [id, loaded] : (*runtime)->m_loaded) {
                    if (!loaded->grants->hasPermission("ttsEngine"))
                        continue;
                    // The loop variable is a copy on purpose: the two fields added for the answer
                    // must not end up in the engine's stored voices.
                    for (json voice : loaded->engineVoices) {
                        voice["extensionId"] = loaded->host;
                        voice["remote"] = false;
                        list.push_back(std::move(voice));
                    }
                }
                reply(list);
            });
        });
        return;
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
