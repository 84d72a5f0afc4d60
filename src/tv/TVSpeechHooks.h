// What the TV mode needs of speech input, reached through hooks the speech
// layer installs at start: the microphone button for the assistant dock,
// whether a recogniser is there, and starting or stopping dictation. While
// they are unset the dock shows no microphone and never listens.
#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace vantrel {

struct TVSpeechHooks {
    using FinalText = std::function<void(const std::string& text)>;

    // A managed microphone button of `size` points; `onText` gets the final
    // text of a dictation.
    std::function<Gtk::Widget*(double size, FinalText onText)> makeMicButton;
    std::function<bool()> recognizerAvailable;
    // Starts French dictation; `onText` gets the final text.
    std::function<void(FinalText onText)> startListening;
    // Stops dictation; `deliver` false drops the text heard so far.
    std::function<void(bool deliver)> stopListening;
    // Whether dictation is under way.
    std::function<bool()> isListening;
    // Calls `changed` with each new partial text (and listening state)
    // until the returned connection is dropped.
    std::function<sigc::connection(std::function<void(const std::string& transcript)> changed)> watchTranscript;

    static TVSpeechHooks& shared()
    {
        static TVSpeechHooks hooks;
        return hooks;
    }
};

}
