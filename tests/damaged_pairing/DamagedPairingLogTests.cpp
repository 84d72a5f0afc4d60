// The whole program started over a damaged log of the phone remote's wrong
// codes: pairing of new phones stays closed, the TV pane of the settings
// says so in French beside "Rouvrir l'appairage", and the person at the
// computer reopens it with the pointer, the line going from the screen.
#include "WholeProgramTest.h"

#include "platform/FileSystem.h"
#include "settings/RemoteSettingsCard.h"
#include "settings/Row.h"
#include "settings/SettingsView.h"
#include "settings/TVSettings.h"
#include "storage/DataFolders.h"
#include "tv/RemotePairingLog.h"
#include "tv/ZelthRemoteServer.h"

#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/scrolledwindow.h>


namespace vantrel {
namespace {

class DamagedPairingLog : public WholeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // There before the remote's server first reads it.
        ASSERT_TRUE(writeAtomically("{\"lockedUntil\": \x01\xFE pas une date", joinPath(dataRoot(), RemotePairingLog::fileName)));
        WholeProgramTest::SetUpTestSuite();
    }

    static bool labelShown(Gtk::Widget& root, const std::string& text)
    {
        return findWidget(root, [&](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            return label && label->is_drawable() && std::string(label->get_text()) == text;
        }) != nullptr;
    }

    // Whether `widget` lies whole inside the visible part of `scroller`.
    static bool wholeInView(Gtk::Widget& widget, Gtk::ScrolledWindow& scroller)
    {
        graphene_rect_t box;
        if (!widget.is_drawable() || !gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(scroller.gobj()), &box))
            return false;
        return box.origin.y >= 0 && box.origin.y + box.size.height <= scroller.get_height() && box.size.height > 0;
    }
};

TEST_F(DamagedPairingLog, theClosedPairingIsSaidInTheTVPaneAndReopenedWithThePointer)
{
    backToWindow();
    ASSERT_TRUE(input().key("ctrl+comma"));
    SettingsWindow* settings = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (settings = shown<SettingsWindow>()) != nullptr; }, 20)) << "the settings window never opened";
    SettingsView& view = settings->view();
    test::RealInput pointer(*settings);
    ASSERT_TRUE(pointer.waitUntilResting(view.rowOf(SettingsPane::tv)));
    ASSERT_TRUE(pointer.clickCentre(view.rowOf(SettingsPane::tv)));
    TVSettings* tv = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return view.currentPane() == SettingsPane::tv && (tv = dynamic_cast<TVSettings*>(view.paneBody())) && tv->is_drawable(); }, 10));
    auto* card = dynamic_cast<RemoteSettingsCard*>(&tv->remoteCard());
    ASSERT_NE(card, nullptr);

    // The server read the damaged log as closed until reopened.
    ZelthRemoteServer& server = ZelthRemoteServer::shared();
    ASSERT_TRUE(server.isClosedUntilReopened());
    EXPECT_NE(server.pairingRefusal("10.0.0.7"), std::nullopt);
    ASSERT_NE(card->closedRow(), nullptr);
    Gtk::Button* reopen = card->reopenButton();
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(std::string(reopen->get_label()), "Rouvrir l'appairage");

    // The wheel brings the line into view, as a person scrolls to it.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(card->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_NE(scroller, nullptr);
    for (int turn = 0; turn < 40 && !wholeInView(*card->closedRow(), *scroller); ++turn)
        ASSERT_TRUE(pointer.click(*scroller, scroller->get_width() / 2.0, scroller->get_height() / 2.0, 5));
    ASSERT_TRUE(test::runUntil([&] { return wholeInView(*card->closedRow(), *scroller); }, 5)) << "the closed pairing never came into view";
    ASSERT_TRUE(pointer.waitUntilResting(*reopen));

    // Said in French, readable on the card, nothing over anything, nothing
    // moving under the pointer.
    EXPECT_TRUE(labelShown(*card, "Appairage fermé"));
    ASSERT_NE(card->closedRow()->detailLabel(), nullptr);
    EXPECT_TRUE(card->closedRow()->detailLabel()->is_drawable());
    EXPECT_NE(std::string(card->closedRow()->detailLabel()->get_text()).find("aucun nouveau téléphone ne peut s'appairer"), std::string::npos);
    EXPECT_TRUE(test::savePicture(*settings, test::picturePath("remote-pairing-closed.png")));
    EXPECT_EQ(test::contrastFaultLines(*card, "appairage fermé"), "");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(*settings)), "");
    EXPECT_EQ(test::joinedFaults(test::overlapFaults(test::drawnTexts(*card), *card)), "");
    EXPECT_EQ(test::joinedFaults(test::hoverFaults(*card)), "");

    ASSERT_TRUE(pointer.clickCentre(*reopen));
    ASSERT_TRUE(test::runUntil([&] { return card->closedRow() == nullptr && !labelShown(*card, "Appairage fermé"); }, 5))
        << "the pairing still shows closed";
    EXPECT_FALSE(server.isClosedUntilReopened());
    EXPECT_EQ(server.pairingRefusal("10.0.0.7"), std::nullopt);
    ASSERT_TRUE(test::waitForFrames(*card));
    EXPECT_TRUE(test::savePicture(*settings, test::picturePath("remote-pairing-reopened.png")));
    EXPECT_EQ(test::contrastFaultLines(*card, "appairage rouvert"), "");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(*settings)), "");
    settings->close();
}

}
}
