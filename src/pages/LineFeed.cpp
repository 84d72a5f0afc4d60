/*
 * Moves the lines from m_fed up to m_total into the owner's model in short turns. start sets both
 * counts and picks what drives the turns: a tick callback on the list, or an idle source that
 * gives way to it once the list is realized. Each turn compares m_rowsMade before and after a step
 * to tell when more lines cost no rows.
 */
#include "pages/LineFeed.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <exception>

namespace vantrel {

LineFeed::LineFeed(std::function<void(size_t from, size_t to)> handOver, std::function<void()> afterFeeding)
    : m_handOver(std::move(handOver))
    , m_afterFeeding(std::move(afterFeeding))
{
}

LineFeed::~LineFeed()
{
    cancel();
}

// With 40 lines held, a new total of 25 gives 25; with none held and a total of 10, it gives 3.
size_t LineFeed::readyLines(size_t total) const
{
    return std::min(total, std::max(m_fed, firstLines));
}

void LineFeed::cancel()
{
    m_idle.disconnect();
    if (m_tick != 0 && m_pace)
        gtk_widget_remove_tick_callback(m_pace, m_tick);
    m_tick = 0;
}

bool LineFeed::feedTurn()
{
    // An exception must not unwind through the GTK C code that calls the tick callback, so it ends
    // the feeding here.
    try {
        return feed(1, std::chrono::milliseconds(6));
    } catch (const std::exception& error) {
        g_warning("A list stopped taking its lines: %s", error.what());
        return false;
    }
}

void LineFeed::start(size_t ready, size_t total)
{
    cancel();
    m_fed = std::min(ready, total);
    m_total = total;
    if (m_fed == m_total)
        return;
    if (!followFrames())
        m_idle = Glib::signal_idle().connect([this] { return !followFrames() && feedTurn(); });
}

bool LineFeed::followFrames()
{
    if (!m_pace || !gtk_widget_get_realized(m_pace))
        return false;
    // Called from the idle source as it is let go: it is not disconnected
    // from within itself.
    m_tick = gtk_widget_add_tick_callback(
        m_pace,
        +[](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
            auto* feed = static_cast<LineFeed*>(self);
            if (feed->feedTurn())
                return G_SOURCE_CONTINUE;
            // GTK drops the callback on this return; a stale id would make cancel remove it a
            // second time and feeding() stay true.
            feed->m_tick = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    return true;
}

void LineFeed::finish()
{
    cancel();
    if (m_fed == m_total)
        return;
    m_handOver(m_fed, m_total);
    m_fed = m_total;
    m_afterFeeding();
}

void LineFeed::stop()
{
    cancel();
    // With both counts equal, a later finish hands over nothing.
    m_total = m_fed;
}

bool LineFeed::feed(size_t count, std::chrono::milliseconds budget)
{
    auto start = std::chrono::steady_clock::now();
    size_t added = 0;
    size_t madeAtStart = m_rowsMade;
    // The first step ignores the budget, so every turn moves forward. If each line makes a row,
    // four steps of two reach the 8 rows and end the turn.
    while (m_fed < m_total && (added < count || (std::chrono::steady_clock::now() - start < budget && m_rowsMade - madeAtStart < rowsPerTurn))) {
        size_t madeBefore = m_rowsMade;
        size_t step = std::min<size_t>(2, m_total - m_fed);
        m_handOver(m_fed, m_fed + step);
        m_fed += step;
        added += step;
        // The second test keeps a list that has not made its first rows yet from passing for a
        // full one.
        if (m_rowsMade == madeBefore && m_rowsMade >= firstLines) {
            // Lines beyond what the list keeps ready cost it nothing.
            m_handOver(m_fed, m_total);
            m_fed = m_total;
        }
    }
    m_afterFeeding();
    return m_fed < m_total;
}

}
