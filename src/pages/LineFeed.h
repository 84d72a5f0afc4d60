// Hands a list view the lines it shows a few at a time: GTK makes a row for
// every new line among the couple of hundred it keeps ready around what
// shows, so lines given all at once would have it make them all in one turn.
// Once a few more lines make it make no more rows, the others lie beyond
// what it keeps ready and go in at once. Once the list has frames, lines go
// in at the start of each frame, a few rows' worth at most, so that a frame
// measures and draws only the rows made for it; idle turns, which come many
// times between two frames, would pile a hundred new rows on one frame.
// The owner holds the lines and the model; this counts what the list holds
// and what it made.
#pragma once

#include <glib.h>
#include <sigc++/connection.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace vantrel {

class LineFeed {
public:
    // `handOver(from, to)` appends the shown lines [from, to) to the model
    // after those the list holds; `afterFeeding` runs after each turn's lines.
    LineFeed(std::function<void(size_t from, size_t to)> handOver, std::function<void()> afterFeeding);
    ~LineFeed();

    LineFeed(const LineFeed&) = delete;
    LineFeed& operator=(const LineFeed&) = delete;

    // Hands over once per frame of `list` while it is realized, and on idle
    // turns before. `list` outlives the feeding: the owner stops it first.
    void paceBy(GtkWidget* list) { m_pace = list; }

    // The list now holds the first `ready` of the `total` shown lines; the
    // others follow on the next frames.
    void start(size_t ready, size_t total);
    // Hands over every line still waiting, now.
    void finish();
    // Drops the lines still waiting.
    void stop();
    // How many shown lines the list holds, and whether more are to come.
    size_t fed() const { return m_fed; }
    bool feeding() const { return m_idle.connected() || m_tick != 0; }
    // The list's factory tells each row it makes.
    void rowMade() { ++m_rowsMade; }
    // The lines a list takes at once: a screenful and its top.
    static constexpr size_t firstLines = 3;
    // The rows made for one frame at most: each is measured and drawn in
    // that frame, not while it is made.
    static constexpr size_t rowsPerTurn = 8;
    // The lines to hand over at once when the shown ones change: as many as
    // the list held (their rows stay, and with them its place), at least
    // firstLines.
    size_t readyLines(size_t total) const;

private:
    // Hands over the next lines, `count` at least and more while `budget`
    // lasts; answers whether some are still to come.
    bool feed(size_t count, std::chrono::milliseconds budget);
    // One turn's lines; answers whether some are still to come.
    bool feedTurn();
    // Moves the feeding to the list's frames once it has them; false
    // while it has none.
    bool followFrames();
    void cancel();

    std::function<void(size_t, size_t)> m_handOver;
    std::function<void()> m_afterFeeding;
    size_t m_fed = 0;
    size_t m_total = 0;
    size_t m_rowsMade = 0;
    sigc::connection m_idle;
    GtkWidget* m_pace = nullptr;
    guint m_tick = 0;
};

}
