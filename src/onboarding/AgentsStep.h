// The welcome wizard's agents step: two backend cards (the on-device model,
// a local Ollama server) and "Plus tard". A tap writes "aiEnabled" and
// "aiBackendV2" at once; the step keeps no copy and follows the settings,
// so a backend chosen elsewhere shows here as it is.
#pragma once

#include "onboarding/AgentsStepRules.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class ChoiceRow;
class SettingsStore;
class SymbolImage;

// A selectable backend: a symbol on a small tile, a title and a subtitle,
// and a rose check when chosen, on a plate that brightens and takes a rose
// border.
class BackendCard : public Gtk::Button {
public:
    static constexpr int minimumHeight = 62;

    BackendCard(const std::string& symbol, const std::string& title, const std::string& subtitle, std::function<void()> action);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& subtitleLabel() { return *m_subtitle; }
    SymbolImage& check() { return *m_check; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void applySelection();

    bool m_selected { false };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_subtitle { nullptr };
    SymbolImage* m_check { nullptr };
};

class AgentsStep : public Gtk::Box {
public:
    explicit AgentsStep(SettingsStore& settings);

    BackendCard& onDeviceCard() { return *m_onDevice; }
    BackendCard& ollamaCard() { return *m_ollama; }
    ChoiceRow& laterRow() { return *m_later; }
    Gtk::Label& ollamaNote() { return *m_note; }

private:
    void refresh();

    SettingsStore& m_settings;
    BackendCard* m_onDevice { nullptr };
    BackendCard* m_ollama { nullptr };
    ChoiceRow* m_later { nullptr };
    Gtk::Label* m_note { nullptr };
    Connections m_connections;
};

}
