// A chip that opens one section of the library panel: its illustration,
// title and a count badge, drawn selected while the panel shows it.
#pragma once

#include "browser/LibrarySection.h"

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class ChromeSurface;
class Illustration;

class LibraryChip : public Gtk::Button {
public:
    LibraryChip(LibrarySection section, int64_t count, bool active, std::function<void()> action);

    static std::string title(LibrarySection section);
    static std::string illustration(LibrarySection section);
    // "99+" from 100 on; none below 1.
    static std::optional<std::string> badgeText(int64_t count);

    void update(int64_t count, bool active);
    std::optional<std::string> shownBadge() const;
    bool active() const { return m_active; }

private:
    void setHover(bool hover);
    void updateLevel();

    LibrarySection m_section;
    bool m_active { false };
    bool m_hover { false };
    ChromeSurface* m_surface { nullptr };
    Illustration* m_illustration { nullptr };
    Gtk::Label* m_badge { nullptr };
};

}
