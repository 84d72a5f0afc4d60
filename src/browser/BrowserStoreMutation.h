// The scope of one store mutation: nested operations join the outermost
// scope, which hands the views one change record when it ends.
#pragma once

#include "browser/BrowserStore.h"

namespace vantrel {

class BrowserStore::Mutation {
public:
    explicit Mutation(BrowserStore& store, std::optional<Animation> animation = std::nullopt)
        : m_store(store)
    {
        if (m_store.m_mutationDepth++ == 0) {
            m_store.m_pendingChange = BrowserStoreChange();
            m_store.m_pendingChange.selectedBefore = m_store.selectedID.get();
            m_store.m_pendingChange.secondaryBefore = m_store.secondaryID.get();
            m_store.m_pendingChange.focusedBefore = m_store.focusedPane.get();
        }
        // The outermost operation's animation wins; an inner one only fills
        // in when the outer operation left it to its parts.
        if (animation && !m_store.m_pendingChange.animation)
            m_store.m_pendingChange.animation = animation;
    }

    ~Mutation()
    {
        if (--m_store.m_mutationDepth > 0)
            return;
        BrowserStoreChange change = std::move(m_store.m_pendingChange);
        m_store.m_pendingChange = BrowserStoreChange();
        change.selectedAfter = m_store.selectedID.get();
        change.secondaryAfter = m_store.secondaryID.get();
        change.focusedAfter = m_store.focusedPane.get();
        if (change.isEmpty())
            return;
        struct Delivering {
            bool& flag;
            explicit Delivering(bool& flag)
                : flag(flag)
            {
                flag = true;
            }
            ~Delivering() { flag = false; }
        } delivering(m_store.m_delivering);
        m_store.m_changes.emit(change);
    }

    Mutation(const Mutation&) = delete;
    Mutation& operator=(const Mutation&) = delete;

private:
    BrowserStore& m_store;
};

}
