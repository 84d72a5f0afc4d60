// The one queue of texts chrome.tts says for every extension, as in Chrome:
// said by the program's espeak-ng voices (platform/SpeechSynthesizer) or by
// an extension's own voice (chrome.ttsEngine), one after the other. What
// becomes of each text reaches the page that gave it as tts.onEvent, which
// the page's functions hand to the utterance's own onEvent. Shared by the
// tts and ttsEngine handlers; main thread only.
#pragma once

#include "extensions/runtime/ExtensionCore.h"
#include "platform/SpeechSynthesizer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

class SpeechQueue {
public:
    using Loaded = ExtensionCore::Loaded;

    // A text an extension gave chrome.tts.
    struct Utterance {
        std::string host;
        // The page's name of the utterance.
        std::string id;
        SpeechSynthesizer::Speech speech;
        // Whether the page chose the language (else the program's).
        bool languageGiven { false };
        // The extension whose voice says it (empty: the program's voices).
        std::string engineHost;
        bool wantsEvents { false };
        // Numbers the saying, so a late word of an earlier one is not taken
        // for this one's.
        uint64_t serial { 0 };
    };

    explicit SpeechQueue(ExtensionCore& core);
    ~SpeechQueue();
    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;

    // Puts a text at the end of the queue; `speakNext` starts it when
    // nothing is said.
    void add(Utterance utterance);
    void speakNext();
    // The text being said, if any, and the same taken out as it ends.
    const Utterance* speaking() const { return m_speaking.get(); }
    std::unique_ptr<Utterance> takeSpeaking() { return std::move(m_speaking); }
    bool isSpeaking() const { return m_speaking != nullptr || !m_queue.empty(); }
    // Stops the texts of the extension of `host`, or all with none.
    void stop(const std::string& host);
    void utteranceEvent(const Utterance& utterance, const std::string& type, const std::string& error = {},
        std::optional<int64_t> charIndex = {}, std::optional<int64_t> length = {});

    // The voices the extensions offer changed: the pages of those with
    // "tts" hear it (but `leaving`, which is being unloaded).
    void voicesChanged(const Loaded* leaving = nullptr);
    // The loaded extension whose voice the options of a text choose, and
    // that voice; none for the program's own voices.
    std::pair<Loaded*, const nlohmann::json*> engineVoiceFor(const std::optional<std::string>& voiceName,
        const std::optional<std::string>& extensionId, const std::optional<std::string>& language,
        const std::vector<std::string>& requiredEvents);

private:
    void speechProgress(uint64_t serial, SpeechSynthesizer::SpeechEvent event);

    ExtensionCore& m_core;
    // The text being said and those waiting.
    std::unique_ptr<Utterance> m_speaking;
    std::list<Utterance> m_queue;
    uint64_t m_serial { 0 };
    std::shared_ptr<char> m_alive;
};

}
