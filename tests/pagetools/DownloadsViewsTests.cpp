// The downloads button, the flying icon and the panel over a download store
// in a temporary folder, with real pointer input; the file manager is a
// D-Bus service of the test's own session bus, and the default application a
// desktop file of the test's XDG folders.
#include "FreedWatch.h"
#include "PageToolsTestSupport.h"
#include "TestWaits.h"

#include "design/DecoratedBin.h"
#include "library/DownloadStore.h"
#include "pagetools/DownloadFlyer.h"
#include "pagetools/DownloadRow.h"
#include "pagetools/DownloadsButton.h"
#include "pagetools/DownloadsPanel.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/SaveJSON.h"
#include "web/FileActions.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel::test {
namespace {

// Checks the downloads widgets against a DownloadStore in a temporary folder: entries are put
// straight into the store, with no transfer behind them, and the widgets have to follow. Two
// signals drive the views: the list of items feeds the rows and the ring, and the pulse counter
// starts flights and bumps the button. Entries come newest first, so row and item indexes run
// against the order of insertion. For opening and revealing files, the tests put a small file
// manager on the session bus and a script as default application, which record what they were
// asked to open.
DownloadItem entry(const std::string& name, DownloadItem::State state, double progress = 0, const std::string& source = "127.0.0.1", int64_t bytes = 1234,
    const std::string& path = {})
{
    // Without a path the entry points into a folder that does not exist, so a finished one counts
    // as gone. The random id keeps entries of the same name apart.
    return DownloadItem { .id = Uuid::random(), .name = name, .path = path.empty() ? "/nulle/part/" + name : path, .source = source, .date = now(),
        .state = state, .bytes = bytes, .progress = progress };
}

class DownloadsViewsTest : public PageToolsTest {
protected:
    // The folder belongs to the base fixture, which is built first, so its path is ready when the
    // store is made.
    DownloadsViewsTest()
        : downloads(DownloadStore::Dependencies { m_folder.path() })
    {
    }
    // Runs before the store and the folder are destroyed, so writes still queued find their folder
    // in place.
    ~DownloadsViewsTest() override { SerialQueue::disk().drain(); }

