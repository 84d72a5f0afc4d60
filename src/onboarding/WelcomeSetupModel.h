// The welcome wizard's state and navigation, without any view: the current
// step, the direction of the last move, the typed name and the default-browser
// choice, the texts of each step, and what its two buttons do. Choices go
// straight into the settings store as they are made; the terms' acceptance
// is left to the `finish` action. Moves closer together than 0.45 s are
// dropped, so a double click or key repeat cannot skip a step. The views
// (WelcomeSetup and its steps) observe stepChanged() and nameFocusChanged().
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class SettingsStore;

class WelcomeSetupModel {
public:
    static constexpr int count = 9;
    // Moves no further apart than this (in microseconds) are dropped.
    static constexpr int64_t moveInterval = 450000;
    static constexpr size_t nameLength = 30;

    enum Step : int { stepName = 0, stepDefaultBrowser, stepSearchEngine, stepImport, stepLayout, stepGlass, stepAgents, stepTerms, stepFinale };

    // What the model asks of the world; each has a working default except
    // `finish` and `quit`, which do nothing when unset.
    struct Hooks {
        std::function<void()> finish;
        std::function<void()> quit;
        // A steady clock in microseconds.
        std::function<int64_t()> now;
        // The local hour of the day, 0 to 23.
        std::function<int()> hour;
        std::function<bool()> isDefaultBrowser;
        std::function<void()> makeDefaultBrowser;
    };

    WelcomeSetupModel(SettingsStore& settings, Hooks hooks);

    SettingsStore& settings() { return m_settings; }

    int step() const { return m_step; }
    bool forward() const { return m_forward; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    bool makeDefault() const { return m_makeDefault; }
    void setMakeDefault(bool makeDefault);
    bool nameFocus() const { return m_nameFocus; }
    void setNameFocus(bool focus);
    std::optional<int64_t> lastMove() const { return m_lastMove; }

    // The current step's texts ("" for an absent secondary button).
    std::string stepTitle() const;
    std::string stepSubtitle() const;
    std::string primaryLabel() const { return primaryLabel(m_step); }
    std::string secondaryLabel() const { return secondaryLabel(m_step); }
    // Bonjour or Bonsoir for this hour, with the typed name.
    std::string greeting() const;
    bool isDefaultBrowser() const;

    void primaryAction();
    void secondaryAction();
    // False when the move was dropped (too soon after the last one).
    bool move(int delta);
    // Stores the typed name, trimmed and cut to its first 30 characters.
    void commitName();

    // The texts, by step. The title of the last step names `userName`; the
    // layout step's subtitle names the shortcut label when there is one.
    static std::string title(int step, const std::string& userName);
    static std::string subtitle(int step, const std::optional<std::string>& layoutShortcut = {});
    static std::string primaryLabel(int step);
    static std::string secondaryLabel(int step);
    static std::string greeting(const std::string& name, int hour);
    // White space and line ends removed at both ends.
    static std::string trimmed(const std::string& text);
    // The first `count` user-perceived characters (grapheme clusters) of a
    // UTF-8 text; an invalid text gives its longest valid beginning.
    static std::string firstCharacters(const std::string& text, size_t count);

    // The step moved (its new value in step(), the direction in forward()).
    sigc::signal<void()>& stepChanged() { return m_stepChanged; }
    sigc::signal<void()>& nameFocusChanged() { return m_nameFocusChanged; }
    sigc::signal<void()>& makeDefaultChanged() { return m_makeDefaultChanged; }

private:
    SettingsStore& m_settings;
    Hooks m_hooks;
    int m_step { 0 };
    bool m_forward { true };
    std::string m_name;
    bool m_makeDefault { true };
    std::optional<int64_t> m_lastMove;
    bool m_nameFocus { false };
    sigc::signal<void()> m_stepChanged;
    sigc::signal<void()> m_nameFocusChanged;
    sigc::signal<void()> m_makeDefaultChanged;
};

}
