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

LinearGradient accentGradient(const std::string& accent)
{
    if (accent != "system" && accent.starts_with("#")) {
        Color color = Color::fromHex(accent);
        return LinearGradient::evenlySpaced({ color.withOpacity(0.78), color }, UnitPoint::topLeading(), UnitPoint::bottomTrailing());
    }
    return LinearGradient::evenlySpaced({ Color::fromHex("#F28A5C"), VnPalette::coral(), VnPalette::rose() }, UnitPoint::topLeading(),
        UnitPoint::bottomTrailing());
}

LinearGradient accentGradient()
{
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
