/*
 * Checks when listeners hear of an assignment: Observable compares the new value first,
 * ObservableRef does not.
 */
#include "platform/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel {

TEST(Observable, notifiesOnlyWhenTheValueChanges)
{
    Observable<std::string> title("A");
    int notifications = 0;
    title.changed().connect([&] { ++notifications; });
    EXPECT_FALSE(title.set("A"));
    EXPECT_TRUE(title.set("B"));
    EXPECT_FALSE(title.set("B"));
    title.setSilently("C");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(title.get(), "C");
}

TEST(Observable, objectListsNotifyOnEveryAssignment)
{
    auto tab = std::make_shared<int>(1);
    ObservableRef<std::vector<std::shared_ptr<int>>> children;
    int notifications = 0;
    children.changed().connect([&] { ++notifications; });
    children.set({ tab });
    // Equal content still notifies. This call replaces the list, leaving one entry; modify then
    // appends, giving two entries and three notifications.
    children.set({ tab });
    children.modify([&](auto& list) { list.push_back(tab); });
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(children.get().size(), 2u);
}

}
