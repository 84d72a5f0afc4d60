// The signal connections of one lifetime (a view's bound tab, say), cut
// together when the holder is cleared or dies. sigc++ 3.4 has no scoped
// connection of its own.
#pragma once

#include <sigc++/connection.h>

#include <vector>

namespace vantrel {

class Connections {
public:
    Connections() = default;
    ~Connections() { clear(); }
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    Connections& operator+=(sigc::connection connection)
    {
        m_connections.push_back(connection);
        return *this;
    }

    void clear()
    {
        for (auto& connection : m_connections)
            connection.disconnect();
        m_connections.clear();
    }

private:
    std::vector<sigc::connection> m_connections;
};

}
