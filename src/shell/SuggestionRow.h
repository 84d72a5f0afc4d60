// One row of the command bar's list: the site's icon or the suggestion's
// symbol, the title over its subtitle, and the badge at the end, on a
// rounded accent fill while the row is selected.
#pragma once

#include "design/AnimatedValue.h"
#include "design/DecoratedBin.h"
#include "shell/CommandBarSuggestions.h"

namespace vantrel {

class SuggestionRow : public DecoratedBin {
public:
    static constexpr double height = 44;
    static constexpr double cornerRadius = 10;

    SuggestionRow(const Suggestion& suggestion, bool selected);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    void presentSelection();

    bool m_selected;
    AnimatedValue m_selection;
};

}
