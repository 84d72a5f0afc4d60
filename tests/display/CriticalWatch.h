// The toolkit's criticals (GLib, GTK, GDK, GSK), or its warnings too,
// logged in this process while a watch lives: an assertion that failed inside
// the toolkit is a fault of ours (a notify on a freed object, a role set too
// late) even when nothing crashes. The log writer is installed once per process (GLib
// allows no second one) and hands every message on to the default writer.
#pragma once

#include <string>
#include <vector>

namespace vantrel::test {

class CriticalWatch {
public:
    // What the watch records: the toolkit's criticals, or its warnings too
    // (a warning is a fault of ours as well where a road must raise none).
    enum class Level { critical, warning };

    explicit CriticalWatch(Level level = Level::critical);
    ~CriticalWatch();
    CriticalWatch(const CriticalWatch&) = delete;
    CriticalWatch& operator=(const CriticalWatch&) = delete;

    // Each critical seen so far, "domain: message".
    const std::vector<std::string>& seen() const { return m_seen; }
    // The same, one a line; empty when there was none.
    std::string lines() const;

    Level level() const { return m_level; }
    // Called by the writer.
    void record(std::string line) { m_seen.push_back(std::move(line)); }

private:
    Level m_level;
    std::vector<std::string> m_seen;
};

}
