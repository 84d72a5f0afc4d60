// A tab dragged in the sidebar with the pointer: the picture that follows
// the pointer is the row itself, and the drop puts the tab under another.
#include "RealInput.h"
#include "SidebarTestSupport.h"

#include "sidebar/SidebarDragState.h"
#include "sidebar/TabList.h"
#include "sidebar/TabRow.h"

#include <gtkmm/dragicon.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

namespace vantrel::test {
namespace {

GtkDragSource* dragSourceOf(Gtk::Widget& widget)
{
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    GtkDragSource* found = nullptr;
    for (guint index = 0; index < g_list_model_get_n_items(controllers) && !found; ++index) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, index));
        if (GTK_IS_DRAG_SOURCE(controller))
            found = GTK_DRAG_SOURCE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

class TabDragTest : public SidebarTest { };

TEST_F(TabDragTest, theDraggedRowIsThePictureUnderThePointer)
{
    auto a = addTab("A", "https://a.example/");
    auto b = addTab("B", "https://b.example/");
    auto* list = Gtk::make_managed<TabList>(store);
    show(*list, 300, 400);
    list->flush();
    TabRow* rowA = list->rowFor(a->id);
    TabRow* rowB = list->rowFor(b->id);
    ASSERT_TRUE(rowA && rowB);
    RealInput input(*window);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());

    GtkDragSource* source = dragSourceOf(*rowA);
    ASSERT_TRUE(source);
    // Grab the row near its left, move onto the other row, hold.
    ASSERT_TRUE(input.drag(*rowA, 40, rowA->get_height() / 2.0, *rowB, rowB->get_width() / 2.0, rowB->get_height() / 2.0, false));
    ASSERT_TRUE(runUntil([&] { return gtk_drag_source_get_drag(source) != nullptr; }, 3)) << "the drag did not start";
    EXPECT_EQ(SidebarDragState::shared().draggingTab.get(), a->id);
    GtkWidget* icon = gtk_drag_icon_get_for_drag(gtk_drag_source_get_drag(source));
    GtkWidget* shown = icon ? gtk_drag_icon_get_child(GTK_DRAG_ICON(icon)) : nullptr;
    ASSERT_TRUE(shown);
    EXPECT_FALSE(GTK_IS_LABEL(shown)) << "the drag shows the tab's id as text";
    ASSERT_TRUE(GTK_IS_PICTURE(shown));
    GdkPaintable* picture = gtk_picture_get_paintable(GTK_PICTURE(shown));
    ASSERT_TRUE(picture);
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(picture), rowA->get_width());
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(picture), rowA->get_height());

    ASSERT_TRUE(input.release());
    // Dropped on the other row: the tab goes under it.
    EXPECT_TRUE(runUntil([&] { return tree() == "B[A]"; }, 3)) << tree();
}

}
}
