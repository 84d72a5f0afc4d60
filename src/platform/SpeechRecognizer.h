// Speech recognition from the microphone through GStreamer: the loudness of
// what the microphone hears and the text recognised so far. English (US)
// uses pocketsphinx's GStreamer element with its US English model; no other
// language has a recogniser on this system (Debian ships none for French).
// Created, driven and reporting on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class SpeechRecognizer {
public:
    // A recogniser for the language ("en-US", "fr-FR"); none when this
    // system has none for it.
    static std::unique_ptr<SpeechRecognizer> make(const std::string& language);
    static bool supports(const std::string& language);

    ~SpeechRecognizer();

    struct Callbacks {
        // The loudness, 0 … 1, for each piece of sound.
        std::function<void(float level)> level;
        // The text recognised so far; `final` when the recogniser is done
        // with the utterance.
        std::function<void(const std::string& text, bool final)> result;
        // Recognition broke off (the sound ended or the recogniser failed).
        std::function<void()> error;
        // The sound source failed after starting (no microphone after all).
        std::function<void()> sourceFailed;
    };

    // Starts listening; false when the sound source cannot start.
    bool start(Callbacks callbacks);
    // Stops listening at once; nothing is reported afterwards.
    void stop();
    bool isRunning() const;

    // The loudness of a piece of 32-bit float sound: the mean magnitude of
    // every eighth sample, times 12, capped at 1.
    static float loudness(const float* samples, size_t count);

    // Tests listen to a sound file instead of the microphone.
    static inline std::optional<std::string> soundFileForTesting;

private:
    SpeechRecognizer() = default;
    struct Pipeline;
    std::unique_ptr<Pipeline> m_pipeline;
};

}
