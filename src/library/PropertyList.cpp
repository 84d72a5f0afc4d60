/*
 * Turns property list bytes, binary or XML, into a libplist tree owned by one PropertyList,
 * refusing input that nests too deeply. Binary input is measured on its raw bytes before the
 * library builds anything, while XML input is built first and its tree measured afterwards. All
 * the walks here keep their own stack in a vector, so deep input cannot exhaust the call stack
 * while it is being measured or taken apart.
 */
#include "library/PropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

bool isContainer(plist_t node)
{
    plist_type type = plist_get_node_type(node);
    return type == PLIST_ARRAY || type == PLIST_DICT;
}

// The children of a container, in order.
std::vector<plist_t> childrenOf(plist_t node)
{
    // The nodes are borrowed: they still belong to the container and must not be freed by the
    // caller.
    std::vector<plist_t> children;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        uint32_t count = plist_array_get_size(node);
        children.reserve(count);
        for (uint32_t index = 0; index < count; ++index)
            children.push_back(plist_array_get_item(node, index));
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        while (iterator) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // The library hands out a copy of the key, which is of no use here but has to be freed
            // on every round.
            std::free(key);
            // A null value is how the library reports the end of the dictionary.
            if (!value)
                break;
            children.push_back(value);
        }
        std::free(iterator);
    }
    return children;
}

// The tree's nesting, measured without recursion; stops past `limit`.
size_t treeNesting(plist_t root, size_t limit)
{
    // A scalar root counts as 0 and a container root as 1, so an array holding an array of numbers
    // measures 2.
    if (!isContainer(root))
        return 0;
    size_t deepest = 0;
    std::vector<std::pair<plist_t, size_t>> pending { { root, 1 } };
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) {
            deepest = depth;
            // With a limit of 3 the walk ends at the first container on level 4 and returns 4,
            // which is enough for the caller to refuse the tree.
            if (deepest > limit)
                return deepest;
        }
        for (plist_t child : childrenOf(node)) {
            if (isContainer(child))
                pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

bool hasChildren(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_ARRAY)
        return plist_array_get_size(node) > 0;
    if (plist_get_node_type(node) == PLIST_DICT)
        return plist_dict_get_size(node) > 0;
    return false;
}

// Frees a tree too deep for the library's own freeing: the deepest
// containers are emptied first, so each removal frees one shallow node.
void freeDeepTree(plist_t root)
{
    // The path runs from the root to the container being emptied. For [[[1]]] it grows to three
    // arrays, the 1 is removed, the innermost array is popped, and its parent then finds it
    // childless and removes it in turn.
    std::vector<plist_t> path { root };
    while (!path.empty()) {
        plist_t node = path.back();
        bool descended = false;
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            uint32_t count = plist_array_get_size(node);
            if (count > 0) {
                plist_t last = plist_array_get_item(node, count - 1);
                if (hasChildren(last)) {
                    path.push_back(last);
                    descended = true;
                } else {
                    plist_array_remove_item(node, count - 1);
                    continue;
                }
            }
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            // A new iterator is made on each round because the removal below changes the
            // dictionary; only its first entry is needed.
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            char* key = nullptr;
            plist_t value = nullptr;
            if (iterator)
                plist_dict_next_item(node, iterator, &key, &value);
            std::free(iterator);
            if (value && key) {
                if (hasChildren(value)) {
                    path.push_back(value);
                    descended = true;
                } else {
                    // The key names the entry to remove, so it is freed only after the call.
                    plist_dict_remove_item(node, key);
                    std::free(key);
                    continue;
                }
            }
            std::free(key);
        }
        // Nothing is left in this node. It is only popped here; its parent removes it on the next
        // round, and the root is freed at the end.
        if (!descended)
            path.pop_back();
    }
    plist_free(root);
}

// Big-endian unsigned integer of `width` bytes at `at`, when it lies within
// `end`.
std::optional<uint64_t> readBigEndian(std::string_view bytes, uint64_t at, uint64_t width, uint64_t end)
{
    // Testing `at` against `end` first keeps the subtraction from wrapping. The caller must pass
    // an `end` no larger than the size of the bytes.
    if (width == 0 || width > 8 || at > end || width > end - at)
        return std::nullopt;
    uint64_t value = 0;
    for (uint64_t index = 0; index < width; ++index)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + index]);
    return value;
}

}

