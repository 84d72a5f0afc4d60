// The signal connections of one view, broken together when it dies (or when
// it rebinds), so a lambda holding `this` never outlives its view.
#pragma once

#include <sigc++/connection.h>

#include <vector>

namespace vantrel {

class SidebarConnections {
public:
    SidebarConnections() = default;
    SidebarConnections(const SidebarConnections&) = delete;
    SidebarConnections& operator=(const SidebarConnections&) = delete;
    ~SidebarConnections() { clear(); }

    SidebarConnections& operator+=(sigc::connection connection)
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
