#include "DesignTestSupport.h"

#include "design/Fonts.h"
#include "design/Stylesheets.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>

namespace vantrel::test {

namespace {

// The design tests run with the program's fonts and stylesheets, as the
// program does from its start.
class DesignEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerAppFonts();
        static auto application = Gtk::Application::create("studio.quilm.Vantrel.DesignTests");
        gtk_init();
        installStylesheets();
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new DesignEnvironment);

}

ShownWindow::ShownWindow(Gtk::Widget& content, int width, int height)
    : m_window(std::make_unique<Gtk::Window>())
{
    m_window->set_default_size(width, height);
    m_window->set_child(content);
    m_window->present();
    // Mapped is not yet laid out: on a busy machine the first allocation
    // can come a few frames later.
    EXPECT_TRUE(runUntil([this, &content] { return m_window->get_mapped() && content.get_width() > 0 && content.get_height() > 0; })) << "the window was never laid out";
    // One frame so every child is allocated and drawn.
    runFor(0.05);
}

ShownWindow::~ShownWindow()
{
    m_window->unset_child();
    m_window->destroy();
}

void click(Gtk::Widget& button)
{
    g_signal_emit_by_name(button.gobj(), "clicked");
}

void forEachWidget(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& visit)
{
    visit(root);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        forEachWidget(*child, visit);
}

bool hasAccessibleName(Gtk::Widget& widget, const std::string& name)
{
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
    bool matches = mismatch == nullptr;
    g_free(mismatch);
    return matches;
}

bool hasAnyAccessibleLabel(Gtk::Widget& widget)
{
    return gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
}

Date localDate(int year, int month, int day, int hour, int minute, int second)
{
    GDateTime* time = g_date_time_new_local(year, month, day, hour, minute, second);
    Date date = dateFromSecondsSince1970(static_cast<double>(g_date_time_to_unix(time)));
    g_date_time_unref(time);
    return date;
}

}
