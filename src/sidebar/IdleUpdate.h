// Work a view runs once on the next turn of the main loop, however often it
// is asked for before then: rebuilding children there keeps a child's own
// click handler from destroying the child it runs in. Cancelled when the
// view dies.
#pragma once

#include <glibmm/main.h>

#include <functional>

namespace vantrel {

class IdleUpdate {
public:
    explicit IdleUpdate(std::function<void()> work)
        : m_work(std::move(work))
    {
    }
    IdleUpdate(const IdleUpdate&) = delete;
    IdleUpdate& operator=(const IdleUpdate&) = delete;
    ~IdleUpdate() { m_idle.disconnect(); }

    void schedule()
    {
        if (m_idle.connected())
            return;
        // Before the next frame is drawn.
        m_idle = Glib::signal_idle().connect(
            [this] {
                m_work();
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE);
    }

    bool pending() const { return m_idle.connected(); }

    // Runs the pending work now.
    void flush()
    {
        if (!m_idle.connected())
            return;
        m_idle.disconnect();
        m_work();
    }

private:
    std::function<void()> m_work;
    sigc::connection m_idle;
};

}
