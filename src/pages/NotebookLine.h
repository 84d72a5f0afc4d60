// One line of a list of kept passages (the Notebook page's keeps column, the
// library panel's Notebook section): the list's top, a group's header, or a
// keep's card. A line stands for the same group or keep as long as it is
// there, so that the list keeps the row it made for it.
#pragma once

#include "platform/Uuid.h"

#include <glibmm/object.h>

#include <optional>
#include <string>

namespace vantrel {

class NotebookLine : public Glib::Object {
public:
    enum class Kind { top, groupHeader, card };
    static Glib::RefPtr<NotebookLine> create(Kind kind, std::string group = {}, std::optional<Uuid> keep = std::nullopt);

    Kind kind = Kind::top;
    std::string group;
    std::optional<Uuid> keep;

protected:
    NotebookLine() = default;
};

}
