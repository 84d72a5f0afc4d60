// One owning reference to a GObject from WebKit's or GTK's C API: released
// when the holder dies, copied by taking another reference.
#pragma once

#include <glib-object.h>

#include <utility>

namespace vantrel {

template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" result). A
    // floating reference is sunk.
    static GObjectPtr adopt(T* object)
    {
        GObjectPtr holder;
        if (object && g_object_is_floating(object))
            g_object_ref_sink(object);
        holder.m_object = object;
        return holder;
    }
    // Takes a new reference to an object someone else owns.
    static GObjectPtr retain(T* object)
    {
        GObjectPtr holder;
        holder.m_object = object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr;
        return holder;
    }

    GObjectPtr(const GObjectPtr& other)
        : m_object(other.m_object ? static_cast<T*>(g_object_ref(other.m_object)) : nullptr)
    {
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() { GObjectPtr().swap(*this); }
    void swap(GObjectPtr& other) noexcept { std::swap(m_object, other.m_object); }

    friend bool operator==(const GObjectPtr& a, const GObjectPtr& b) { return a.m_object == b.m_object; }

private:
    T* m_object { nullptr };
};

}
