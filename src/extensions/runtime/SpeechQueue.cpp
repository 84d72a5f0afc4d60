/*
 * Plays texts one at a time: add puts them in m_queue, and speakNext moves the first into
 * m_speaking, numbers it and gives it either to the program's synthesizer or to an extension's
 * speech engine. The synthesizer's word comes back through speechProgress, which reports it and
 * starts the next text, while an engine's text stays until it is taken out by takeSpeaking or
 * stop. Whoever empties m_speaking must call speakNext afterwards, or the queue stands still. A
 * text is moved out of m_speaking before its last event is sent, so a late callback finds nothing
 * to report twice.
 */
#include "extensions/runtime/SpeechQueue.h"

#include "extensions/runtime/HandlerTerms.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

namespace {

using namespace handlerTerms;

// The length of a text as its page counts it (UTF-16 units), which is what
// an event's charIndex counts.
size_t pageLength(const std::string& text)
{
    // Continuation bytes (10xxxxxx) add nothing, so each character counts once, at its lead byte.
    // A lead byte from 0xF0 starts a four-byte character, which UTF-16 writes as a surrogate pair.
    // "aé😀" is 1 + 2 + 4 = 7 bytes here and 1 + 1 + 2 = 4 units for the page.
    size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Case-blind equality of language tags, and of their first subtag.
std::string lowered(std::string text)
{
    // The ASCII version ignores the locale, so "I" becomes "i" under a Turkish one too.
    for (auto& character : text)
        character = static_cast<char>(g_ascii_tolower(character));
    return text;
}

// "en-US" and "en_GB" both give "en"; a tag without a separator is kept whole, since substr takes
// npos as the rest of the text.
std::string primaryLanguage(const std::string& tag)
{
    return lowered(tag.substr(0, tag.find_first_of("-_")));
}

}

SpeechQueue::SpeechQueue(ExtensionCore& core)
    : m_core(core)
    , m_alive(std::make_shared<char>())
{
}

SpeechQueue::~SpeechQueue()
{
    // The token goes first, so a callback that comes during or after stopSpeaking finds it expired
    // and leaves the destroyed queue alone.
    m_alive.reset();
    if (m_speaking)
        SpeechSynthesizer::stopSpeaking();
}

void SpeechQueue::add(Utterance utterance)
{
    m_queue.push_back(std::move(utterance));
}

// Sends nothing when the page asked for no events or its extension is no longer loaded. Without a
// given charIndex, a text that is over counts as its whole length and a start as 0; other types,
// such as an error, then carry none.
void SpeechQueue::utteranceEvent(const Utterance& utterance, const std::string& type, const std::string& error,
    std::optional<int64_t> charIndex, std::optional<int64_t> length)
{
    if (!utterance.wantsEvents)
        return;
    Loaded* loaded = m_core.findByHost(utterance.host);
    if (!loaded)
        return;
    json event = { { "type", type }, { "srcId", utterance.id } };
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
    m_core.dispatchToPages(*loaded, "tts.onEvent", json::array({ event }));
}

void SpeechQueue::speakNext()
{
    // One text at a time: while one is being said this does nothing, so it may be called after
    // every add.
    if (m_speaking)
        return;
    while (!m_queue.empty()) {
        m_speaking = std::make_unique<Utterance>(std::move(m_queue.front()));
        m_queue.pop_front();
        // Serials start at 1, so the 0 of a waiting utterance matches no text being said.
        m_speaking->serial = ++m_serial;
        if (m_speaking->engineHost.empty())
            break;
        // The engine says it and tells how it goes by the serial, which
        // stands for the text's request id.
        Loaded* engine = m_core.findByHost(m_speaking->engineHost);
        // The engine is looked up now and not when the text was added, because it may have been
        // unloaded or lost its permission while the text waited.
        if (!engine || !engine->grants->hasPermission("ttsEngine")) {
            // Emptying m_speaking before the event lets the loop try the next text; if this was
            // the last one, the check after the loop returns.
            auto lost = std::move(m_speaking);
            utteranceEvent(*lost, "error", "The speech engine is not available.");
            continue;
        }
        const auto& speech = m_speaking->speech;
        json options = { { "voiceName", speech.voice }, { "lang", speech.language }, { "rate", speech.rate }, { "pitch", speech.pitch },
            { "volume", speech.volume } };
        m_core.dispatchToPages(*engine, "ttsEngine.speak", json::array({ speech.text, options, m_speaking->serial }));
        // No callback is registered for an engine. The text keeps its place in m_speaking, and the
        // queue waits until it is taken out.
        return;
    }
    if (!m_speaking)
        return;
    if (m_speaking->speech.output.empty())
        m_speaking->speech.output = m_core.dependencies().speechOutput;
    // The callback can outlive the queue, so it holds a weak token to test before it touches this,
    // and the serial by value to tell its own text from a later one.
    std::weak_ptr<char> alive = m_alive;
    uint64_t serial = m_speaking->serial;
    SpeechSynthesizer::speak(m_speaking->speech, [this, alive, serial](SpeechSynthesizer::SpeechEvent event) {
        if (alive.expired())
            return;
        guarded("a spoken text", [&] { speechProgress(serial, event); });
    });
}

// Handles what the synthesizer says of a text. A start leaves the text in place; every other event
// ends it and moves the queue on.
void SpeechQueue::speechProgress(uint64_t serial, SpeechSynthesizer::SpeechEvent event)
{
    // The queue tells itself of what it stopped.
    if (!m_speaking || m_speaking->serial != serial)
        return;
    using Event = SpeechSynthesizer::SpeechEvent;
    if (event == Event::started)
        return utteranceEvent(*m_speaking, "start");
    // Taken out first, so that speakNext below finds the place free.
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

// Three outcomes: a text being said is "interrupted", a waiting one is "cancelled", and one that
// another extension gave to a voice of this host gets an "error". An extension speaking with its
// own voice counts as the giver, so it hears one of the first two.
void SpeechQueue::stop(const std::string& host)
{
    bool all = host.empty();
    // An extension that goes away stops its texts, and those its voices
    // say fail.
    auto engineGone = [&](const Utterance& utterance) { return !all && utterance.engineHost == host && utterance.host != host; };
    // The text being said hears first, then those that waited.
    if (m_speaking && (all || m_speaking->host == host || m_speaking->engineHost == host)) {
        // With m_speaking already empty, an interrupted event that stopSpeaking causes is ignored
        // by speechProgress, and the page hears of it once.
        auto stopped = std::move(m_speaking);
        if (stopped->engineHost.empty()) {
            SpeechSynthesizer::stopSpeaking();
        } else if (!engineGone(*stopped)) {
            // Skipped when the engine itself is the one going away, since it has nothing left to
            // stop.
            if (Loaded* engine = m_core.findByHost(stopped->engineHost))
                m_core.dispatchToPages(*engine, "ttsEngine.onStop", json::array());
        }
        if (engineGone(*stopped))
            utteranceEvent(*stopped, "error", "The speech engine went away.");
        else
            utteranceEvent(*stopped, "interrupted");
    }
    for (auto item = m_queue.begin(); item != m_queue.end();) {
        if (!all && item->host != host && item->engineHost != host) {
            ++item;
            continue;
        }
        // The event reads the utterance, so it must be sent before the erase below frees it.
        if (engineGone(*item))
            utteranceEvent(*item, "error", "The speech engine went away.");
        else
            utteranceEvent(*item, "cancelled");
        item = m_queue.erase(item);
    }
    // Texts of other extensions may still wait. If another one's text is being said, this returns
    // at once.
    speakNext();
}

void SpeechQueue::voicesChanged(const Loaded* leaving)
{
    for (auto* loaded : m_core.holdersOf("tts")) {
        if (loaded != leaving)
            m_core.dispatchToPages(*loaded, "tts.onVoicesChanged", json::array());
    }
}

// The voice returned points into the engine's own engineVoices list, so it must not be kept past a
// change of that list or the unloading of the engine. Both pointers are null when no voice fits.
std::pair<SpeechQueue::Loaded*, const json*> SpeechQueue::engineVoiceFor(const std::optional<std::string>& voiceName,
    const std::optional<std::string>& extensionId, const std::optional<std::string>& language, const std::vector<std::string>& requiredEvents)
{
    // As Chrome chooses: the name and the extension must match when given,
    // then the language scores (the whole tag over its first subtag). With
    // neither name nor extension, only a voice of the language is chosen.
    std::pair<Loaded*, const json*> best { nullptr, nullptr };
    // Below the lowest score, so a voice chosen by name or extension wins even at 0, when its
    // language does not match.
    int bestScore = -1;
    for (auto* loaded : m_core.holdersOf("ttsEngine")) {
        if (extensionId && loaded->host != *extensionId)
            continue;
        for (const auto& voice : loaded->engineVoices) {
            if (voiceName && voice.value("voiceName", "") != *voiceName)
                continue;
            // Every kept voice must have "eventTypes": looking up a missing key in a const json
            // does not create it.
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
            // Strictly higher, so the first voice found wins a tie. For "en-GB", a voice of
            // "en-US" scores 1 and a later "en-GB" scores 2 and replaces it.
            if (score > bestScore) {
                bestScore = score;
                best = { loaded, &voice };
            }
        }
    }
    return best;
}

}
