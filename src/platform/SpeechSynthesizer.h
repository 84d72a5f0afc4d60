// Spoken answers through libespeak-ng: one synthesis worker thread, a new
// text interrupting the one being said, the sound played through GStreamer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::SpeechSynthesizer {

// Says the text in the voice of `language` ("fr"), at `rate` times the
// voice's default pace. Returns at once; any speech in progress stops.
void say(const std::string& text, const std::string& language, double rate);

// What becomes of a text being said.
enum class SpeechEvent { started, ended, interrupted, failed };

// A text with everything its saying may choose.
struct Speech {
    std::string text;
    // A language ("fr", "en-US") whose voice says it, unless `voice` names
    // one of voices().
    std::string language { "fr" };
    std::string voice;
    // Times the voice's default pace and pitch, share of its full volume.
    double rate { 1 };
    double pitch { 1 };
    double volume { 1 };
    // The GStreamer sink that plays it; empty gives the loudspeaker.
    std::string output;
};

// Says `speech` as say() does; `events` hears on the main loop when its sound
// starts and then once how it ends (said to its end, interrupted by another
// text or stopSpeaking(), or failed).
void speak(const Speech& speech, std::function<void(SpeechEvent)> events);

// Stops any speech at once.
void stopSpeaking();

// Holds the sound being played (and any that starts) where it is, and lets
// it go on.
void pause();
void resume();

struct Voice {
    std::string name;
    // As a language tag ("fr-FR"), or empty.
    std::string language;
};

// The synthesizer's voices, given on the main loop.
void voices(std::function<void(std::vector<Voice>)> done);

// Tests take the synthesised sound (16-bit mono samples and their rate)
// instead of the loudspeaker; called on the worker thread, once per text
// that was not interrupted.
inline std::function<void(const std::vector<int16_t>& samples, int sampleRate)> outputForTesting;

// Writes 16-bit mono samples as a WAV file.
bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate);

}
