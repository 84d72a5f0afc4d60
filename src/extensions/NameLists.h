// Whether a name stands in a list of names: the permission, origin, domain
// and type lists of extensions and their rules. GTK-free.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel {

inline bool listed(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}
