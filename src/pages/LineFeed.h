// Hands a list view the lines it shows a few at a time, on idle turns: GTK
// makes a row for every new line among the couple of hundred it keeps ready
// around what shows, so lines given all at once would have it make them all
// in one turn. Once a few more lines make it make no more rows, the others
// lie beyond what it keeps ready and go in at once. The owner holds the
// lines and the model; this counts what the list holds and what it made.
#pragma once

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

    // The list now holds the first `ready` of the `total` shown lines; the
    // others follow on the next idle turns.
    void start(size_t ready, size_t total);
    // Hands over every line still waiting, now.
    void finish();
    // Drops the lines still waiting.
    void stop();
    // How many shown lines the list holds, and whether more are to come.
    size_t fed() const { return m_fed; }
    bool feeding() const { return m_idle.connected(); }
    // The list's factory tells each row it makes.
    void rowMade() { ++m_rowsMade; }
    // The lines a list takes at once: a screenful and its top.
    static constexpr size_t firstLines = 3;
    // The lines to hand over at once when the shown ones change: as many as
    // the list held (their rows stay, and with them its place), at least
    // firstLines.
    size_t readyLines(size_t total) const;

private:
    // Hands over the next lines, `count` at least and more while `budget`
    // lasts; answers whether some are still to come.
    bool feed(size_t count, std::chrono::milliseconds budget);

    std::function<void(size_t, size_t)> m_handOver;
    std::function<void()> m_afterFeeding;
    size_t m_fed = 0;
    size_t m_total = 0;
    size_t m_rowsMade = 0;
    sigc::connection m_idle;
};

}