    DownloadStore downloads;
};

// In a layer of 1000 by 700 the flight starts 50 to the right of the middle. Halfway, x and size
// are the plain means, (550 + 210) / 2 = 380 and (44 + 18) / 2 = 31, but y is 343 where a straight
// line would give 483: that is the bulge. The opacity drops over the last 8 % of the way, so at
// 0.96 half of it is left.
TEST(DownloadFlyerGeometryTest, theIconStartsRightOfTheMiddleAndBulgesUpOnItsWay)
{
    DownloadFlyer::Point end { 210, 672 };
    struct Case {
        double t;
        double x;
        double y;
        double size;
    };
    for (auto item : { Case { 0, 550, 294, 44 }, Case { 0.5, 380, 343, 31 }, Case { 1, 210, 672, 18 } }) {
        SCOPED_TRACE(item.t);
        auto frame = DownloadFlyer::frameAt(item.t, 1000, 700, end);
        EXPECT_NEAR(frame.x, item.x, 1e-9);
        EXPECT_NEAR(frame.y, item.y, 1e-9);
        EXPECT_NEAR(frame.size, item.size, 1e-9);
    }
    // Opaque until 92 % of the way, then fading out to nothing on arrival.
    for (auto [t, opacity] : { std::pair { 0.5, 1.0 }, { 0.9, 1.0 }, { 0.96, 0.5 }, { 1.0, 0.0 } })
        EXPECT_NEAR(DownloadFlyer::frameAt(t, 1000, 700, end).opacity, opacity, 1e-9) << t;
    // The easing: slow to leave, quick to land.
    EXPECT_EQ(DownloadFlyer::eased(0), 0);
    // Both ends must be exact, or a flight would start beside its first point or stop short of the
    // button.
    EXPECT_EQ(DownloadFlyer::eased(1), 1);
    EXPECT_LT(DownloadFlyer::eased(0.2), 0.2);
    EXPECT_GT(DownloadFlyer::eased(0.7), 0.8);
}

TEST_F(DownloadsViewsTest, flightsStartWithEachNewDownloadAndLetClicksThrough)
{
    // The layer must take the value it finds as its starting point and fly only for later changes.
    downloads.pulse.set(7); // What the store held before the layer showed.
    int clicks = 0;
    auto* under = Gtk::make_managed<Gtk::Button>("Dessous");
    under->signal_clicked().connect([&] { ++clicks; });
    auto* layers = Gtk::make_managed<Gtk::Overlay>();
    layers->set_child(*under);
    // The landing point is worked out from the layer's size: at a height of 700 it is (210, 672).
    auto* flyer = Gtk::make_managed<DownloadFlyer>(downloads, [](double, double h) { return DownloadFlyer::Point { 210, h - 28 }; });
    layers->add_overlay(*flyer);
    showView(*layers, 1000, 700);
    ASSERT_TRUE(runPast(0.3));
    EXPECT_TRUE(flyer->runs().empty()) << "showing the layer starts nothing";

    for (int index = 0; index < 3; ++index) {
        // Three changes 30 ms apart must give three flights in the air together, not one that
        // starts over.
        downloads.pulse.set(downloads.pulse.get() + 1);
        runFor(0.03);
    }
    EXPECT_EQ(flyer->runs().size(), 3u);
    // A click where the flights pass reaches the button underneath.
    ASSERT_TRUE(clickWidget(*under));
    // The layer lies over the whole button, so the click arrives only if the layer takes no
    // pointer input.
    EXPECT_TRUE(runUntil([&] { return clicks == 1; }, 5));
    auto last = g_get_monotonic_time();
    ASSERT_TRUE(runUntil([&] { return flyer->runs().empty(); }, 3));
    // The clock is in microseconds. The flights had all started before it was read, so what
    // remains of them must be under a second.
    double lived = (g_get_monotonic_time() - last) / 1e6;
    EXPECT_LT(lived, 1.0);
}

TEST_F(DownloadsViewsTest, theButtonDrawsTheRunningProgressAndBumpsWhenAnIconLands)
{
    auto* button = Gtk::make_managed<DownloadsButton>(downloads);
    // Centred, the button keeps its natural 28 by 26; otherwise it would stretch to the 60 by 40
    // given to the view.
    button->set_halign(Gtk::Align::CENTER);
    button->set_valign(Gtk::Align::CENTER);
    showView(*button, 60, 40);
    EXPECT_EQ(button->get_tooltip_text(), "Téléchargements");
    EXPECT_FALSE(button->showsRing());
    EXPECT_FALSE(button->arrowIsAccent());
    EXPECT_EQ(button->get_width(), 28);
    EXPECT_EQ(button->get_height(), 26);

    auto first = entry("a.bin", DownloadItem::State::Active, 0.4);
    downloads.insert(first);
    // Checked without running the loop: the button must follow the store within the insert call
    // itself.
    EXPECT_TRUE(button->showsRing());
    EXPECT_TRUE(button->arrowIsAccent());
    EXPECT_DOUBLE_EQ(button->ringProgress(), 0.4);
    // Only one entry exists here. With 0.2 and then 0.6 beside it, the ring shows the mean, 0.4.
    downloads.items.modify([](std::vector<DownloadItem>& items) { items[0].progress = 0.2; });
    downloads.insert(entry("b.bin", DownloadItem::State::Active, 0.6));
    EXPECT_NEAR(button->ringProgress(), 0.4, 1e-9) << "two downloads at 20 % and 60 %";
    // Counted in, this entry would move the mean to (0.2 + 0.6 + 1) / 3 = 0.6.
    downloads.insert(entry("c.bin", DownloadItem::State::Done, 1));
    EXPECT_NEAR(button->ringProgress(), 0.4, 1e-9) << "a finished download is not in the ring";

    // Waits longer than the delay measured below, so that a bump started by showing the button
    // would have come by now.
    ASSERT_TRUE(runPast(1.0));
    EXPECT_FALSE(button->isBumped()) << "showing the button does not bump it";
    auto start = g_get_monotonic_time();
    downloads.pulse.set(downloads.pulse.get() + 1);
    ASSERT_TRUE(runUntil([&] { return button->isBumped(); }, 2));
    double waited = (g_get_monotonic_time() - start) / 1e6;
    // The bump has to wait for the icon to land, so it may come neither at once nor much later
    // than the flight.
    EXPECT_GE(waited, 0.6);
    EXPECT_LT(waited, 0.8);
    ASSERT_TRUE(runUntil([&] { return !button->isBumped(); }, 1));
    // The scale eases back after the flag has dropped, so it gets a wait of its own and a
    // tolerance.
    EXPECT_TRUE(runUntil([&] { return std::abs(button->faceScale() - 1.0) < 0.01; }, 2));

    // The list is c, b, a, so 1 and 2 are the running ones. Cancelling leaves an entry in its
    // place; were it removed, index 2 would be out of range on the next line.
    downloads.cancel(downloads.items.get()[1].id);
    downloads.cancel(downloads.items.get()[2].id);
    EXPECT_FALSE(button->showsRing());
    EXPECT_FALSE(button->arrowIsAccent());
}

// Taken out of its window (a window closed, a layout changed), the button
// frees everything it drew, its arrow and ring included.
TEST_F(DownloadsViewsTest, aButtonTakenAwayIsFreedWholeWithItsFace)
{
    auto* button = Gtk::make_managed<DownloadsButton>(downloads);
    // In a panel of the window, which lets it go as it goes.
    auto* panel = Gtk::make_managed<DecoratedBin>();
    panel->setChild(button);
    showView(*panel, 60, 40);
    // A running entry brings out the ring, so the ring is among the widgets that have to be freed.
    downloads.insert(entry("a.bin", DownloadItem::State::Active, 0.4));
    FreedWatch watch(*panel);
    // The window lets go of the panel here, and as managed widgets the panel and its button should
    // go with it.
    viewWindow->unset_child();
    ASSERT_TRUE(runUntil([&] { return watch.allFreed(); }, 5)) << "a widget outlived the panel";
    EXPECT_EQ(watch.faults(), "");
}

TEST_F(DownloadsViewsTest, aClickOpensThePanelWhichExistsOnlyWhileItShows)
{
    auto* button = Gtk::make_managed<DownloadsButton>(downloads);
    showView(*button, 400, 500);
    EXPECT_FALSE(button->panel());
    ASSERT_TRUE(clickWidget(*button));
    // The popover can be open before it has been laid out, so the width is awaited too; the next
    // check reads it.
    ASSERT_TRUE(runUntil([&] { return button->isOpen() && button->panel() && button->panel()->get_width() > 0; }, 5));
    EXPECT_EQ(button->panel()->get_width(), DownloadsPanel::width - 28);
    button->popover()->popdown();
    ASSERT_TRUE(runUntil([&] { return !button->isOpen(); }, 5));
    // The panel must be gone as soon as the popover has closed, so panel() is null again and a
    // caller has to test it.
    EXPECT_FALSE(button->panel());
    ASSERT_TRUE(clickWidget(*button));
    EXPECT_TRUE(runUntil([&] { return button->isOpen() && button->panel(); }, 5));
    // A click while the popover is open must close it and not open it again straight away.
    ASSERT_TRUE(clickWidget(*button));
    EXPECT_TRUE(runUntil([&] { return !button->isOpen(); }, 5));
}

TEST_F(DownloadsViewsTest, thePanelShowsEachStateItsOwnWay)
{
    auto* panel = Gtk::make_managed<DownloadsPanel>(downloads);
    showView(*panel, 340, 500);
    EXPECT_TRUE(panel->emptyState().get_visible());
    EXPECT_FALSE(panel->clearButton().get_visible());
    EXPECT_FALSE(panel->scroller().get_visible());

    // Only running downloads: progress bars, the cancel button without
    // hovering, no clear button.
    downloads.insert(entry("en-cours.zip", DownloadItem::State::Active, 0.3));
    auto rows = panel->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(panel->emptyState().get_visible());
    EXPECT_TRUE(rows[0]->progressBar().get_visible());
    EXPECT_DOUBLE_EQ(rows[0]->progressBar().get_fraction(), 0.3);
    EXPECT_FALSE(rows[0]->statusLabel().get_visible());
    EXPECT_TRUE(rows[0]->cancelButton().get_visible());
    EXPECT_EQ(rows[0]->get_tooltip_text(), "en-cours.zip");
    EXPECT_FALSE(panel->clearButton().get_visible());

    // A finished entry whose file is gone, one without a site, a failed one.
    auto done = entry("rapport.pdf", DownloadItem::State::Done, 1, "127.0.0.1", 1234);
    downloads.insert(done);
    downloads.insert(entry("sans-site.txt", DownloadItem::State::Done, 1, "", 12));
    downloads.insert(entry("raté.iso", DownloadItem::State::Failed, 0.5));
    EXPECT_TRUE(panel->clearButton().get_visible());
    // The rows are fetched again because the list has changed. They now read raté.iso,
    // sans-site.txt, rapport.pdf, en-cours.zip, from 0 to 3.
    rows = panel->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->item().name, "raté.iso") << "newest first";
    EXPECT_EQ(rows[0]->statusLabel().get_text(), "Échec ou annulé");
    EXPECT_TRUE(rows[0]->statusLabel().has_css_class("vn-download-failed"));
    EXPECT_DOUBLE_EQ(rows[0]->icon().get_opacity(), 0.4);
    EXPECT_FALSE(rows[0]->cancelButton().get_visible());
    EXPECT_FALSE(rows[0]->revealButton().get_visible());
    // An empty source leaves its place between the two dots. The unit is joined to the number by a
    // no-break space, and the text after the last dot is left unchecked.
    EXPECT_TRUE(std::string(rows[1]->statusLabel().get_text()).starts_with("12\u00a0octets ·  · ")) << rows[1]->statusLabel().get_text();
    EXPECT_TRUE(std::string(rows[2]->statusLabel().get_text()).starts_with("1,2\u00a0ko · 127.0.0.1 · ")) << rows[2]->statusLabel().get_text();
    // The entry took the default path from entry(), where no file exists.
    EXPECT_EQ(rows[2]->iconName(), "system-file-manager") << "a file that is gone shows the file manager's icon";
    EXPECT_EQ(rows[2]->get_tooltip_text(), "Double-clic pour ouvrir · glisser pour déposer ailleurs");

