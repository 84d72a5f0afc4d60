// A two-way link to a value the caller owns (an observed property or a
// preference): components read it, write it when the user acts, and redraw
// when it changes. The owner of the value must outlive the component.
#pragma once

#include "platform/Observable.h"
#include "storage/Preference.h"

#include <sigc++/signal.h>

#include <functional>
#include <utility>

namespace vantrel {

template<typename T>
class Binding {
public:
    Binding(Observable<T>& value)
        : m_get([&value] { return value.get(); })
        , m_set([&value](T newValue) { value.set(std::move(newValue)); })
        , m_changed(&value.changed())
    {
    }

    Binding(Preference<T>& value)
        : m_get([&value] { return value.get(); })
        , m_set([&value](T newValue) { value.set(std::move(newValue)); })
        , m_changed(&value.changed())
    {
    }

    // A value read and written through functions, announced by `changed`.
    Binding(std::function<T()> get, std::function<void(T)> set, sigc::signal<void()>& changed)
        : m_get(std::move(get))
        , m_set(std::move(set))
        , m_changed(&changed)
    {
    }

    T get() const { return m_get(); }
    void set(T value) const { m_set(std::move(value)); }
    sigc::signal<void()>& changed() const { return *m_changed; }

private:
    std::function<T()> m_get;
    std::function<void(T)> m_set;
    sigc::signal<void()>* m_changed;
};

}
