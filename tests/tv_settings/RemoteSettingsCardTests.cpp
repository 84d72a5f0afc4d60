// The phone remote's settings card in a real window, driven with real
// clicks: the switch starts and stops a real server on 127.0.0.1, and
// "Tout oublier" forgets the trusted phones.
#include "RealInput.h"
#include "SettingsTestSupport.h"

#include "settings/RemoteSettingsCard.h"
#include "settings/Row.h"
#include "settings/SettingsPanes.h"
#include "platform/SerialQueue.h"
#include "tv/TVNotifications.h"
#include "tv/ZelthRemoteServer.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {
namespace {

// Shows the card over a ZelthRemoteServer and checks that a click reaches the server and the
// stored preferences, then comes back to the card as rows that appear or vanish. A test seeds
// world.defaults first, calls show, clicks, and runs the main loop until the expected state is
// reached. Trusted phones live in "remoteTrusted", a map from token hash to name, and their
// pairing days in "remoteTrustedDates" under the same hashes. The fixture's server is built on
// world and notifications, so those two are declared before it.
class RemoteSettingsCardTest : public ::testing::Test {
protected:
    // Members are built before this body runs, but the card and its window are made later, in
    // show, once the toolkit is ready.
    RemoteSettingsCardTest() { test::ensureToolkit(); }

    ~RemoteSettingsCardTest() override
    {
        // The window goes first, while the fixture's own server and preferences still exist;
        // members are destroyed only after this body. The short run of the main loop then lets
        // pending window events be handled.
        shown.reset();
        test::runFor(0.05);
    }

    RemoteSettingsCard& show() { return show(server); }

    RemoteSettingsCard& show(ZelthRemoteServer& shownServer)
    {
        // A managed widget belongs to its parent, so `card` is a plain pointer that is good only
        // as long as `shown` keeps the window.
        card = Gtk::make_managed<RemoteSettingsCard>(shownServer);
        shown = std::make_unique<test::ShownWidget>(*card, 640, 400);
        // Clicks aim at positions on screen, which exist only once the card has been laid out and
        // drawn.
        EXPECT_TRUE(test::waitUntilDrawn(*card));
        return *card;
    }

    // Replaces the whole trusted list. The token of phone "A" is "token of A", and only its hash
    // is stored. No pairing day is written, so rows made from this list have no detail line. Call
    // it before show.
    void trust(const std::vector<std::string>& names)
    {
        // The map sorts by hash, not by name or by the order given, so any order seen on the card
        // is the card's own work.
        std::map<std::string, std::string> store;
        for (const auto& name : names)
            store[remoteTokenHash("token of " + name)] = name;
        world.defaults.setStringDictionary("remoteTrusted", store);
    }

