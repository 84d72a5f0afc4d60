// A pane's badge: its symbol in white on a rounded square filled with the
// pane's two colours, top to bottom, casting a soft shadow of the darker
// colour. 22 points in the pane list, 54 in the pane header.
#pragma once

#include "design/DecoratedBin.h"
#include "settings/SettingsPane.h"

namespace vantrel {

class SymbolImage;

class PaneIcon : public DecoratedBin {
public:
    PaneIcon(SettingsPane pane, double size);

    SettingsPane pane() const { return m_pane; }
    double size() const { return m_size; }
    // The corner radius of the square and the point size of the symbol.
    static double cornerRadius(double size) { return size * 0.26; }
    static double symbolSize(double size) { return size * 0.5; }

    SymbolImage& symbol() { return *m_symbol; }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    SettingsPane m_pane;
    double m_size;
    SymbolImage* m_symbol { nullptr };
};

}
