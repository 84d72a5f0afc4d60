// The card at the top of the general pane that says whether Vantrel is the
// desktop's default browser and, when it is not, offers to make it so. The
// answer belongs to the desktop: the card asks when it is created, each time
// the program becomes active again, and when a registration it started has
// been answered. It never polls, reads no store and writes no preference.
#pragma once

#include "design/DecoratedBin.h"
#include "platform/DefaultBrowser.h"

#include <memory>
#include <string>

namespace Gtk {
class Box;
class Button;
class Label;
}

namespace vantrel {

class DefaultBrowserCard : public DecoratedBin {
public:
    // `desktopID` names the program's desktop entry (another one in tests).
    explicit DefaultBrowserCard(std::string desktopID = DefaultBrowser::desktopFileID);
    ~DefaultBrowserCard() override;

    bool isDefault() const { return m_isDefault; }
    // Asks the desktop again and shows its answer.
    void retest();

    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& detailLabel() { return *m_detail; }
    // Why the last request did not make Vantrel the default (hidden when it did).
    Gtk::Label& failureLabel() { return *m_failure; }
    // The "Définir par défaut" button; null while Vantrel is the default.
    Gtk::Button* makeDefaultButton() const { return m_button; }
    // The "Par défaut" label; null while Vantrel is not the default.
    Gtk::Widget* defaultBadge() const { return m_badge; }

    static constexpr double cornerRadius = 14;

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    void show(bool isDefault);
    void makeDefault();

    std::string m_desktopID;
    bool m_isDefault { false };
    bool m_shown { false };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_detail { nullptr };
    Gtk::Label* m_failure { nullptr };
    Gtk::Box* m_trailingSlot { nullptr };
    Gtk::Button* m_button { nullptr };
    Gtk::Widget* m_badge { nullptr };
    // Lets a registration's completion know whether the card still exists.
    std::shared_ptr<DefaultBrowserCard*> m_self;
};

}