    // The reveal button shows only under the pointer.
    EXPECT_FALSE(rows[2]->revealButton().get_visible());
    // Rows just inserted have no size until the next layout, and the pointer cannot be aimed at
    // them before that.
    ASSERT_TRUE(runUntil([&] { return rows[2]->get_width() > 0 && rows[0]->get_width() > 0; }, 5));
    ASSERT_TRUE(pointAt(*rows[2]));
    ASSERT_TRUE(runUntil([&] { return rows[2]->isHovered(); }, 5));
    EXPECT_TRUE(rows[2]->revealButton().get_visible());
    EXPECT_TRUE(rows[2]->has_css_class("vn-hovered"));
    ASSERT_TRUE(pointAt(*rows[0]));
    ASSERT_TRUE(runUntil([&] { return !rows[2]->isHovered(); }, 5));
    EXPECT_FALSE(rows[2]->revealButton().get_visible());
    EXPECT_FALSE(rows[0]->revealButton().get_visible()) << "never for a failed entry";

    // Any entry drags out as its file.
    for (auto* row : rows) {
        auto content = row->dragContent();
        GValue value = G_VALUE_INIT;
        // The value's type tells the provider what is wanted; the call fails if the row does not
        // offer itself as a file.
        g_value_init(&value, G_TYPE_FILE);
        ASSERT_TRUE(gdk_content_provider_get_value(content->gobj(), &value, nullptr));
        // The path is a new string that must be freed, while the GFile belongs to the value and
        // goes with g_value_unset. A GFile needs no existing file, so entries that are gone or
        // unfinished pass as well.
        char* path = g_file_get_path(G_FILE(g_value_get_object(&value)));
        EXPECT_EQ(std::string(path), row->item().path);
        g_free(path);
        g_value_unset(&value);
    }

