#include "pages/LineFeed.h"

#include <glibmm/main.h>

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
    m_idle.disconnect();
}

size_t LineFeed::readyLines(size_t total) const
{
    return std::min(total, std::max(m_fed, firstLines));
}

void LineFeed::start(size_t ready, size_t total)
{
    m_idle.disconnect();
    m_fed = std::min(ready, total);
    m_total = total;
    if (m_fed == m_total)
        return;
    m_idle = Glib::signal_idle().connect([this] {
        try {
            return feed(1, std::chrono::milliseconds(6));
        } catch (const std::exception& error) {
            g_warning("A list stopped taking its lines: %s", error.what());
            return false;
        }
    });
}

void LineFeed::finish()
{
    m_idle.disconnect();
    if (m_fed == m_total)
        return;
    m_handOver(m_fed, m_total);
    m_fed = m_total;
    m_afterFeeding();
}

void LineFeed::stop()
{
    m_idle.disconnect();
    m_total = m_fed;
}

bool LineFeed::feed(size_t count, std::chrono::milliseconds budget)
{
    auto start = std::chrono::steady_clock::now();
    size_t added = 0;
    while (m_fed < m_total && (added < count || std::chrono::steady_clock::now() - start < budget)) {
        size_t madeBefore = m_rowsMade;
        size_t step = std::min<size_t>(2, m_total - m_fed);
        m_handOver(m_fed, m_fed + step);
        m_fed += step;
        added += step;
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