PropertyList::PropertyList(PropertyList&& other) noexcept
    : m_root(std::exchange(other.m_root, nullptr))
{
}

PropertyList& PropertyList::operator=(PropertyList&& other) noexcept
{
    if (this != &other) {
        if (m_root)
            plist_free(m_root);
        m_root = std::exchange(other.m_root, nullptr);
    }
    return *this;
}

PropertyList::~PropertyList()
{
    if (m_root)
        plist_free(m_root);
}

// Walks the object table depth first from the top object. Gives none for malformed input, a loop
// or too many nodes, 0 for a scalar root, and otherwise the nesting, or a value above `limit` as
// soon as the path would exceed it.
std::optional<size_t> PropertyList::binaryNesting(std::string_view bytes, size_t limit)
{
    constexpr uint64_t headerSize = 8;
    constexpr uint64_t trailerSize = 32;
    if (bytes.size() < headerSize + trailerSize || bytes.substr(0, 8) != "bplist00")
        return std::nullopt;
    const uint64_t trailer = bytes.size() - trailerSize;
    const uint64_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const uint64_t referenceSize = static_cast<unsigned char>(bytes[trailer + 7]);
    auto objectCount = readBigEndian(bytes, trailer + 8, 8, bytes.size());
    auto topObject = readBigEndian(bytes, trailer + 16, 8, bytes.size());
    auto tableOffset = readBigEndian(bytes, trailer + 24, 8, bytes.size());
    if (!objectCount || !topObject || !tableOffset || offsetSize == 0 || offsetSize > 8 || referenceSize == 0 || referenceSize > 8)
        return std::nullopt;
    // Dividing instead of multiplying keeps a huge object count from overflowing. With 40 bytes
    // between table and trailer and 2-byte offsets, at most 20 objects pass, which also bounds the
    // vectors allocated below by the file's size.
    if (*objectCount == 0 || *topObject >= *objectCount || *tableOffset < headerSize || *tableOffset > trailer
        || *objectCount > (trailer - *tableOffset) / offsetSize)
        return std::nullopt;

    // Where a container's references lie, or none for a scalar.
    struct Container {
        uint64_t references;
        uint64_t count;
    };
    // An empty result alone means a scalar; `malformed` tells a broken object apart from it, so
    // callers must check the flag first.
    auto container = [&](uint64_t object, bool& malformed) -> std::optional<Container> {
        auto offset = readBigEndian(bytes, *tableOffset + object * offsetSize, offsetSize, trailer);
        if (!offset || *offset < headerSize || *offset >= *tableOffset) {
            malformed = true;
            return std::nullopt;
        }
        auto marker = static_cast<unsigned char>(bytes[*offset]);
        unsigned type = marker >> 4;
        // Arrays, sets and dictionaries.
        if (type != 0xA && type != 0xC && type != 0xD)
            return std::nullopt;
        uint64_t count = marker & 0x0F;
        uint64_t position = *offset + 1;
        // A low nibble of 15 means the count follows as an integer object. The bytes AF 10 14
        // describe an array of 20 whose references start three bytes after the marker.
        if (count == 0x0F) {
            if (position >= *tableOffset) {
                malformed = true;
                return std::nullopt;
            }
            auto sizeMarker = static_cast<unsigned char>(bytes[position]);
            if ((sizeMarker >> 4) != 0x1 || (sizeMarker & 0x0F) > 3) {
                malformed = true;
                return std::nullopt;
            }
            auto extended = readBigEndian(bytes, position + 1, uint64_t(1) << (sizeMarker & 0x0F), *tableOffset);
            if (!extended) {
                malformed = true;
                return std::nullopt;
            }
            count = *extended;
            position += 1 + (uint64_t(1) << (sizeMarker & 0x0F));
        }
        // A dictionary entry has a key reference and a value reference, so a count of 3 means 6
        // references.
        uint64_t references = type == 0xD ? 2 : 1;
        if (position > *tableOffset || count > (*tableOffset - position) / referenceSize / references) {
            malformed = true;
            return std::nullopt;
        }
        return Container { position, count * references };
    };

    // An object in progress is on the current path, so meeting it again is a loop. A finished one
    // is merely shared, and its recorded results are reused without walking it again.
    enum : uint8_t { unvisited, inProgress, done };
    std::vector<uint8_t> state(*objectCount, unvisited);
    std::vector<uint32_t> nestingOf(*objectCount, 0);
    // Nodes are counted once per reference, as in the expanded tree: an array of 10 scalars is 11
    // nodes, and an array referring to it 10 times is 1 + 10 × 11 = 111. This catches small files
    // that expand enormously.
    std::vector<uint64_t> nodesOf(*objectCount, 0);
    struct Frame {
        uint64_t object;
        Container container;
        uint64_t cursor { 0 };
        uint32_t deepestChild { 0 };
        uint64_t nodes { 1 };
    };
    std::vector<Frame> path;
    bool malformed = false;

    auto top = container(*topObject, malformed);
    if (malformed)
        return std::nullopt;
    if (!top)
        return 0;
    state[*topObject] = inProgress;
    path.push_back({ *topObject, *top });
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.cursor < frame.container.count) {
            auto child = readBigEndian(bytes, frame.container.references + frame.cursor * referenceSize, referenceSize, *tableOffset);
            // The cursor moves on before any descent, so the parent resumes at its next child.
            ++frame.cursor;
            if (!child || *child >= *objectCount)
                return std::nullopt;
            if (state[*child] == inProgress)
                return std::nullopt; // A loop.
            if (state[*child] == unvisited) {
                auto childContainer = container(*child, malformed);
                if (malformed)
                    return std::nullopt;
                if (childContainer) {
                    if (path.size() + 1 > limit)
                        return path.size() + 1;
                    state[*child] = inProgress;
                    // Adding to the path may move its frames, so `frame` must not be used after
                    // this; the child's results reach the parent when the child is popped.
                    path.push_back({ *child, *childContainer });
                    continue;
                }
                state[*child] = done;
                nodesOf[*child] = 1;
            }
            frame.deepestChild = std::max(frame.deepestChild, nestingOf[*child]);
            frame.nodes = std::min<uint64_t>(frame.nodes + nodesOf[*child], maximumNodes + 1);
            if (frame.nodes > maximumNodes)
                return std::nullopt;
            continue;
        }
        // The object number is copied out because `frame` dangles once the path is popped.
        uint64_t object = frame.object;
        nestingOf[object] = frame.deepestChild + 1;
        nodesOf[object] = frame.nodes;
        state[object] = done;
        path.pop_back();
        if (!path.empty()) {
            Frame& parent = path.back();
            parent.deepestChild = std::max(parent.deepestChild, nestingOf[object]);
            parent.nodes = std::min<uint64_t>(parent.nodes + nodesOf[object], maximumNodes + 1);
            if (parent.nodes > maximumNodes)
                return std::nullopt;
        }
    }
    return nestingOf[*topObject];
}

std::optional<PropertyList> PropertyList::parse(std::string_view bytes, size_t maximumNesting)
{
    // The library takes 32-bit lengths, so larger input is refused rather than cut short.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    auto length = static_cast<uint32_t>(bytes.size());
    plist_t root = nullptr;
    if (plist_is_binary(bytes.data(), length)) {
        auto nesting = binaryNesting(bytes, maximumNesting);
        // The second test is needed even when the walk finishes: a shared container first met near
        // the top is not walked again deeper down, but its nesting still counts in the result.
        if (!nesting || *nesting > maximumNesting)
            return std::nullopt;
        plist_from_bin(bytes.data(), length, &root);
        if (!root)
            return std::nullopt;
        return PropertyList(root);
    }
    // The XML reader builds deep trees without trouble; only their freeing
    // and walking would follow the nesting on the stack.
    plist_from_xml(bytes.data(), length, &root);
    if (!root)
        return std::nullopt;
    if (treeNesting(root, maximumNesting) > maximumNesting) {
        freeDeepTree(root);
        return std::nullopt;
    }
    return PropertyList(root);
}

}
