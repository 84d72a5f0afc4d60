/*
 * Fills the shared TV hooks with calls to the speech input and a managed microphone button, so the
 * TV code can reach dictation without including either.
 */
#include "tv/TVSpeechInstallation.h"

#include "design/MicButton.h"
#include "platform/SpeechInput.h"
#include "tv/TVSpeechHooks.h"

#include <gtkmm/widget.h>

namespace vantrel {

void installTVSpeech()
{
    auto& hooks = TVSpeechHooks::shared();
    hooks.makeMicButton = [](double size, TVSpeechHooks::FinalText onText) -> Gtk::Widget* {
        return Gtk::make_managed<MicButton>(size, std::move(onText));
    };
    // The speech input is looked up when a hook is called, not while the hooks are being
    // installed.
    hooks.recognizerAvailable = [] { return SpeechInput::shared().recognizerAvailable(); };
    hooks.startListening = [](TVSpeechHooks::FinalText onText) { SpeechInput::shared().start(std::move(onText)); };
    hooks.stopListening = [](bool deliver) { SpeechInput::shared().stop(deliver); };
    hooks.isListening = [] { return SpeechInput::shared().isListening.get(); };
    hooks.watchTranscript = [](std::function<void(const std::string&)> changed) {
        // One signal for both the text and the listening state, so that the
        // dock drops a single connection.
        static auto* relay = [] {
            // Created at the first watch and never deleted, since the two handlers below hold its
            // raw pointer for the rest of the run.
            auto* signal = new sigc::signal<void()>;
            auto& input = SpeechInput::shared();
            input.transcript.changed().connect([signal] { signal->emit(); });
            input.isListening.changed().connect([signal] { signal->emit(); });
            return signal;
        }();
        // The text is read at the moment of the signal, so a change of listening state alone also
        // calls back, with the current transcript.
        return relay->connect([changed = std::move(changed)] { changed(SpeechInput::shared().transcript.get()); });
    };
}

}
