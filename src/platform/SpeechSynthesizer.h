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

// Stops any speech at once.
void stopSpeaking();

// Tests take the synthesised sound (16-bit mono samples and their rate)
// instead of the loudspeaker; called on the worker thread, once per text
// that was not interrupted.
inline std::function<void(const std::vector<int16_t>& samples, int sampleRate)> outputForTesting;

// Writes 16-bit mono samples as a WAV file.
bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate);

}
