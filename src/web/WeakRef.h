// A weak reference to an object that a std::unique_ptr owns: the owner
// keeps a WeakAnchor, callbacks keep WeakRefs, and a WeakRef reads null once
// the anchor is gone. Main thread only.
#pragma once

#include <memory>

namespace vantrel {

template<typename T>
class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(std::weak_ptr<T*> cell)
        : m_cell(std::move(cell))
    {
    }
    T* get() const
    {
        auto cell = m_cell.lock();
        return cell ? *cell : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    std::weak_ptr<T*> m_cell;
};

template<typename T>
class WeakAnchor {
public:
    explicit WeakAnchor(T* object)
        : m_cell(std::make_shared<T*>(object))
    {
    }
    ~WeakAnchor() { *m_cell = nullptr; }
    WeakAnchor(const WeakAnchor&) = delete;
    WeakAnchor& operator=(const WeakAnchor&) = delete;

    WeakRef<T> ref() const { return WeakRef<T>(m_cell); }

private:
    std::shared_ptr<T*> m_cell;
};

}
