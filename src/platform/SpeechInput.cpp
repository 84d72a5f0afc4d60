/*
 * Runs one dictation at a time and prepares answers for the voice. Start makes the recognizer if
 * needed and gives it callbacks that update the observable level, transcript and error; a final
 * result, a silence after some text, or a failure leads to stop, which hands over the trimmed text
 * when asked to. The callbacks act only while isListening is true and the object is alive. The
 * free functions at the end clean a text and choose the language it is read in.
 */
#include "platform/SpeechInput.h"

#include "platform/Localize.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynthesizer.h"
#include "platform/UserLanguages.h"

#include <glib.h>

namespace vantrel {

SpeechInput& SpeechInput::shared()
{
    static SpeechInput* instance = new SpeechInput();
    return *instance;
}

SpeechInput::SpeechInput() = default;

// The callbacks hold weak pointers to this flag, so one that comes after the object is gone finds
// it expired or false and touches no member.
SpeechInput::~SpeechInput()
{
    *m_alive = false;
    m_silence.cancel();
}

std::string SpeechInput::unavailableText()
{
    return "La reconnaissance vocale n'est pas disponible.";
}

std::string SpeechInput::preferredLanguage()
{
    if (languageForTesting)
        return *languageForTesting;
    // Each name is copied, as the loop edits it. The C and POSIX locales name no language and are
    // passed over; with nothing else listed, French is used.
    for (std::string language : userLanguageNames()) {
        if (language == "C" || language == "POSIX" || language.starts_with("C."))
            continue;
        // "en_US.UTF-8@euro" → "en-US"
        language = language.substr(0, language.find_first_of(".@"));
        for (char& character : language) {
            if (character == '_')
                character = '-';
        }
        return language;
    }
    return "fr-FR";
}

SpeechRecognizer* SpeechInput::recognizer()
{
    if (!m_recognizerMade) {
        // Set before the attempt, so a failure is remembered too: later calls return null without
        // trying again until forgetRecognizerForTesting clears it.
        m_recognizerMade = true;
        m_recognizer = SpeechRecognizer::make(preferredLanguage());
        if (!m_recognizer)
            m_recognizer = SpeechRecognizer::make("fr-FR");
    }
    return m_recognizer.get();
}

void SpeechInput::forgetRecognizerForTesting()
{
    stop(false);
    m_recognizer.reset();
    m_recognizerMade = false;
}

bool SpeechInput::recognizerAvailable()
{
    return recognizer() != nullptr;
}

void SpeechInput::start(std::function<void(const std::string& text)> onFinal)
{
    m_onFinal = std::move(onFinal);
    error.set(std::nullopt);
    // No permission to ask on this system: the microphone is reached
    // through the sound server, which decides who may record.
    begin();
}

void SpeechInput::begin()
{
    SpeechRecognizer* made = recognizer();
    if (!made) {
        error.set(unavailableText());
        return;
    }
    // Ends a session that may still be running before the transcript is emptied for the new one.
    made->stop();
    transcript.set("");
    std::weak_ptr<bool> alive = m_alive;
    SpeechRecognizer::Callbacks callbacks;
    callbacks.level = [this, alive](float value) {
        auto living = alive.lock();
        if (living && *living && isListening.get())
            level.set(value);
    };
    callbacks.result = [this, alive](const std::string& text, bool final) {
        auto living = alive.lock();
        // An empty hypothesis is no result: nothing was recognised yet.
        if (!living || !*living || !isListening.get() || text.empty())
            return;
        transcript.set(text);
        // Each new piece of text pushes the deadline back, so the silence is counted from the last
        // one.
        restartSilenceTimer();
        if (final)
            stop(true);
    };
    callbacks.error = [this, alive] {
        auto living = alive.lock();
        if (!living || !*living || !isListening.get())
            return;
        // Text already heard is delivered even though the recognizer failed; with none, the
        // dictation ends without a message.
        stop(!transcript.get().empty());
    };
    callbacks.sourceFailed = [this, alive] {
        auto living = alive.lock();
        if (!living || !*living || !isListening.get())
            return;
        // Read before stop, whose callback may start a new dictation and so empty the transcript.
        bool heard = !transcript.get().empty();
        stop(heard);
        if (!heard)
            error.set(std::string("Micro indisponible."));
    };
    if (!made->start(std::move(callbacks))) {
        error.set(std::string("Micro indisponible."));
        return;
    }
    isListening.set(true);
}

void SpeechInput::restartSilenceTimer()
{
    m_silence.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_silence = MainQueue::postAfter(silenceSeconds, [this, alive] {
        auto living = alive.lock();
        if (living && *living && isListening.get() && !transcript.get().empty())
            stop(true);
    });
}

void SpeechInput::stop(bool deliver)
{
    m_silence.cancel();
    // Makes a second stop harmless: the first one clears isListening before it delivers, so the
    // text is handed over at most once.
    if (!isListening.get())
        return;
    if (m_recognizer)
        m_recognizer->stop();
    isListening.set(false);
    level.set(0);
    const std::string& text = transcript.get();
    size_t first = text.find_first_not_of(" \t\r\n");
    if (!deliver || first == std::string::npos)
        return;
    size_t last = text.find_last_not_of(" \t\r\n");
    // For " oui " first is 1 and last is 3, so three characters are kept. The copy also stays
    // valid if the callback changes the transcript.
    std::string trimmed = text.substr(first, last - first + 1);
    if (m_onFinal) {
        // Copied because the callback may call start, which replaces m_onFinal while it is still
        // running.
        auto callback = m_onFinal;
        callback(trimmed);
    }
}

// Strips the marks a voice should not read: "## **Bonjour**" becomes " Bonjour", while a single
// "*" stays.
std::string spokenText(const std::string& text)
{
    std::string cleaned;
    cleaned.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index) {
        if (text.compare(index, 2, "**") == 0) {
            ++index;
            continue;
        }
        cleaned += text[index];
    }
    std::string withoutHashes;
    for (char character : cleaned) {
        if (character != '#')
            withoutHashes += character;
    }
    // The first 600 characters, never cutting one in two.
    size_t count = 0;
    size_t position = 0;
    while (position < withoutHashes.size() && count < 600) {
        unsigned char lead = static_cast<unsigned char>(withoutHashes[position]);
        // The first byte of a UTF-8 character tells its length: "é" starts with 0xC3 and takes 2
        // bytes, yet counts as one character.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        position += length;
        ++count;
    }
    // A text that ends in the middle of a character pushes position past the end, hence the
    // minimum.
    return withoutHashes.substr(0, std::min(position, withoutHashes.size()));
}

std::string voiceLanguage()
{
    // The answers are written in the interface's language: the voice reads
    // them in that language, whatever the dictation's.
    std::string language = interfaceLanguage ? interfaceLanguage() : "fr";
    // Any language other than English falls back to French.
    return language == "en" ? "en" : "fr";
}

void speak(const std::string& text)
{
    SpeechSynthesizer::say(spokenText(text), voiceLanguage(), 0.52 / 0.5);
}

}
