// The pairing code of a phone being paired, shown as a pill at the top of
// the TV window over everything else. It learns codes only from the
// notifications' pairCode signal: a code shows it (the latest one wins), the
// end of any pending code hides it. It never takes the pointer: clicks reach
// the screens under it.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <optional>
#include <string>

namespace vantrel {

class TVNotifications;
struct RemotePairCode;

class RemotePairBanner : public Gtk::Revealer {
public:
    static constexpr int topMargin = 40;
    static constexpr unsigned transitionMilliseconds = 500;

    explicit RemotePairBanner(TVNotifications& notifications);
    ~RemotePairBanner() override;

    // The code on show (none while hidden) and the phone it is for.
    const std::optional<std::string>& code() const { return m_code; }
    const std::string& device() const { return m_device; }

    // Takes a code to show, or none to hide the pill.
    void receivePairCode(const std::optional<RemotePairCode>& code);

    // The texts as shown, for tests.
    std::string deviceText() const { return m_deviceLabel.get_text(); }
    std::string codeText() const { return m_codeLabel.get_text(); }

private:
    std::optional<std::string> m_code;
    std::string m_device;
    Gtk::Box m_pill;
    Gtk::Box m_texts;
    Gtk::Label m_titleLabel;
    Gtk::Label m_deviceLabel;
    Gtk::Label m_codeLabel;
    Connections m_connections;
};

}