    test::SettingsWorld world;
    TVNotifications notifications;
    // Bound to the loopback address and not advertised, so a test run stays invisible to the local
    // network. Building the server does not start it; the switch does.
    ZelthRemoteServer server { {
        .defaults = world.defaults,
        .notifications = notifications,
        .address = "127.0.0.1",
        .name = "Salon",
        .advertise = false,
    } };
    RemoteSettingsCard* card { nullptr };
    std::unique_ptr<test::ShownWidget> shown;
};

TEST_F(RemoteSettingsCardTest, withNoTrustedPhoneOnlyTheSwitchRowShows)
{
    // The stored list is empty here, so the whole devices row must be absent, not merely blank.
    auto& shownCard = show();
    EXPECT_NE(test::findLabel(shownCard, "Piloter Vantrel Cinéma depuis un téléphone ou une tablette"), nullptr);
    EXPECT_EQ(test::findLabel(shownCard, "Appareils reconnus"), nullptr);
    EXPECT_EQ(shownCard.devicesRow(), nullptr);
    EXPECT_EQ(test::descendants<Row>(shownCard).size(), 1u);
    EXPECT_TRUE(test::hasAccessibleName(shownCard.enabledSwitch(), "Piloter Vantrel Cinéma depuis un téléphone ou une tablette"));
    // The Linux wording of the local network note.
    auto rows = test::descendants<Row>(shownCard);
    // The detail label can be null, so it is asserted before its text is read.
    ASSERT_TRUE(rows[0]->detailLabel());
    std::string detail = rows[0]->detailLabel()->get_text();
    EXPECT_EQ(detail.find("macOS"), std::string::npos);
    EXPECT_NE(detail.find("pare-feu"), std::string::npos);
}

TEST_F(RemoteSettingsCardTest, pairingClosedAfterTheLogWasRemovedIsSaidAndReopenedWithARealClick)
{
    // A log of wrong codes was kept in this profile, and is gone.
    std::string path = world.folder.file(RemotePairingLog::fileName);
    // The preferences name a log file that this test never creates, and that mismatch is what
    // makes the next server start out closed.
    world.defaults.setStringArray(ZelthRemoteServer::pairingLogsKey, { path });
    // A second server is needed because the fixture's own was built before the key above was
    // written. This one also gets a data folder.
    ZelthRemoteServer closed { {
        .defaults = world.defaults,
        .notifications = notifications,
        .address = "127.0.0.1",
        .name = "Salon",
        .advertise = false,
        .dataFolder = world.folder.path(),
    } };
    ASSERT_TRUE(closed.isClosedUntilReopened());
    // One known phone is added so the test can show that closed pairing leaves existing phones
    // listed.
    trust({ "A" });
    auto& shownCard = show(closed);
    ASSERT_NE(shownCard.closedRow(), nullptr);
    EXPECT_NE(test::findLabel(shownCard, "Appairage fermé"), nullptr);
    ASSERT_NE(shownCard.closedRow()->detailLabel(), nullptr);
    std::string detail = shownCard.closedRow()->detailLabel()->get_text();
    EXPECT_NE(detail.find("aucun nouveau téléphone"), std::string::npos) << detail;
    EXPECT_NE(detail.find("Les appareils reconnus fonctionnent toujours"), std::string::npos) << detail;
    ASSERT_NE(shownCard.reopenButton(), nullptr);
    EXPECT_EQ(std::string(shownCard.reopenButton()->get_label()), "Rouvrir l'appairage");
    // The phones already paired are still listed.
    ASSERT_NE(shownCard.devicesRow(), nullptr);

    ASSERT_TRUE(test::input::click(*shownCard.reopenButton()));
    EXPECT_TRUE(test::runUntil([&] { return shownCard.closedRow() == nullptr; }, 5));
    EXPECT_EQ(test::findLabel(shownCard, "Appairage fermé"), nullptr);
    EXPECT_FALSE(closed.isClosedUntilReopened());
    // An empty answer means that a phone at this address would not be refused.
    EXPECT_EQ(closed.pairingRefusal("10.0.0.1"), std::nullopt);
    EXPECT_NE(shownCard.devicesRow(), nullptr);
    // The reopened log lands before the profile's folder goes.
    SerialQueue::disk().drain();
}

TEST_F(RemoteSettingsCardTest, trustedPhonesAreListedInOrderAndForgottenWithARealClick)
{
    // Given out of order on purpose: the card has to show "A · B · C".
    trust({ "C", "A", "B" });
    auto& shownCard = show();
    ASSERT_NE(shownCard.devicesRow(), nullptr);
    ASSERT_NE(shownCard.devicesRow()->detailLabel(), nullptr);
    EXPECT_EQ(std::string(shownCard.devicesRow()->detailLabel()->get_text()), "A · B · C");
    // Each phone has its own line; no pairing day is known for these.
    ASSERT_EQ(shownCard.deviceRows().size(), 3u);
    EXPECT_EQ(std::string(shownCard.deviceRows()[0]->titleLabel().get_text()), "A");
    // trust stores no date, and the row then has no detail label at all, instead of an empty one.
    EXPECT_EQ(shownCard.deviceRows()[0]->detailLabel(), nullptr);
    ASSERT_NE(shownCard.forgetButton(), nullptr);
    EXPECT_TRUE(test::hasAccessibleName(*shownCard.forgetButton(), "Tout oublier")
        || std::string(shownCard.forgetButton()->get_label()) == "Tout oublier");

    ASSERT_TRUE(test::input::click(*shownCard.forgetButton()));
    // The row disappears on a later turn of the main loop, so the test waits for it.
    EXPECT_TRUE(test::runUntil([&] { return shownCard.devicesRow() == nullptr; }, 5));
    EXPECT_EQ(test::findLabel(shownCard, "Appareils reconnus"), nullptr);
    // The key itself is removed; an empty map left behind would fail here.
    EXPECT_FALSE(world.defaults.has("remoteTrusted"));
    EXPECT_TRUE(shownCard.devices().empty());
    EXPECT_TRUE(shownCard.deviceRows().empty());
    EXPECT_EQ(test::descendants<Row>(shownCard).size(), 1u);
}

TEST_F(RemoteSettingsCardTest, eachPhoneIsListedWithItsPairingDayAndForgottenAloneWithARealClick)
{
    // Two phones of one name paired on different days, and one paired
    // before pairing days were kept.
    std::map<std::string, std::string> store {
        { remoteTokenHash("first"), "iPhone de Léa" },
        { remoteTokenHash("second"), "iPhone de Léa" },
        { remoteTokenHash("third"), "iPad du salon" },
    };
    world.defaults.setStringDictionary("remoteTrusted", store);
    // Dates share the hash of their phone as key. "third" gets none, to stand for the phone
    // without a known day.
    world.defaults.setStringDictionary("remoteTrustedDates", {
        { remoteTokenHash("first"), "2026-03-02T12:00:00Z" },
        { remoteTokenHash("second"), "2026-11-20T12:00:00Z" },
    });
    auto& shownCard = show();
    ASSERT_EQ(shownCard.deviceRows().size(), 3u);
    auto titleOf = [](Row* row) { return std::string(row->titleLabel().get_text()); };
    // Returns "" when there is no detail label, so the dateless phone can be compared like the
    // others.
    auto detailOf = [](Row* row) { return row->detailLabel() ? std::string(row->detailLabel()->get_text()) : std::string(); };
    // Rows sort by name, and "iPad" comes before "iPhone". The two phones with one name follow
    // their pairing day, March before November.
    EXPECT_EQ(titleOf(shownCard.deviceRows()[0]), "iPad du salon");
    EXPECT_EQ(detailOf(shownCard.deviceRows()[0]), "");
    EXPECT_EQ(titleOf(shownCard.deviceRows()[1]), "iPhone de Léa");
    EXPECT_TRUE(detailOf(shownCard.deviceRows()[1]).starts_with("Associé le ")) << detailOf(shownCard.deviceRows()[1]);
    EXPECT_NE(detailOf(shownCard.deviceRows()[1]).find("mars 2026"), std::string::npos) << detailOf(shownCard.deviceRows()[1]);
    EXPECT_NE(detailOf(shownCard.deviceRows()[2]).find("novembre 2026"), std::string::npos) << detailOf(shownCard.deviceRows()[2]);
    for (size_t index = 0; index < 3; ++index) {
        ASSERT_NE(shownCard.forgetButton(index), nullptr);
        // The button's accessible name carries the phone's name, since a bare "forget" repeated on
        // each row would not say which one goes.
        EXPECT_TRUE(test::hasAccessibleName(*shownCard.forgetButton(index), "Oublier « " + titleOf(shownCard.deviceRows()[index]) + " »")) << index;
    }

    // The older of the two iPhones goes; the other phones stay, in the
    // store and on screen.
    test::RealInput input(shown->window());
    ASSERT_TRUE(input.available());
    // The row is inspected after the card has dropped it. The extra reference keeps the widget
    // alive until then; without it, get_parent could read freed memory.
    Row* removed = shownCard.deviceRows()[1];
    test::KeepAlive kept(*removed);
    ASSERT_TRUE(input.clickCentre(*shownCard.forgetButton(1)));
    ASSERT_TRUE(test::runUntil([&] { return shownCard.deviceRows().size() == 2; }, 5));
    EXPECT_EQ(removed->get_parent(), nullptr);
    auto remaining = world.defaults.stringDictionary("remoteTrusted");
    ASSERT_TRUE(remaining);
    EXPECT_EQ(*remaining, (std::map<std::string, std::string> {
        { remoteTokenHash("second"), "iPhone de Léa" },
        { remoteTokenHash("third"), "iPad du salon" },
    }));
    // The pairing day has to go with its phone, otherwise dates would pile up for hashes nobody
    // uses.
    EXPECT_EQ(world.defaults.stringDictionary("remoteTrustedDates"),
        (std::map<std::string, std::string> { { remoteTokenHash("second"), "2026-11-20T12:00:00Z" } }));
    // isTrusted takes the token itself, "first", while the store holds its hash. The running
    // server follows the change without a restart.
    EXPECT_FALSE(server.isTrusted("first"));
    EXPECT_TRUE(server.isTrusted("second"));
    EXPECT_TRUE(server.isTrusted("third"));
    EXPECT_EQ(std::string(shownCard.devicesRow()->detailLabel()->get_text()), "iPad du salon · iPhone de Léa");
    EXPECT_EQ(titleOf(shownCard.deviceRows()[0]), "iPad du salon");
    EXPECT_EQ(titleOf(shownCard.deviceRows()[1]), "iPhone de Léa");
    EXPECT_NE(detailOf(shownCard.deviceRows()[1]).find("novembre 2026"), std::string::npos);
    for (auto* row : shownCard.deviceRows())
        EXPECT_TRUE(row->get_mapped());

    // Forgetting the last two one by one leaves only the switch row.
    ASSERT_TRUE(input.clickCentre(*shownCard.forgetButton(0)));
    ASSERT_TRUE(test::runUntil([&] { return shownCard.deviceRows().size() == 1; }, 5));
    EXPECT_EQ(std::string(shownCard.devicesRow()->detailLabel()->get_text()), "iPhone de Léa");
    // Index 0 again: the rows move up after each removal, so the last phone is now the first row.
    ASSERT_TRUE(input.clickCentre(*shownCard.forgetButton(0)));
    ASSERT_TRUE(test::runUntil([&] { return shownCard.devicesRow() == nullptr; }, 5));
    EXPECT_TRUE(shownCard.deviceRows().empty());
    EXPECT_EQ(test::descendants<Row>(shownCard).size(), 1u);
    EXPECT_FALSE(world.defaults.has("remoteTrusted"));
    EXPECT_FALSE(world.defaults.has("remoteTrustedDates"));
}

TEST_F(RemoteSettingsCardTest, theSwitchStartsAndStopsTheServer)
{
    auto& shownCard = show();
    EXPECT_FALSE(shownCard.enabledSwitch().get_active());
    ASSERT_TRUE(test::input::click(shownCard.enabledSwitch()));
    EXPECT_TRUE(test::runUntil([&] { return server.isRunning(); }, 5));
    EXPECT_TRUE(world.defaults.boolForKey("remoteEnabled"));
    // The port is needed for the connection below, and zero would mean that nothing is listening.
    ASSERT_NE(server.port(), 0);

    // A phone connects; turning the switch off closes it with the listener.
    int phone = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(phone, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // connect can return as soon as the system has queued the connection; the session is counted
    // once the server has accepted it, so this has to be waited for.
    EXPECT_TRUE(test::runUntil([&] { return server.sessionCount() == 1; }, 5));

    ASSERT_TRUE(test::input::click(shownCard.enabledSwitch()));
    EXPECT_TRUE(test::runUntil([&] { return !server.isRunning(); }, 5));
    EXPECT_FALSE(world.defaults.boolForKey("remoteEnabled"));
    EXPECT_EQ(server.sessionCount(), 0u);
    char byte;
    // Zero from recv means the other side closed the connection in order. An error would be -1,
    // and a byte received would be 1.
    EXPECT_EQ(::recv(phone, &byte, 1, 0), 0);
    ::close(phone);
}

TEST_F(RemoteSettingsCardTest, showingTheStoredValueStartsNothing)
{
    // Stored before show, so the switch is already on when the card first appears. Setting its
    // initial state must not count as a click by the user.
    world.defaults.setBool("remoteEnabled", true);
    auto& shownCard = show();
    EXPECT_TRUE(shownCard.enabledSwitch().get_active());
    EXPECT_FALSE(server.isRunning());
}

TEST_F(RemoteSettingsCardTest, theInstalledFactoryGivesTheTVPaneThisCard)
{
    installRemoteSettingsCard();
    ASSERT_TRUE(SettingsPanes::tvRemoteCard);
    // The box becomes the parent of the managed card and so destroys it at the end of the test.
    Gtk::Box holder;
    auto* widget = SettingsPanes::tvRemoteCard(world.context);
    ASSERT_NE(widget, nullptr);
    holder.append(*widget);
    EXPECT_NE(dynamic_cast<RemoteSettingsCard*>(widget), nullptr);
    // The factory is a static shared by the whole program; left in place, it would change the
    // panes that later tests build.
    SettingsPanes::tvRemoteCard = nullptr;
}

}
}
