// The measures of the TV intro for a view of W × H points: the 2.39:1 band
// the picture opens into, the type scale, the wordmark's size and place,
// and the visible band and slit line at a given opening. Plain numbers, so
// the layout tests without a display.
#pragma once

namespace vantrel {

struct TVIntroLayout {
    // The cinema format the band opens into.
    static constexpr double cinemaRatio = 2.39;
    // The height of the slit the band opens from.
    static constexpr double slitHeight = 2;
    // How far the wordmark sits above the band's lower edge, and how far
    // under its place it starts, before the type scale.
    static constexpr double wordmarkLift = 40;
    static constexpr double wordmarkDrop = 18;
    static constexpr double wordmarkBlur = 8;
    // The picture's zoom once it is opened to the whole view.
    static constexpr double fullZoom = 1.06;

    double width = 0;
    double height = 0;
    // The band: a full-width 2.39:1 strip, never taller than the view. On a
    // screen wider than 2.39:1 an unclamped band would be taller than the
    // screen and push the wordmark, placed from its edge, off the bottom.
    double bandHeight = 0;
    // The type scale: H / 700, at most 1.4.
    double typeScale = 0;
    // The wordmark's font size, 58 × the type scale.
    double wordmarkSize = 0;
    // The distance from the wordmark's bottom edge to the view's bottom.
    double wordmarkBottom = 0;

    static TVIntroLayout make(double width, double height);

    // The height of the picture's visible band while the band is `open`
    // (0: the slit, 1: the full band) and the picture is `full` (0: in the
    // band, 1: the whole view); both go along their animation curves.
    double visibleHeight(double open, double full) const;
    // The slit line's width at opening `open`: 0 at the start, the view's
    // width once the band has opened.
    double slitWidth(double open) const;
    // The slit line's opacity: it fades out as the band opens.
    static double slitOpacity(double open);
};

}
