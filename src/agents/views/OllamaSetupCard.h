// The local engine's setup card and its hardware warning. The card shows
// what the local engine lacks, the progress of the install or of the model
// download, and the buttons that move it on ("Installer Ollama + …",
// "Télécharger … (…)", "Réessayer"); the warning sits on top of it until
// the engine is ready. Both read the shared OllamaInstaller and redraw when
// its phase changes; while a card is on screen, the server is followed
// both ways: one that comes up or stops is noticed without a click. The
// on-device model never exists here, so its button never shows.
#pragma once

#include "ai/OllamaInstaller.h"
#include "ai/OllamaRecommendation.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class SettingsStore;

class OllamaWarning : public Gtk::Box {
public:
    OllamaWarning();

    // The memory in whole GiB, halves upwards.
    static int64_t memoryGB(uint64_t physicalBytes);
    static int64_t memoryGB();
    // The texts, top to bottom; the last only with 15 GiB or less.
    static std::vector<std::string> texts(uint64_t physicalBytes);
};

class OllamaSetupCard : public Gtk::Box {
public:
    // Where the hardware warning goes: on top of the card, or left to the
    // view around it (the settings pane shows its own above the card).
    enum class Warning { inside, outside };

    OllamaSetupCard(OllamaInstaller& installer, SettingsStore& settings, Warning warning = Warning::inside);
    ~OllamaSetupCard() override;

    static std::string title(const OllamaPhase& phase);
    static std::string subtitle(const OllamaPhase& phase, const OllamaRecommended& recommended);
    // The text of a progress row ("Téléchargement d'Ollama… 42 %"); none
    // for phases without one.
    static std::optional<std::string> progressText(const OllamaPhase& phase);
    // The buttons offered, prominent first.
    static std::vector<std::string> buttonTitles(const OllamaPhase& phase, const OllamaRecommended& recommended);

    // Pulls the recommended model.
    void pullRecommended();

    // For tests: what is on screen.
    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& subtitleLabel() { return *m_subtitle; }
    const std::vector<Gtk::Button*>& buttons() const { return m_buttons; }
    // Null when the warning is outside.
    Gtk::Widget* warning() const { return m_warning; }
    std::string statusText() const;

private:
    void update();

    OllamaInstaller& m_installer;
    SettingsStore& m_settings;
    OllamaWarning* m_warning { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_subtitle { nullptr };
    Gtk::Box* m_actions { nullptr };
    Gtk::Label* m_status { nullptr };
    Gtk::ProgressBar* m_bar { nullptr };
    std::optional<OllamaPhase::Kind> m_shownKind;
    std::vector<Gtk::Button*> m_buttons;
    // Held while the card is on screen.
    std::shared_ptr<void> m_serverWatch;
    Connections m_connections;
};

}
