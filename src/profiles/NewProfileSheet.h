// The sheet that creates a profile or edits one: a live preview of the
// avatar, the name field, the eight colours and the eleven symbols, and the
// buttons. "Créer" stores the new profile at the end of the list, "Créer et
// ouvrir" also relaunches into it, "Enregistrer" stores the edited one. The
// name is taken as typed; no button is ever disabled.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Color.h"
#include "storage/ZelthProfile.h"

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Entry;
class Label;
}

namespace vantrel {

class ProfileAvatar;
class ProfileDirectory;

class NewProfileSheet : public Gtk::Box {
public:
    // `dismiss` closes the sheet.
    NewProfileSheet(ProfileDirectory& directory, std::optional<ZelthProfile> editing, std::function<void()> dismiss);
    ~NewProfileSheet() override;

    const std::string& color() const { return m_color; }
    const std::string& symbol() const { return m_symbol; }
    void chooseColor(const std::string& color);
    void chooseSymbol(const std::string& symbol);

    Gtk::Entry& nameField() { return *m_name; }
    Gtk::Label& titleLabel() { return *m_title; }
    ProfileAvatar& preview() { return *m_preview; }
    const std::vector<Gtk::Button*>& colorButtons() const { return m_colorButtons; }
    const std::vector<Gtk::Button*>& symbolButtons() const { return m_symbolButtons; }
    Gtk::Button& cancelButton() { return *m_cancel; }
    // "Créer" and "Créer et ouvrir" when creating; null when editing.
    Gtk::Button* createButton() { return m_create; }
    Gtk::Button* createAndOpenButton() { return m_createAndOpen; }
    // "Enregistrer" when editing; null when creating.
    Gtk::Button* saveButton() { return m_save; }

    // The colour's spring: response and damping fraction.
    static constexpr double colorResponse = 0.35;
    static constexpr double colorDamping = 0.7;

private:
    void buildColorRow(Gtk::Box& row);
    void buildSymbolRow(Gtk::Box& row);
    void updatePreview();
    void refreshSelection();
    void create(bool open);
    void save();

    ProfileDirectory& m_directory;
    std::optional<ZelthProfile> m_editing;
    std::function<void()> m_dismiss;
    std::string m_color;
    std::string m_symbol;
    // The preview's colour moves from one choice to the next.
    Color m_fromColor;
    Color m_toColor;
    AnimatedValue m_colorProgress;
    Uuid m_previewID;

    ProfileAvatar* m_preview { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Entry* m_name { nullptr };
    std::vector<Gtk::Button*> m_colorButtons;
    std::vector<Gtk::Button*> m_symbolButtons;
    Gtk::Button* m_cancel { nullptr };
    Gtk::Button* m_create { nullptr };
    Gtk::Button* m_createAndOpen { nullptr };
    Gtk::Button* m_save { nullptr };
};

}
