// The round mark at the start of the updates pane's status line: the state's
// symbol over a soft disc of the state's colour that keeps breathing (between
// 90 % and 115 % of its size, 1.2 s each way) from the moment it is first
// shown, whatever the state becomes.
#pragma once

#include "design/AnimatedValue.h"
#include "design/DecoratedBin.h"
#include "updates/UpdateState.h"

namespace vantrel {

class SymbolImage;

class UpdateStatusDot : public DecoratedBin {
public:
    static constexpr double diameter = 34;
    static constexpr double discOpacity = 0.18;
    static constexpr double breathDuration = 1.2;

    explicit UpdateStatusDot(UpdateState state);
    ~UpdateStatusDot() override;

    const UpdateState& state() const { return m_state; }
    // Whether the breathing has started (it starts when first shown).
    bool pulse() const { return m_pulse; }
    // The disc's current scale, 0.9 to 1.15.
    double discScale() const;
    SymbolImage& symbol() const { return *m_symbol; }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    void breathe();

    UpdateState m_state;
    SymbolImage* m_symbol { nullptr };
    bool m_pulse { false };
    AnimatedValue m_breath { *this, 0 };
};

}
