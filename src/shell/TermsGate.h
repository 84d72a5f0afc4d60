// The screen before anything else while the terms are not accepted: the
// legal text to read, "J'accepte" and "Refuser et quitter", drawn dark over a
// deep gradient. It keeps no state; the root view replaces it as soon as
// SettingsStore::termsAccepted is true.
#pragma once

#include <gtkmm/overlay.h>

#include <functional>

namespace vantrel {

class FluidGradient;
class QuilmLogoMark;
class SettingsStore;
class TermsActions;
class TermsReader;

class TermsGate : public Gtk::Overlay {
public:
    static constexpr int readerWidth = 620;
    static constexpr int readerHeight = 330;

    // `quit` ends the program when the terms are refused; `accept`, when
    // given, replaces the gate's own recording of the acceptance.
    TermsGate(SettingsStore& settings, std::function<void()> quit, std::function<void()> accept = {});

    TermsReader& reader() { return *m_reader; }
    TermsActions& actions() { return *m_actions; }
    QuilmLogoMark& logo() { return *m_logo; }
    FluidGradient& gradient() { return *m_gradient; }

private:
    FluidGradient* m_gradient { nullptr };
    QuilmLogoMark* m_logo { nullptr };
    TermsReader* m_reader { nullptr };
    TermsActions* m_actions { nullptr };
};

}
