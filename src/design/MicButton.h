// The round microphone button of dictation: a click starts listening with
// the shared SpeechInput, a second click stops it and delivers the text.
// While listening it is a red disc with a waveform and a ring that grows
// with the voice; where this system has no recogniser for the language it
// is greyed, its tooltip saying why.
//
//     auto* mic = Gtk::make_managed<MicButton>(30, [](const std::string& text) { … });
#pragma once

#include "platform/Connections.h"

#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <string>

namespace vantrel {

class AnimatedValue;
class SymbolImage;

class MicButton : public Gtk::Button {
public:
    MicButton(double size, std::function<void(const std::string& text)> onFinal);
    ~MicButton() override;

    // The help text shown now (also the accessible name).
    std::string helpText() const;
    // Whether the shared input is listening for this button.
    bool isDictating() const;

    // The ring's scale about its centre (1 + 0.9 × level).
    double ringScale() const;

private:
    void update();
    void clicked();

    double m_size;
    std::function<void(const std::string&)> m_onFinal;
    Gtk::Widget* m_face { nullptr };
    SymbolImage* m_symbol { nullptr };
    // The loudness the ring shows, eased over 0.12 s.
    std::unique_ptr<AnimatedValue> m_shownLevel;
    // The waveform's pulse while listening.
    std::unique_ptr<AnimatedValue> m_pulse;
    bool m_started { false };
    Connections m_connections;
};

}
