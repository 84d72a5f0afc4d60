// The find bar over the primary pane's web page: a floating capsule with a
// search field, a found / not-found indicator, previous and next buttons and
// a close button. Every change of the text searches forwards; Return
// searches again (backwards with Shift); Escape closes it. The search itself
// is WebKit's find in page on the tab's view; only the answer to the newest
// search counts.
#pragma once

#include "design/BackdropBlur.h"
#include "design/VnTextField.h"

#include "browser/Animation.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ChromeIconButton;

class FindBar : public Gtk::Box {
public:
    static constexpr Animation closeSpring = Animation::spring(0.3, 0.825);
    static constexpr int fieldWidth = 190;

    FindBar(BrowserStore& store, std::shared_ptr<BrowserTab> tab);
    ~FindBar() override;

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }

    // One find in the page; refused (no indicator) for an empty text or a
    // tab without a web view.
    void search(bool backwards);
    // Clears the store's find flag; the pane then removes the bar.
    void close();
    // Puts the caret into the field.
    void focusField();

    const std::string& query() const { return m_query; }
    std::optional<bool> found() const { return m_found; }
    bool indicatorShown() const { return m_indicator.get_visible(); }
    Glib::ustring indicatorText() const { return m_indicator.get_text(); }
    // Searches started since the bar was made.
    int searchesStarted() const { return m_searches; }

    Gtk::Text& field() { return m_field.text(); }
    ChromeIconButton& previousButton() { return *m_previous; }
    ChromeIconButton& nextButton() { return *m_next; }
    ChromeIconButton& closeButton() { return *m_close; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void queryChanged();
    void setFound(std::optional<bool> found);

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_tab;
    std::string m_query;
    std::optional<bool> m_found;
    int m_searches { 0 };
    // Identifies the newest search; answers to older ones are ignored.
    uint64_t m_generation { 0 };
    std::shared_ptr<FindBar*> m_self;
    // The page under the capsule, blurred.
    BackdropBlur m_backdrop { *this };
    VnTextField m_field;
    Gtk::Label m_indicator;
    ChromeIconButton* m_previous { nullptr };
    ChromeIconButton* m_next { nullptr };
    ChromeIconButton* m_close { nullptr };
};

}
