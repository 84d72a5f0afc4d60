/*
 * Answers what extensions ask about tabs and the window from the live browser objects. A
 * ZelthExtTab locks its weak pointer at each question about the tab, and ZelthExtWindow gets its
 * tabs and frame from ExtensionTabSync, keeping no list itself.
 */
#include "extensions/ZelthExtTab.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionTabSync.h"

namespace vantrel {

ZelthExtTab::ZelthExtTab(const std::shared_ptr<BrowserTab>& tab, int identifier)
    : m_tab(tab)
    , m_tabID(tab->id)
    , m_identifier(identifier)
{
}

std::optional<std::string> ZelthExtTab::title() const
{
    auto held = tab();
    if (!held)
        return std::nullopt;
    return held->displayTitle();
}

std::optional<Url> ZelthExtTab::url() const
{
    auto held = tab();
    if (!held)
        return std::nullopt;
    return held->url.get();
}

bool ZelthExtTab::isSelected(const BrowserStore& store) const
{
    // Compared by the copied id, which outlives the tab.
    const auto& selected = store.selectedID.get();
    if (!tab())
        return !selected;
    return selected == m_tabID;
}

void ZelthExtTab::close(BrowserStore& store, const std::function<void()>& done) const
{
    if (auto held = tab())
        store.closeTab(held);
    // done may be empty; it runs after the close was asked for.
    if (done)
        done();
}

std::vector<ZelthExtTab*> ZelthExtWindow::tabs() const
{
    std::vector<ZelthExtTab*> adapters;
    // The pointers are to adapters that extTab hands out by reference: callers must not delete
    // them.
    for (const auto& tab : m_sync.presentedTabs())
        adapters.push_back(&m_sync.extTab(tab));
    return adapters;
}

ZelthExtTab* ZelthExtWindow::activeTab() const
{
    auto active = m_sync.activeTab();
    return active ? &m_sync.extTab(active) : nullptr;
}

WindowFrame ZelthExtWindow::frame() const
{
    return m_sync.windowFrame();
}

}