    // The cancel button, clicked for real, ends the running entry as failed.
    ASSERT_TRUE(clickWidget(rows[3]->cancelButton()));
    // The rows are asked for anew at each try, as the change may rebuild them. The cancelled entry
    // stays last in the list.
    EXPECT_TRUE(runUntil([&] { return panel->rows()[3]->item().state == DownloadItem::State::Failed; }, 5));
}

TEST_F(DownloadsViewsTest, clearingTheListKeepsOnlyRunningEntriesInTheFile)
{
    downloads.insert(entry("fini.txt", DownloadItem::State::Done, 1));
    downloads.insert(entry("en-cours.bin", DownloadItem::State::Active, 0.5));
    downloads.insert(entry("raté.bin", DownloadItem::State::Failed, 0.1));
    downloads.insert(entry("encore.bin", DownloadItem::State::Active, 0.2));
    auto* panel = Gtk::make_managed<DownloadsPanel>(downloads);
    showView(*panel, 340, 500);
    ASSERT_TRUE(clickWidget(panel->clearButton()));
    ASSERT_TRUE(runUntil([&] { return panel->rows().size() == 2; }, 5));
    EXPECT_FALSE(panel->clearButton().get_visible());
    // The clear reaches the file through the disk queue; read before this, the file could still
    // hold all four entries.
    SerialQueue::disk().drain();
    auto text = readFile(downloads.filePath()).value_or("");
    auto saved = decodeDownloads(text).value_or(std::vector<DownloadItem>());
    ASSERT_EQ(saved.size(), 2u);
    // The file keeps the order of the list: encore.bin was inserted last and comes first.
    EXPECT_EQ(saved[0].name, "encore.bin");
    EXPECT_EQ(saved[1].name, "en-cours.bin");
    // Searches the raw text as well, where an entry that decoding had skipped would still show.
    EXPECT_EQ(text.find("\"done\""), std::string::npos);
    EXPECT_EQ(text.find("\"failed\""), std::string::npos);
}

