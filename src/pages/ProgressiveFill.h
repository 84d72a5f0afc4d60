// Builds a long list a few pieces at a time, so that a view comes on screen
// at once and fills after: the first pieces (a screenful) are built when the
// list is given, the rest on idle turns of the main loop, below the frame
// clock's priority, and only once a frame showing the first ones has been
// drawn. Pieces are built strictly in order: what is shown never moves,
// later pieces only go below it.
#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <vector>

typedef struct _GdkFrameClock GdkFrameClock;

namespace Gtk {
class Widget;
}

namespace vantrel {

class ProgressiveFill {
public:
    using Piece = std::function<void()>;

    // `owner` is the widget the pieces fill; it outlives this object.
    explicit ProgressiveFill(Gtk::Widget& owner);
    ~ProgressiveFill();

    ProgressiveFill(const ProgressiveFill&) = delete;
    ProgressiveFill& operator=(const ProgressiveFill&) = delete;

    // Drops the pieces still waiting, builds the first `atOnce` of these
    // now and the others later.
    void start(std::vector<Piece> pieces, size_t atOnce);
    // Builds every piece still waiting, now.
    void finish();
    // Drops the pieces still waiting.
    void cancel();
    // Whether every piece given has been built.
    bool done() const { return m_next == m_pieces.size(); }

private:
    void buildNext();
    void scheduleStep();
    bool step();
    void watchFrames();
    void framePainted();
    void stopWaitingForFrame();

    Gtk::Widget& m_owner;
    std::vector<Piece> m_pieces;
    size_t m_next { 0 };
    bool m_frameShown { false };
    sigc::connection m_idle;
    sigc::connection m_frameTimeout;
    sigc::connection m_map;
    GdkFrameClock* m_clock { nullptr };
    unsigned long m_afterPaint { 0 };
};

}
