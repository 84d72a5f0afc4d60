// The sheet that creates a space or edits one: its name, its illustration
// and its glass colour; an existing space can be deleted from it. It keeps
// its choices to itself until "Enregistrer" or Return, and writes nothing
// when cancelled.
#pragma once

#include "design/Color.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class DrawingArea;
class Entry;
}

namespace vantrel {

class BrowserStore;
class GlassSwatch;
class SpaceIcon;
class Workspace;

struct SpaceIllustration {
    const char* key;
    const char* label;
    std::string imageName() const { return std::string("ill-") + key; }
};

class SpaceEditor : public Gtk::Box {
public:
    static constexpr int width = 540;
    // The coral of the chosen illustration, the save button and the tile of
    // a space without a known tint.
    static constexpr const char* coral = "#EB6371";

    // `editing` none makes a new space.
    SpaceEditor(BrowserStore& store, std::shared_ptr<Workspace> editing);

    // The thirty illustrations offered, in grid order.
    static const std::vector<SpaceIllustration>& illustrations();
    // The first illustration no space stores as its icon (exact text), or
    // "ill-etoile" when all are in use.
    static std::string firstUnusedIllustration(const std::vector<std::shared_ptr<Workspace>>& spaces);
    // The colour of the tile: the tint's preset start colour, else coral.
    static Color tintColor(const std::optional<std::string>& tint);

    // Fills the sheet from the space, or picks a first illustration.
    void prepare();
    // Writes the sheet's choices and closes it; only the first call acts.
    void save();
    void deleteSpace();
    void cancel();

    const std::string& name() const { return m_name; }
    void setName(const std::string& name);
    const std::string& emoji() const { return m_emoji; }
    void setEmoji(const std::string& emoji);
    const std::optional<std::string>& tint() const { return m_tint; }
    void setTint(std::optional<std::string> tint);

    Gtk::Entry& nameEntry() { return *m_entry; }
    Gtk::Button& saveButton() { return *m_save; }
    Gtk::Button& cancelButton() { return *m_cancel; }
    // Null when the space cannot be deleted here.
    Gtk::Button* deleteButton() const { return m_delete; }
    const std::vector<Gtk::Button*>& illustrationButtons() const { return m_illustrationButtons; }
    // The tint swatches: "Teinte générale" first, then the presets.
    const std::vector<Gtk::Button*>& tintButtons() const { return m_tintButtons; }
    bool tintMarked(size_t index) const;
    bool finished() const { return m_finished; }

private:
    void update();
    void dismiss();
    bool focusName();

    BrowserStore& m_store;
    std::shared_ptr<Workspace> m_editing;
    std::string m_name;
    std::string m_emoji { "ill-travail" };
    std::optional<std::string> m_tint;
    bool m_finished { false };
    bool m_updating { false };
    Gtk::DrawingArea* m_tile { nullptr };
    SpaceIcon* m_tileIcon { nullptr };
    Gtk::Entry* m_entry { nullptr };
    Gtk::Button* m_save { nullptr };
    Gtk::Button* m_cancel { nullptr };
    Gtk::Button* m_delete { nullptr };
    std::vector<Gtk::Button*> m_illustrationButtons;
    std::vector<Gtk::Button*> m_tintButtons;
    std::vector<GlassSwatch*> m_tintSwatches;
};

}
