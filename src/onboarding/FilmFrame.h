// Every value of one frame of the intro film, worked out from the time since
// the film appeared and the size of its area alone: the phases of the card,
// the outline, the tagline and the arrow, and the geometry they drive. No
// state and no toolkit, so any frame can be computed (and tested) for any t.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct FilmFrame {
    double t = 0;
    double width = 0;
    double height = 0;
    // The smaller side: every size of the film is a fraction of it.
    double m = 0;

    // The phases, each 0…1.
    double a = 0; // the card appearing
    double b = 0; // the card filling the area
    double c = 0; // the outline drawing itself
    double d = 0; // the outline dissolving
    double e = 0; // the arrow appearing

    // The card.
    double card = 0; // its base size
    double cardWidth = 0;
    double cardHeight = 0;
    double cornerRadius = 0;
    double cardBlur = 0;
    double tiltDegrees = 0;
    double cardOpacity = 0;
    double auroraPhase = 0;
    // The glow in the middle of the card, added to its colours.
    double glowOpacity = 0;
    double glowRadius = 0;
    double glowScale = 1;
    // The blue shadow around the card.
    double shadowOpacity = 0;
    double shadowRadius = 0;

    // The outline of the mark, centred in the area.
    double outlineSide = 0;
    double outlineScale = 1;
    double outlineBlur = 0;
    double outlineOpacity = 0;

    // The tagline, its words side by side, centred on (width / 2, taglineY).
    double wordSize = 0;
    double wordSpacing = 0;
    double taglineY = 0;

    // The arrow button, centred on (width / 2, arrowY).
    double arrowY = 0;
    double arrowOpacity = 0;
    double arrowScale = 0.9;
    bool arrowTakesClicks = false;
    bool arrowTakesReturn = false;

    // "Passer" shows strictly between 1.2 s and 7.4 s.
    bool skipVisible = false;

    static FilmFrame at(double t, double width, double height);

    // How far word `index` of the tagline has risen into place at `t`.
    static double wordRise(double t, int index);
    // The tagline's words: split at spaces, empty pieces dropped.
    static std::vector<std::string> words(const std::string& tagline);

    static double clamp(double x);
    static double progress(double t, double start, double duration);
    static double easeOut(double p);
    static double easeInOut(double p);
};

}
