// The pairing banner in the real TV window, fed by a real remote server on
// 127.0.0.1 that two phones talk to over TCP.
#include "RemoteTestSupport.h"
#include "TVTestSupport.h"

#include "tv/RemotePairBanner.h"
#include "tv/ZelthRemoteServer.h"

namespace vantrel {
namespace {

using test::runUntil;

// Joins a phone's TCP connection to the banner on screen: a hello makes the server issue a code,
// and the notifications object that the server shares with the test world carries it to the
// window. A test opens the TV window before it looks for the banner, which lives in the window's
// widget tree. The phone's reply and the banner's change arrive separately, so the tests wait for
// each.
class RemotePairBannerTest : public test::TVDisplayTest {
protected:
    RemotePairBannerTest()
    {
        // Switched on before start, since the server is built on these same defaults.
        world.defaults.setBool("remoteEnabled", true);
        server.start();
    }

    // Searches the widget tree by type on each call, so no pointer is kept; null while there is no
    // root view.
    RemotePairBanner* banner()
    {
        auto* root = test::rootView(world.manager);
        return root ? dynamic_cast<RemotePairBanner*>(test::findWidget(*root, [](Gtk::Widget& widget) {
            return dynamic_cast<RemotePairBanner*>(&widget) != nullptr;
        })) : nullptr;
    }

    std::string pairedCode(test::Phone& phone, const std::string& name)
    {
        phone.send({ { "t", "hello" }, { "name", name } });
        auto reply = phone.next();
        EXPECT_TRUE(reply && (*reply)["t"] == "pair");
        // Waiting for the name as well as a code matters with two phones: the first one's code may
        // still be showing when the second asks.
        EXPECT_TRUE(runUntil([&] { return banner()->code() && banner()->device() == name; }, 5));
        return banner()->code().value_or("");
    }

    ZelthRemoteServer server { {
        .defaults = world.defaults,
        .notifications = world.notifications,
        .address = "127.0.0.1",
        .name = "Salon",
        .advertise = false,
    } };
};

TEST_F(RemotePairBannerTest, showsTheNewerOfTwoCodesAndHidesWhenEitherEnds)
{
    openTV();
    ASSERT_NE(banner(), nullptr);
    EXPECT_FALSE(banner()->get_reveal_child());
    EXPECT_FALSE(banner()->code());

    // Held by pointer so that the test can end this connection midway with reset.
    auto first = std::make_unique<test::Phone>(server.port());
    std::string firstCode = pairedCode(*first, "Alpha");
    EXPECT_TRUE(banner()->get_reveal_child());
    EXPECT_EQ(banner()->codeText(), firstCode);
    EXPECT_EQ(banner()->deviceText(), "À taper sur « Alpha »");

    test::Phone second(server.port());
    std::string secondCode = pairedCode(second, "Bêta");
    EXPECT_EQ(banner()->codeText(), secondCode);
    EXPECT_EQ(banner()->deviceText(), "À taper sur « Bêta »");

    // The first phone leaves: its code ends, and the banner goes although
    // the second code is still pending.
    first.reset();
    EXPECT_TRUE(runUntil([&] { return !banner()->get_reveal_child(); }, 5));
    EXPECT_FALSE(banner()->code());
    // The second phone is still connected, so the banner did not go because its session ended.
    EXPECT_EQ(server.sessionCount(), 1u);
}

TEST_F(RemotePairBannerTest, theRightCodeHidesTheBannerAndNamesStayPlainText)
{
    openTV();
    test::Phone phone(server.port());
    std::string code = pairedCode(phone, "<b>Léa</b> & co");
    // Read as markup, the tags would vanish from the text and the bare & would be invalid.
    EXPECT_EQ(banner()->deviceText(), "À taper sur « <b>Léa</b> & co »");
    phone.send({ { "t", "code" }, { "code", code } });
    auto paired = phone.next();
    ASSERT_TRUE(paired);
    EXPECT_EQ((*paired)["t"], "paired");
    EXPECT_TRUE(runUntil([&] { return !banner()->get_reveal_child(); }, 5));
}

TEST_F(RemotePairBannerTest, aPhoneThatGivesNoNameIsCalledTelephone)
{
    openTV();
    test::Phone phone(server.port());
    phone.send({ { "t", "hello" } });
    auto reply = phone.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["t"], "pair");
    // pairedCode cannot serve here, as it waits for the very name the phone sent.
    ASSERT_TRUE(runUntil([&] { return banner()->get_reveal_child() && banner()->code(); }, 5));
    EXPECT_EQ(banner()->deviceText(), "À taper sur « Téléphone »");
}

TEST_F(RemotePairBannerTest, thePointerPassesThroughThePill)
{
    auto& window = openTV();
    // Emitted directly: only the banner's place on screen matters, so no phone is needed.
    world.notifications.pairCode.emit(RemotePairCode { "0420", "Alpha" });
    // get_child_revealed turns true only when the reveal transition has finished, so the pill's
    // position is final when it is measured.
    ASSERT_TRUE(runUntil([&] { return banner()->get_child_revealed(); }, 20));
    auto* pill = banner()->get_child();
    ASSERT_NE(pill, nullptr);
    graphene_point_t inPill = GRAPHENE_POINT_INIT(pill->get_width() / 2.0f, pill->get_height() / 2.0f);
    graphene_point_t inWindow;
    ASSERT_TRUE(gtk_widget_compute_point(pill->gobj(), GTK_WIDGET(window.gobj()), &inPill, &inWindow));
    Gtk::Widget* picked = window.pick(inWindow.x, inWindow.y);
    ASSERT_NE(picked, nullptr);
    // The pick at the pill's centre must find something beneath it, neither the banner nor a
    // widget inside it.
    EXPECT_FALSE(picked == banner() || picked->is_ancestor(*banner()));
}

}
}
