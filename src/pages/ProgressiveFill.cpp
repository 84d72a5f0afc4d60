#include "pages/ProgressiveFill.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace vantrel {

namespace {

// The longest one idle turn builds for, in microseconds: short enough that
// the frames and the keys between two turns are never held back.
constexpr gint64 turnBudget = 4000;
// How long the rest waits for the first frame when none comes (a window not
// drawn, as while it is minimised).
constexpr unsigned frameWaitMilliseconds = 250;

}

ProgressiveFill::ProgressiveFill(Gtk::Widget& owner)
    : m_owner(owner)
{
}

ProgressiveFill::~ProgressiveFill()
{
    cancel();
}

void ProgressiveFill::start(std::vector<Piece> pieces, size_t atOnce)
{
    cancel();
    m_pieces = std::move(pieces);
    m_next = 0;
    while (!done() && m_next < atOnce)
        buildNext();
    if (done())
        return;
    m_frameShown = false;
    if (m_owner.get_mapped())
        watchFrames();
    else
        m_map = m_owner.signal_map().connect([this] {
            m_map.disconnect();
            watchFrames();
        });
    scheduleStep();
}

void ProgressiveFill::buildNext()
{
    // Taken out first: a piece may give a new list (a change it causes),
    // and the loops then go on with that one.
    Piece piece = std::move(m_pieces[m_next++]);
    piece();
}

void ProgressiveFill::finish()
{
    m_idle.disconnect();
    stopWaitingForFrame();
    while (!done())
        buildNext();
}

void ProgressiveFill::cancel()
{
    m_idle.disconnect();
    stopWaitingForFrame();
    m_pieces.clear();
    m_next = 0;
}

void ProgressiveFill::scheduleStep()
{
    if (m_idle.connected())
        return;
    // Below the frame clock's priority: the pieces shown are drawn first,
    // and input is never kept waiting.
    m_idle = Glib::signal_idle().connect(sigc::mem_fun(*this, &ProgressiveFill::step), Glib::PRIORITY_LOW);
}

bool ProgressiveFill::step()
{
    if (done())
        return false;
    // On screen, the first pieces are drawn before any more is built; the
    // frame that shows them starts the turns again. Off screen nothing is
    // drawn: the pieces follow at once.
    if (!m_frameShown && m_owner.get_mapped())
        return false;
    gint64 end = g_get_monotonic_time() + turnBudget;
    do
        buildNext();
    while (!done() && g_get_monotonic_time() < end);
    return !done();
}

void ProgressiveFill::watchFrames()
{
    stopWaitingForFrame();
    m_clock = gtk_widget_get_frame_clock(m_owner.gobj());
    if (!m_clock) {
        m_frameShown = true;
        return;
    }
    g_object_ref(m_clock);
    m_afterPaint = g_signal_connect_swapped(m_clock, "after-paint", G_CALLBACK(+[](ProgressiveFill* fill) { fill->framePainted(); }), this);
    m_frameTimeout = Glib::signal_timeout().connect(
        [this] {
            framePainted();
            return false;
        },
        frameWaitMilliseconds);
}

void ProgressiveFill::framePainted()
{
    stopWaitingForFrame();
    m_frameShown = true;
    if (!done())
        scheduleStep();
}

void ProgressiveFill::stopWaitingForFrame()
{
    m_map.disconnect();
    m_frameTimeout.disconnect();
    if (m_clock) {
        if (m_afterPaint && g_signal_handler_is_connected(m_clock, m_afterPaint))
            g_signal_handler_disconnect(m_clock, m_afterPaint);
        g_object_unref(m_clock);
    }
    m_clock = nullptr;
    m_afterPaint = 0;
}

}
