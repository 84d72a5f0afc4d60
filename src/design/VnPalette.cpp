/*
 * Supplies the colours and gradients, parsed from hex text. The VnPalette getters return
 * references to function-local statics, which C++ initialises once even when threads race, while
 * the gradient functions build a new value on each call.
 */
#include "design/VnPalette.h"

#include "storage/SettingsStore.h"

namespace vantrel {

const Color& VnPalette::coral()
{
    static const Color color = Color::fromHex("#EB6371");
    return color;
}

const Color& VnPalette::rose()
{
    static const Color color = Color::fromHex("#E05A80");
    return color;
}

const Color& VnPalette::indigo()
{
    static const Color color = Color::fromHex("#4060CD");
    return color;
}

const std::vector<GradientStop>& VnPalette::coolRamp()
{
    // Positions rise from 0 to 1. The last three stops crowd between 0.83 and 1, so the blue turns
    // to sand in a short stretch at the end.
    static const std::vector<GradientStop> stops {
        { Color::fromHex("#4060CD"), 0 },
        { Color::fromHex("#5C7AD4"), 0.3 },
        { Color::fromHex("#9AB1E5"), 0.69 },
        { Color::fromHex("#B8BFC9"), 0.83 },
        { Color::fromHex("#DDD7C8"), 0.9 },
        { Color::fromHex("#F1DEB8"), 1 },
    };
    return stops;
}

const std::vector<GradientStop>& VnPalette::warmRamp()
{
    static const std::vector<GradientStop> stops {
        { Color::fromHex("#F8CB72"), 0 },
        { Color::fromHex("#F19E4E"), 0.44 },
        { Color::fromHex("#EB855F"), 0.64 },
        { Color::fromHex("#E46B70"), 0.83 },
        { Color::fromHex("#E05A80"), 1 },
    };
    return stops;
}

LinearGradient accentGradient(const std::string& accent)
{
    // An accent of "#4060CD" takes this branch and gives two stops of that one colour, at 0.78
    // opacity and in full.
    if (accent != "system" && accent.starts_with("#")) {
        Color color = Color::fromHex(accent);
        return LinearGradient::evenlySpaced({ color.withOpacity(0.78), color }, UnitPoint::topLeading(), UnitPoint::bottomTrailing());
    }
    return LinearGradient::evenlySpaced({ Color::fromHex("#F28A5C"), VnPalette::coral(), VnPalette::rose() }, UnitPoint::topLeading(),
        UnitPoint::bottomTrailing());
}

LinearGradient accentGradient()
{
    // Reads the setting at the time of the call; a caller that keeps the result keeps the old
    // accent.
    return accentGradient(SettingsStore::shared().accent.get());
}

LinearGradient nightGradient()
{
    return LinearGradient {
        { { Color::fromHex("#232B6B"), 0 }, { Color::fromHex("#141A3C"), 0.55 }, { Color::fromHex("#0A0E24"), 1.0 } },
        UnitPoint::top(),
        UnitPoint::bottom(),
    };
}

}
