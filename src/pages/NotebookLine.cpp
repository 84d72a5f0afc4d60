/*
 * Makes a list line and fills its three fields; a line without a keep carries none.
 */
#include "pages/NotebookLine.h"

namespace vantrel {

Glib::RefPtr<NotebookLine> NotebookLine::create(Kind kind, std::string group, std::optional<Uuid> keep)
{
    auto line = Glib::make_refptr_for_instance<NotebookLine>(new NotebookLine());
    line->kind = kind;
    line->group = std::move(group);
    line->keep = keep;
    return line;
}

}