TEST_F(DownloadsViewsTest, aLongListScrollsInsideItsHeight)
{
    for (int index = 0; index < 60; ++index)
        downloads.insert(entry("fichier-" + std::to_string(index) + ".txt", DownloadItem::State::Done, 1));
    auto* panel = Gtk::make_managed<DownloadsPanel>(downloads);
    showView(*panel, 340, 900);
    runFor(0.2);
    EXPECT_EQ(panel->rows().size(), 60u);
    EXPECT_LE(panel->scroller().get_height(), DownloadsPanel::listHeightLimit);
    auto adjustment = panel->scroller().get_vadjustment();
    // The upper bound is the height of all the rows and the page size is the part in view; a
    // larger upper bound means there is something left to scroll.
    EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size());
}

TEST_F(DownloadsViewsTest, sizesAreCountedInDecimalUnitsAndWrittenInFrench)
{
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // Below 1000 the count is whole, with the singular for 0 and 1; above, one decimal after a
    // comma: 1234 / 1000 = 1.234 gives "1,2 ko". 999949 is the last value that still rounds to
    // 999,9 in ko, and a negative size reads as zero.
    for (auto item : { Case { 0, "0\u00a0octet" }, Case { 1, "1\u00a0octet" }, Case { 999, "999\u00a0octets" }, Case { 1000, "1,0\u00a0ko" },
             Case { 1234, "1,2\u00a0ko" }, Case { 999949, "999,9\u00a0ko" }, Case { 1500000, "1,5\u00a0Mo" }, Case { 3'200'000'000, "3,2\u00a0Go" },
             Case { -5, "0\u00a0octet" } })
        EXPECT_EQ(DownloadRow::sizeText(item.bytes), item.text) << item.bytes;
}

// A file manager on the test's session bus that records what it is asked
// to show.
class FakeFileManager {
public:
    FakeFileManager()
    {
        static const char* xml = "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
                                  "<arg type='as' name='uris' direction='in'/><arg type='s' name='startupId' direction='in'/></method></interface></node>";
        m_info = g_dbus_node_info_new_for_xml(xml, nullptr);
        // Owning a name takes several turns of the main loop. The bus callback registers the
        // object first and the name callback sets owned afterwards, so once owned is true a call
        // finds something to answer it.
        m_owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection* bus, const char*, gpointer data) {
                auto* self = static_cast<FakeFileManager*>(data);
                // The handlers are plain C callbacks and cannot capture, so the object travels as
                // the data pointer and is cast back.
                static const GDBusInterfaceVTable table { [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                                                               GDBusMethodInvocation* invocation, gpointer data) {
                    auto* self = static_cast<FakeFileManager*>(data);
                    GVariantIter* uris = nullptr;
                    const char* startup = nullptr;
                    // The iterator is allocated and must be freed below; the startup string is
                    // only borrowed from the parameters.
                    g_variant_get(parameters, "(as&s)", &uris, &startup);
                    const char* uri = nullptr;
                    // Each URI is borrowed too, so it is copied into the vector while the
                    // parameters are still alive.
                    while (g_variant_iter_next(uris, "&s", &uri))
                        self->shown.push_back(uri);
                    g_variant_iter_free(uris);
                    // An empty reply ends the call; without one the caller would wait until its
                    // time limit.
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                    nullptr, nullptr, {} };
                self->m_registration = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", self->m_info->interfaces[0], &table, self, nullptr, nullptr);
            },
            [](GDBusConnection*, const char*, gpointer data) { static_cast<FakeFileManager*>(data)->owned = true; }, nullptr, this, nullptr);
    }
    ~FakeFileManager()
    {
        // Gives the name back: the test further down that reveals without a file manager counts on
        // nobody holding it.
        g_bus_unown_name(m_owner);
        g_dbus_node_info_unref(m_info);
        runFor(0.1);
    }

    // Set once the bus has granted the name. Tests wait for it before they click.
    bool owned { false };
    // The URIs in the order they were asked for, over all calls.
    std::vector<std::string> shown;

private:
    GDBusNodeInfo* m_info { nullptr };
    guint m_owner { 0 };
    guint m_registration { 0 };
};

