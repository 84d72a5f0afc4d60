// Dictation: the microphone's sound turned into text in the user's
// language, published while it is recognised and handed to a callback when
// the user stops, when the recogniser declares the text final, or 1.4 s
// after its last result (never by silence before a first word). One shared
// instance, used by the agents' panel and the TV's assistant dock. Also
// `speak`, which reads an answer aloud. Main thread only.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class SpeechRecognizer;

class SpeechInput {
public:
    static SpeechInput& shared();
    SpeechInput();
    ~SpeechInput();

    Observable<bool> isListening { false };
    Observable<std::string> transcript;
    Observable<float> level { 0 };
    Observable<std::optional<std::string>> error;

    // Starts listening; the final text goes to `onFinal`. Returns at once.
    void start(std::function<void(const std::string& text)> onFinal);
    // Stops listening; with `deliver`, a transcript that is not blank after
    // trimming goes to the callback.
    void stop(bool deliver);

    // Whether a recogniser exists for the user's language (French when the
    // language has none); when not, `unavailableText()` says why.
    bool recognizerAvailable();
    static std::string unavailableText();

    // The language asked for: the first of the user's preferred languages
    // ("fr-FR" when there is none), as "xx-YY".
    static std::string preferredLanguage();
    // Tests choose the language.
    static inline std::optional<std::string> languageForTesting;
    // Makes the recogniser again on next use (after a test changed the
    // language).
    void forgetRecognizerForTesting();

    // The silence after the last result that ends listening.
    static constexpr double silenceSeconds = 1.4;

private:
    void begin();
    void restartSilenceTimer();
    SpeechRecognizer* recognizer();

    std::function<void(const std::string&)> m_onFinal;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    bool m_recognizerMade { false };
    MainQueueWork m_silence;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// Reads an answer aloud: "**" and "#" removed, its first 600 characters, in
// the voice of the interface's language, a little faster than the voice's
// default pace. A new call interrupts the previous one.
void speak(const std::string& text);

// The interface's language as the program runs it ("fr", "en"); the
// settings layer tells it at start. Unset, the interface is French.
inline std::function<std::string()> interfaceLanguage;
// The voice `speak` uses: the interface's language, French for any
// language the interface does not offer.
std::string voiceLanguage();
// The text `speak` says.
std::string spokenText(const std::string& text);

}
