// A parsed property list (binary or XML, through libplist) that owns its
// tree. The library's own parsing and freeing follow the tree's nesting
// with the machine's stack, and its binary reader copies an object as often
// as it is referred to, so the shape is checked first: a list nested deeper
// than the caller allows, whose references loop, or that would unfold into
// millions of nodes is refused instead of being built.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

typedef void* plist_t;

namespace vantrel {

class PropertyList {
public:
    // The most nodes a list may unfold into.
    static constexpr size_t maximumNodes = 5'000'000;

    // None when the bytes are no property list, or one of a shape refused
    // above. `maximumNesting` counts arrays and dictionaries.
    static std::optional<PropertyList> parse(std::string_view bytes, size_t maximumNesting);

    PropertyList(PropertyList&& other) noexcept;
    PropertyList& operator=(PropertyList&& other) noexcept;
    ~PropertyList();

    plist_t root() const { return m_root; }

    // The nesting of arrays and dictionaries of a binary list ("bplist00"),
    // read from its object table without building it; none when the table
    // is malformed, loops or unfolds into more than `maximumNodes` nodes.
    // Stops measuring once past `limit`.
    static std::optional<size_t> binaryNesting(std::string_view bytes, size_t limit);

private:
    explicit PropertyList(plist_t root)
        : m_root(root)
    {
    }

    plist_t m_root { nullptr };
};

}
