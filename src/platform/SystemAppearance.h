// Whether the desktop uses a dark appearance: the desktop portal's
// "color-scheme" (with change notification), else GNOME's GSettings key,
// else light.
#pragma once

#include <sigc++/signal.h>

#include <memory>

namespace vantrel {

class SystemAppearanceSource {
public:
    virtual ~SystemAppearanceSource() = default;
    virtual bool isDark() const = 0;
    // Emitted when the desktop's appearance may have changed.
    virtual sigc::signal<void()>& changed() = 0;
};

class SystemAppearance final : public SystemAppearanceSource {
public:
    static SystemAppearance& shared();

    bool isDark() const override;
    sigc::signal<void()>& changed() override { return m_changed; }

private:
    SystemAppearance();
    void connect();
    bool readNow() const;

    struct Connection;
    std::shared_ptr<Connection> m_connection;
    sigc::signal<void()> m_changed;
};

// A fixed source for tests and for places without a desktop.
class FixedAppearance final : public SystemAppearanceSource {
public:
    explicit FixedAppearance(bool dark)
        : m_dark(dark)
    {
    }
    bool isDark() const override { return m_dark; }
    void setDark(bool dark)
    {
        m_dark = dark;
        m_changed.emit();
    }
    sigc::signal<void()>& changed() override { return m_changed; }

private:
    bool m_dark;
    sigc::signal<void()> m_changed;
};

}
