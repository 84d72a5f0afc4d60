#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrel {

TEST(QuitSignals, aSignalSentDuringATurnIsTakenOnTheMainThreadBeforeTheWorkReadyBesideIt)
{
    std::vector<std::string> order;
    const auto mainThread = std::this_thread::get_id();
    bool onMainThread = false;
    bool pendingWhenTaken = true;
    QuitSignals::watch([&] {
        order.push_back("quit");
        onMainThread = std::this_thread::get_id() == mainThread;
        pendingWhenTaken = QuitSignals::pending();
    });
    EXPECT_FALSE(QuitSignals::pending());
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        order.clear();
        // A turn of the main loop during which the signal comes, with work
        // made ready in the same turn (as a frame to draw would be).
        struct Turn {
            std::vector<std::string>* order;
            int signal;
            bool pendingInTurn { false };
        } turn { &order, signal };
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            auto* turn = static_cast<Turn*>(data);
            g_timeout_add_full(G_PRIORITY_DEFAULT, 0, [](gpointer order) -> gboolean {
                static_cast<std::vector<std::string>*>(order)->push_back("other work");
                return G_SOURCE_REMOVE;
            }, turn->order, nullptr);
            kill(getpid(), turn->signal);
            // The rest of the turn knows a quit is waiting (the signal may
            // reach another of the process's threads, a moment later).
            for (int tries = 0; tries < 1000 && !QuitSignals::pending(); ++tries)
                g_usleep(1000);
            turn->pendingInTurn = QuitSignals::pending();
            return G_SOURCE_REMOVE;
        }, &turn, nullptr);
        ASSERT_TRUE(test::runUntil([&] { return order.size() == 2; }));
        EXPECT_EQ(order, (std::vector<std::string> { "quit", "other work" }));
        EXPECT_TRUE(onMainThread);
        EXPECT_TRUE(turn.pendingInTurn);
        EXPECT_FALSE(pendingWhenTaken) << "taken, the quit is no longer waiting";
        EXPECT_FALSE(QuitSignals::pending());
    }

    // Signals faster than the loop reads them ask once or more, never lost.
    order.clear();
    for (int index = 0; index < 200; ++index)
        kill(getpid(), SIGHUP);
    ASSERT_TRUE(test::runUntil([&] { return !order.empty(); }));

    QuitSignals::stopWatching();
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

}