TEST_F(DownloadsViewsTest, revealAsksTheFileManagerAndADoubleClickOpensTheDefaultApplication)
{
    // A finished file on disk.
    std::string file = m_folder.file("Compte rendu.txt");
    ASSERT_TRUE(writeAtomically("bonjour", file));
    // Unlike the default entries, this one has its real path, and its 7 bytes are those of
    // "bonjour".
    downloads.insert(entry("Compte rendu.txt", DownloadItem::State::Done, 1, "127.0.0.1", 7, file));

    // The default application of plain text: a script that notes its file.
    std::string marker = m_folder.file("ouvert");
    std::string opener = m_folder.file("ouvreur.sh");
    // The script writes its argument with no line break, so the marker holds exactly the path. The
    // quotes around $1 keep the space in "Compte rendu.txt" from splitting it.
    ASSERT_TRUE(writeAtomically("#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + "'\n", opener));
    // The desktop entry runs the script directly, which needs the execute bit.
    chmod(opener.c_str(), 0700);
    std::string applications = joinPath(g_get_user_data_dir(), "applications");
    ensureDirectory(applications);
    ASSERT_TRUE(writeAtomically("[Desktop Entry]\nType=Application\nName=Ouvreur\nExec=" + opener + " %f\nMimeType=text/plain;inode/directory;\n",
        joinPath(applications, "vantrel-ouvreur.desktop")));
    // Makes the script the default for both types: text for the double-click on the row, folders
    // for the button at the end.
    ASSERT_TRUE(writeAtomically("[Default Applications]\ntext/plain=vantrel-ouvreur.desktop\ninode/directory=vantrel-ouvreur.desktop\n",
        joinPath(g_get_user_config_dir(), "mimeapps.list")));

    FakeFileManager fileManager;
    // A request sent before the name is held would find no file manager on the bus.
    ASSERT_TRUE(runUntil([&] { return fileManager.owned; }, 5));

    auto* panel = Gtk::make_managed<DownloadsPanel>(downloads);
    showView(*panel, 340, 300);
    auto* row = panel->rows().at(0);
    EXPECT_NE(row->iconName(), "system-file-manager") << "the file's own icon";
    // The reveal button is visible only while the row is hovered, so the pointer has to be on the
    // row before the click.
    ASSERT_TRUE(pointAt(*row));
    ASSERT_TRUE(runUntil([&] { return row->revealButton().get_visible(); }, 5));
    runFor(0.2);
    ASSERT_TRUE(clickWidget(row->revealButton()));
    ASSERT_TRUE(runUntil([&] { return !fileManager.shown.empty(); }, 5));
    GFile* asFile = g_file_new_for_path(file.c_str());
    // GLib builds the expected URI, as the space in the file name is written %20 there.
    char* uri = g_file_get_uri(asFile);
    EXPECT_EQ(fileManager.shown.front(), uri);
    g_free(uri);
    g_object_unref(asFile);

    // A double-click on the row opens the file with its application.
    ASSERT_TRUE(clickWidget(row->nameLabel(), 1, 2));
    // The stand-in application writes its marker after creating it.
    ASSERT_TRUE(runUntil([&] { auto text = readFile(marker); return text && !text->empty(); }, 10));
    EXPECT_EQ(readFile(marker), file);

    // "Ouvrir le dossier" opens the user's Downloads folder.
    removeRecursively(marker);
    // The old marker has just been removed; otherwise the wait below would end at once on the text
    // from the double-click.
    ASSERT_TRUE(clickWidget(panel->openFolderButton()));
    // The stand-in application writes its marker after creating it.
    ASSERT_TRUE(runUntil([&] { auto text = readFile(marker); return text && !text->empty(); }, 10));
    EXPECT_EQ(readFile(marker), joinPath(testHome(), "Téléchargements"));
}

TEST_F(DownloadsViewsTest, aDoubleClickOnAnEntryThatIsNotFinishedDoesNothing)
{
    std::string marker = m_folder.file("ouvert");
    std::string file = m_folder.file("partiel.txt");
    // The file really exists, so a missing file cannot be the reason that nothing opens; only the
    // state differs from a finished entry.
    ASSERT_TRUE(writeAtomically("moitié", file));
    downloads.insert(entry("partiel.txt", DownloadItem::State::Failed, 0.5, "127.0.0.1", 3, file));
    downloads.insert(entry("encore.txt", DownloadItem::State::Active, 0.5, "127.0.0.1", 3, file));
    auto* panel = Gtk::make_managed<DownloadsPanel>(downloads);
    showView(*panel, 340, 300);
    for (auto* row : panel->rows()) {
        ASSERT_TRUE(clickWidget(row->nameLabel(), 1, 2));
        // There is no event to wait for when nothing should happen, so each row gets a fixed half
        // second.
        runFor(0.5);
    }
    EXPECT_FALSE(readFile(marker).has_value());
}

TEST(FileActionsTest, withoutAFileManagerRevealOpensTheHoldingFolder)
{
    ensureWebLayer();
    TemporaryFolder folder;
    std::string file = folder.file("seul.txt");
    ASSERT_TRUE(writeAtomically("x", file));
    // Empty until the callback has run, which keeps "not answered yet" apart from the answer
    // false, meaning that no file manager showed the file.
    std::optional<bool> shownByFileManager;
    FileActions::reveal(file, [&](bool byFileManager) { shownByFileManager = byFileManager; });
    ASSERT_TRUE(runUntil([&] { return shownByFileManager.has_value(); }, 10));
    EXPECT_FALSE(*shownByFileManager);
}

}
}
