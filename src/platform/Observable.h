// An observed property. Views connect to changed() and redraw; setting a value
// equal to the held one does not notify. Lists of objects and object
// references use ObservableRef, which notifies on every assignment.
#pragma once

#include <sigc++/signal.h>

#include <utility>

namespace vantrel {

template<typename T>
class Observable {
public:
    Observable() = default;
    explicit Observable(T value)
        : m_value(std::move(value))
    {
    }

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    // Returns whether the value changed (and observers were told).
    bool set(T value)
    {
        if (m_value == value)
            return false;
        m_value = std::move(value);
        m_changed.emit();
        return true;
    }

    // Assigns without telling anyone, for loading.
    void setSilently(T value) { m_value = std::move(value); }

    // Changes the held value in place and notifies once, for a change the
    // caller knows makes the value differ: a large list need not be copied
    // to change one element.
    template<typename Mutation>
    void modify(Mutation&& mutation)
    {
        mutation(m_value);
        m_changed.emit();
    }

    sigc::signal<void()>& changed() { return m_changed; }

private:
    T m_value {};
    sigc::signal<void()> m_changed;
};

// Notifies on every assignment: for lists of objects and object references,
// whose identity matters more than equality.
template<typename T>
class ObservableRef {
public:
    ObservableRef() = default;
    explicit ObservableRef(T value)
        : m_value(std::move(value))
    {
    }

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    void set(T value)
    {
        m_value = std::move(value);
        m_changed.emit();
    }

    // Changes the held value in place and notifies once.
    template<typename Mutation>
    void modify(Mutation&& mutation)
    {
        mutation(m_value);
        m_changed.emit();
    }

    void setSilently(T value) { m_value = std::move(value); }

    sigc::signal<void()>& changed() { return m_changed; }

private:
    T m_value {};
    sigc::signal<void()> m_changed;
};

}
