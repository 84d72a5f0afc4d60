// The phone remote's server over real TCP connections on 127.0.0.1, with
// its clock and timers on a timeline the tests move by hand.
#include "RemoteTestSupport.h"
#include "TestSupport.h"

#include "browser/DamagedFileNotice.h"
#include "platform/DamagedFileReports.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "tv/TVNotifications.h"
#include "tv/ZelthRemoteServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <random>

#include <unistd.h>

namespace vantrel {
namespace {

using nlohmann::json;

class RemoteServerTest : public ::testing::Test {
protected:
    RemoteServerTest()
    {
        defaults.setBool("remoteEnabled", true);
        server.tvControl = ZelthRemoteServer::TVControl {
            .isOpen = [this] { return tvOpen; },
            .open = [this] {
                calls.push_back("open");
                tvOpen = true;
            },
            .close = [this] {
                calls.push_back("close");
                tvOpen = false;
            },
            .handle = [this](TVCommand command) { calls.push_back(std::string(wireName(command))); },
        };
        notifications.pairCode.connect([this](const std::optional<RemotePairCode>& code) { codes.push_back(code); });
        notifications.remoteAsk.connect([this](const std::string& question) { asks.push_back({ timeline.elapsed(), question }); });
        notifications.remoteHome.connect([this] { calls.push_back("remoteHome"); });
    }

    // The pairing log's writes land before the folder goes.
    ~RemoteServerTest() override { SerialQueue::disk().drain(); }

    ZelthRemoteServer::Dependencies dependencies()
    {
        return ZelthRemoteServer::Dependencies {
            .defaults = defaults,
            .notifications = notifications,
            .showToast = [this](const Toast& toast) { toasts.push_back(toast); },
            .address = "127.0.0.1",
            .clock = [this] { return timeline.now(); },
            .schedule = [this](double delay, std::function<void()> work) { return timeline.schedule(delay, std::move(work)); },
            .random = [this](uint8_t* buffer, size_t count) { return randomWorks && ZelthRemoteServer::systemRandom(buffer, count); },
            .name = "Salon",
            .advertise = false,
            .dataFolder = folder.path(),
        };
    }

    uint16_t started()
    {
        server.start();
        EXPECT_TRUE(server.isRunning());
        return server.port();
    }

    // A phone on this machine; `from` plays another device's address.
    std::unique_ptr<test::Phone> connect(const std::string& from = {})
    {
        return connectTo(server, from);
    }

    // A phone of `target`, another server than the test's own.
    std::unique_ptr<test::Phone> connectTo(ZelthRemoteServer& target, const std::string& from = {})
    {
        auto phone = std::make_unique<test::Phone>(target.port(), from);
        size_t before = target.sessionCount();
        EXPECT_TRUE(test::runUntil([&] { return target.sessionCount() > before; }, 10)) << "the server never took the connection";
        return phone;
    }

    // A phone that said hello and got "pair"; the code shown is returned.
    std::string helloForCode(test::Phone& phone, const std::string& name = "iPhone de Léa")
    {
        phone.send({ { "t", "hello" }, { "name", name } });
        auto reply = phone.next();
        EXPECT_TRUE(reply && (*reply)["t"] == "pair") << (reply ? reply->dump() : "nothing");
        EXPECT_TRUE(!codes.empty() && codes.back());
        return !codes.empty() && codes.back() ? codes.back()->code : std::string();
    }

    static std::string wrongCode(const std::string& code)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%04d", (std::stoi(code) + 1) % 10000);
        return text;
    }

    // A token trusted by the store, as an earlier pairing leaves it.
    std::string trustedToken(const std::string& name = "Téléphone")
    {
        return *server.issueToken(name);
    }

    std::unique_ptr<test::Phone> trustedPhone()
    {
        auto token = trustedToken();
        auto phone = connect();
        phone->send({ { "t", "hello" }, { "token", token } });
        auto reply = phone->next();
        EXPECT_TRUE(reply && (*reply)["t"] == "welcome");
        return phone;
    }

    // Sends a message that sets a timer, and waits until the server has
    // read it.
    void sendAndWaitForTimer(test::Phone& phone, const json& message)
    {
        size_t before = timeline.pending();
        phone.send(message);
        EXPECT_TRUE(test::runUntil([&] { return timeline.pending() > before; }, 10)) << message.dump();
    }

    static std::vector<std::string> typesOf(const std::vector<json>& messages)
    {
        std::vector<std::string> types;
        for (const auto& message : messages)
            types.push_back(message.value("t", ""));
        return types;
    }

    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    TVNotifications notifications;
    test::Timeline timeline;
    bool randomWorks { true };
    bool tvOpen { false };
    std::vector<std::string> calls;
    std::vector<std::optional<RemotePairCode>> codes;
    std::vector<std::pair<double, std::string>> asks;
    std::vector<Toast> toasts;
    ZelthRemoteServer server { dependencies() };
};

TEST_F(RemoteServerTest, aNewPhonePairsWithTheCodeShownAndIsWelcomedByItsTokenLater)
{
    started();
    auto phone = connect();
    std::string code = helloForCode(*phone, "iPhone de Léa");
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(codes.back()->device, "iPhone de Léa");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "Code télécommande : " + code);
    EXPECT_EQ(toasts[0].subtitle, "À taper sur « iPhone de Léa »");
    EXPECT_EQ(toasts[0].duration, 60.0);
    EXPECT_EQ(toasts[0].style, Toast::Style::zelth);

    phone->send({ { "t", "code" }, { "code", code } });
    auto paired = phone->next();
    ASSERT_TRUE(paired);
    EXPECT_EQ((*paired)["t"], "paired");
    EXPECT_EQ((*paired)["name"], "Salon");
    EXPECT_EQ((*paired)["tv"], false);
    std::string token = (*paired)["token"];
    EXPECT_EQ(token.size(), 44u);
    // Only the token's digest is stored, under the phone's name.
    auto store = defaults.stringDictionary("remoteTrusted");
    ASSERT_TRUE(store);
    EXPECT_EQ(*store, (std::map<std::string, std::string> { { remoteTokenHash(token), "iPhone de Léa" } }));
    EXPECT_EQ(codes.back(), std::nullopt);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].title, "« iPhone de Léa » est votre télécommande");
    EXPECT_EQ(toasts[1].subtitle, "Vantrel Cinéma se pilote depuis l'appareil");

    sendAndWaitForTimer(*phone, { { "t", "cmd" }, { "c", "open" } });
    timeline.advance(0.4);
    auto state = phone->next();
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["t"], "state");
    EXPECT_EQ((*state)["tv"], true);
    EXPECT_EQ(calls, (std::vector<std::string> { "open" }));

    auto later = connect();
    later->send({ { "t", "hello" }, { "name", "iPhone de Léa" }, { "token", token } });
    auto welcome = later->next();
    ASSERT_TRUE(welcome);
    EXPECT_EQ(*welcome, (json { { "t", "welcome" }, { "name", "Salon" }, { "tv", true } }));
}

TEST_F(RemoteServerTest, tokenHashesAndTheStoreShape)
{
    EXPECT_EQ(remoteTokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto token = trustedToken("A");
    EXPECT_TRUE(server.isTrusted(token));
    // Case and a trailing space matter; empty and absent tokens are never
    // trusted.
    std::string upper = token;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(server.isTrusted(upper));
    EXPECT_FALSE(server.isTrusted(token + " "));
    EXPECT_FALSE(server.isTrusted(std::string()));
    EXPECT_FALSE(server.isTrusted(std::nullopt));

    // A store of another shape trusts nobody, and the next pairing writes
    // a store with the new entry only.
    defaults.setObject("remoteTrusted", json { { remoteTokenHash(token), 3 } });
    EXPECT_FALSE(server.isTrusted(token));
    EXPECT_TRUE(server.trustedDevices().empty());
    auto next = trustedToken("B");
    EXPECT_EQ(defaults.stringDictionary("remoteTrusted")->size(), 1u);
    EXPECT_TRUE(server.isTrusted(next));

    defaults.remove("remoteTrusted");
    trustedToken("iPhone");
    trustedToken("Zed");
    trustedToken("Alpha");
    trustedToken("Zed");
    EXPECT_EQ(server.trustedDevices(), (std::vector<std::string> { "Alpha", "Zed", "Zed", "iPhone" }));
}

TEST_F(RemoteServerTest, eachPairingKeepsItsDayAndOnePhoneIsForgottenAlone)
{
    auto zedFirst = trustedToken("Zed");
    timeline.advance(10);
    auto alpha = trustedToken("Alpha");
    timeline.advance(10);
    auto zedSecond = trustedToken("Zed");
    auto entries = server.trustedDeviceEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Alpha");
    EXPECT_EQ(entries[1].digest, remoteTokenHash(zedFirst));
    EXPECT_EQ(entries[2].digest, remoteTokenHash(zedSecond));
    EXPECT_EQ(entries[1].pairedAt, wholeSeconds(timeline.now() - std::chrono::seconds(20)));
    // The trust store keeps its shape: digests to names.
    EXPECT_EQ(defaults.stringDictionary("remoteTrusted")->size(), 3u);

    server.forgetDevice(remoteTokenHash(zedFirst));
    EXPECT_FALSE(server.isTrusted(zedFirst));
    EXPECT_TRUE(server.isTrusted(zedSecond));
    EXPECT_TRUE(server.isTrusted(alpha));
    EXPECT_EQ(server.trustedDevices(), (std::vector<std::string> { "Alpha", "Zed" }));
    EXPECT_FALSE(defaults.stringDictionary("remoteTrustedDates")->contains(remoteTokenHash(zedFirst)));
    // An unknown digest changes nothing.
    server.forgetDevice("inconnu");
    EXPECT_EQ(server.trustedDevices().size(), 2u);

    // Dates of another shape or unreadable are unknown days, never an
    // error; the names still list.
    defaults.setObject("remoteTrustedDates", json { { remoteTokenHash(alpha), 5 } });
    entries = server.trustedDeviceEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].pairedAt);
    defaults.setStringDictionary("remoteTrustedDates", { { remoteTokenHash(alpha), "hier" } });
    EXPECT_FALSE(server.trustedDeviceEntries()[0].pairedAt);

    server.forgetAllDevices();
    EXPECT_FALSE(defaults.has("remoteTrusted"));
    EXPECT_FALSE(defaults.has("remoteTrustedDates"));
    EXPECT_TRUE(server.trustedDeviceEntries().empty());
}

TEST_F(RemoteServerTest, pairingCodesAreFourDigitsOfTheRandomNumber)
{
    struct Case {
        uint32_t random;
        const char* code;
    } cases[] = { { 0, "0000" }, { 7, "0007" }, { 999, "0999" }, { 1234567, "4567" }, { 10005, "0005" }, { 4294967295u, "7295" } };
    for (const auto& c : cases) {
        ZelthRemoteServer::Dependencies fixed = dependencies();
        fixed.random = [value = c.random](uint8_t* buffer, size_t count) {
            for (size_t index = 0; index < count; ++index)
                buffer[index] = index < 4 ? static_cast<uint8_t>(value >> (8 * index)) : 0;
            return true;
        };
        ZelthRemoteServer other(fixed);
        EXPECT_EQ(other.makePairingCode(), c.code) << c.random;
    }
}

TEST_F(RemoteServerTest, twoMessagesInOneReadAndOneSplitAcrossReads)
{
    started();
    auto phone = connect();
    phone->sendBytes("{\"t\":\"hello\"}\n\n{\"t\":\"hello\",\"name\":\"B\"}\n");
    auto first = phone->next();
    auto second = phone->next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["t"], "pair");
    EXPECT_EQ((*second)["t"], "pair");
    ASSERT_EQ(codes.size(), 2u);
    // A phone that gives no name is called what it is.
    EXPECT_EQ(codes[0]->device, "Téléphone");
    EXPECT_EQ(codes[1]->device, "B");

    phone->sendBytes("{\"t\":\"hel");
    EXPECT_TRUE(phone->drain().empty());
    phone->sendBytes("lo\",\"name\":\"C\"}\n");
    auto third = phone->next();
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)["t"], "pair");
    EXPECT_EQ(codes.back()->device, "C");
}

TEST_F(RemoteServerTest, sixtyFourKilobytesWithoutALineFeedCloseTheConnection)
{
    started();
    auto phone = connect();
    phone->sendBytes(std::string(65000, 'a'));
    EXPECT_TRUE(phone->waitUntilClosed());
    EXPECT_EQ(server.sessionCount(), 0u);
}

TEST_F(RemoteServerTest, namesAreCutToSixtyCharactersAndDefaultToTelephone)
{
    started();
    auto phone = connect();
    std::string longName;
    for (int index = 0; index < 100; ++index)
        longName += "é";
    helloForCode(*phone, longName);
    std::string expected;
    for (int index = 0; index < 60; ++index)
        expected += "é";
    EXPECT_EQ(codes.back()->device, expected);
    phone->send({ { "t", "hello" }, { "name", 42 } });
    ASSERT_TRUE(phone->next()) << "the hello with a name that is no text was never answered";
    EXPECT_EQ(codes.back()->device, "Téléphone");
}

TEST_F(RemoteServerTest, fourBadCodesThenDeniedAndTheCloseAndNothingHeardAfter)
{
    started();
    auto phone = connect();
    std::string code = helloForCode(*phone);
    for (int attempt = 0; attempt < 4; ++attempt) {
        phone->send({ { "t", "code" }, { "code", wrongCode(code) } });
        auto reply = phone->next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, (json { { "t", "badcode" } }));
    }
    // The fifth wrong code, then the right one in the same read: the
    // denial ends the conversation.
    phone->sendBytes(json({ { "t", "code" }, { "code", wrongCode(code) } }).dump() + "\n" + json({ { "t", "code" }, { "code", code } }).dump() + "\n");
    auto denied = phone->next();
    ASSERT_TRUE(denied);
    EXPECT_EQ(*denied, (json { { "t", "denied" }, { "reason", "Trop d'essais. Relancez la connexion pour obtenir un nouveau code." } }));
    EXPECT_TRUE(phone->drain().empty());
    EXPECT_FALSE(phone->isClosed());
    EXPECT_FALSE(defaults.has("remoteTrusted"));

    timeline.advance(0.3);
    EXPECT_TRUE(phone->waitUntilClosed());
    EXPECT_EQ(codes.back(), std::nullopt);
    EXPECT_EQ(server.sessionCount(), 0u);
}

TEST_F(RemoteServerTest, tenWrongCodesAcrossConnectionsLockNewPhonesButATokenIsStillWelcomed)
{
    started();
    std::string token = trustedToken();
    auto wrongTimes = [&](test::Phone& phone, const std::string& code, int count) {
        std::vector<std::string> replies;
        for (int attempt = 0; attempt < count; ++attempt) {
            phone.send({ { "t", "code" }, { "code", wrongCode(code) } });
            auto reply = phone.next();
            replies.push_back(reply ? reply->value("t", "") : "nothing");
        }
        return replies;
    };
    auto first = connect();
    auto second = connect();
    auto third = connect();
    std::string firstCode = helloForCode(*first);
    std::string secondCode = helloForCode(*second);
    std::string thirdCode = helloForCode(*third);
    EXPECT_EQ(wrongTimes(*first, firstCode, 4), std::vector<std::string>(4, "badcode"));
    EXPECT_EQ(wrongTimes(*second, secondCode, 4), std::vector<std::string>(4, "badcode"));
    EXPECT_FALSE(server.isLocked());
    EXPECT_EQ(wrongTimes(*third, thirdCode, 2), (std::vector<std::string> { "badcode", "denied" }));
    EXPECT_TRUE(server.isLocked());

    // A right code typed on a connection that got its code before the lock
    // still pairs.
    first->send({ { "t", "code" }, { "code", firstCode } });
    auto paired = first->next();
    ASSERT_TRUE(paired);
    EXPECT_EQ((*paired)["t"], "paired");

    auto newcomer = connect();
    newcomer->send({ { "t", "hello" }, { "name", "Intrus" } });
    auto denied = newcomer->next();
    ASSERT_TRUE(denied);
    EXPECT_EQ(*denied, (json { { "t", "denied" }, { "reason", "Trop d'essais récents. Réessayez dans un quart d'heure." } }));
    timeline.advance(0.3);
    EXPECT_TRUE(newcomer->waitUntilClosed());

    auto known = connect();
    known->send({ { "t", "hello" }, { "token", token } });
    auto welcome = known->next();
    ASSERT_TRUE(welcome);
    EXPECT_EQ((*welcome)["t"], "welcome");

    // The lock ends 900 s after the tenth wrong code; then another device
    // gets a code (this one has had its day's wrong codes).
    timeline.advance(899);
    EXPECT_TRUE(server.isLocked());
    timeline.advance(1);
    EXPECT_FALSE(server.isLocked());
    auto afterwards = connect("127.0.0.2");
    helloForCode(*afterwards);
}

TEST_F(RemoteServerTest, locksGrowWithEachSeriesWhateverThePaceAndARightCodeEndsTheSeries)
{
    // Ten wrong codes an hour apart lock as surely as ten in a row: a pause
    // forgets nothing. Each series' lock is four times the one before.
    const double expected[] = { 900, 3600, 14400, 57600, 230400, 921600 };
    for (double duration : expected) {
        for (int index = 0; index < 10; ++index) {
            EXPECT_FALSE(server.isLocked()) << duration;
            server.recordFailure("10.0.0." + std::to_string(index));
            if (index < 9)
                timeline.advance(3600);
        }
        EXPECT_TRUE(server.isLocked()) << duration;
        EXPECT_EQ(server.pairingRefusal("10.9.9.9"), duration <= 900 ? "Trop d'essais récents. Réessayez dans un quart d'heure." : "Trop d'essais récents. Réessayez plus tard.");
        timeline.advance(duration - 1);
        EXPECT_TRUE(server.isLocked()) << duration;
        timeline.advance(1);
        EXPECT_FALSE(server.isLocked()) << duration;
        // A day without wrong codes forgets nothing either.
        timeline.advance(ZelthRemoteServer::dayLength);
    }
    // Wrong codes typed during a lock count toward the next series, whose
    // longer lock pushes the end further.
    for (int index = 0; index < 10; ++index)
        server.recordFailure("10.0.1." + std::to_string(index));
    timeline.advance(60);
    for (int index = 0; index < 10; ++index)
        server.recordFailure("10.0.2." + std::to_string(index));
    EXPECT_EQ(server.pairingClosedUntil("10.9.9.9"), timeline.now() + std::chrono::seconds(static_cast<int64_t>(ZelthRemoteServer::lockDurationFor(8))));

    // A phone paired with its right code starts the series afresh: the
    // lock running ends as it was set, the next one is 900 s again.
    server.pairingSucceeded();
    timeline.advance(ZelthRemoteServer::lockDurationFor(8));
    EXPECT_FALSE(server.isLocked());
    timeline.advance(ZelthRemoteServer::dayLength);
    for (int index = 0; index < 10; ++index)
        server.recordFailure("10.0.3." + std::to_string(index));
    EXPECT_EQ(server.pairingClosedUntil("10.9.9.9"), timeline.now() + std::chrono::seconds(900));
    // The lengths stop growing far beyond any lifetime, without overflow.
    EXPECT_DOUBLE_EQ(ZelthRemoteServer::lockDurationFor(40), ZelthRemoteServer::lockDurationFor(ZelthRemoteServer::longestLockStep));
}

TEST_F(RemoteServerTest, wrongCodesAreBoundedPerDeviceAndOverallEachDay)
{
    const char* today = "Trop d'essais aujourd'hui. Réessayez demain.";
    // Ten from one device: the series' lock first, then the device's day.
    for (int index = 0; index < 10; ++index)
        server.recordFailure("10.0.0.1");
    EXPECT_EQ(server.pairingRefusal("10.0.0.2"), "Trop d'essais récents. Réessayez dans un quart d'heure.");
    timeline.advance(900);
    EXPECT_EQ(server.pairingRefusal("10.0.0.1"), today);
    EXPECT_EQ(server.pairingRefusal("10.0.0.2"), std::nullopt);
    EXPECT_EQ(server.pairingClosedUntil("10.0.0.1"), timeline.now() + std::chrono::seconds(86400 - 900));

    // Ten more from other devices: the server's day is over for everyone.
    for (int index = 0; index < 10; ++index)
        server.recordFailure("10.0.1." + std::to_string(index));
    timeline.advance(ZelthRemoteServer::lockDurationFor(2));
    EXPECT_FALSE(server.isLocked());
    EXPECT_EQ(server.pairingRefusal("10.0.0.3"), today);
    EXPECT_TRUE(server.dailyBoundReached("10.0.0.3"));
    // It opens again when the first wrong code of the twenty is a day old.
    auto opens = server.pairingClosedUntil("10.0.0.3");
    ASSERT_TRUE(opens);
    EXPECT_EQ(*opens, timeline.now() + std::chrono::seconds(86400 - 900 - 3600));
    timeline.advance(86400 - 900 - 3600 - 1);
    EXPECT_EQ(server.pairingRefusal("10.0.0.3"), today);
    timeline.advance(1);
    EXPECT_EQ(server.pairingRefusal("10.0.0.3"), std::nullopt);
    EXPECT_EQ(server.pairingRefusal("10.0.0.1"), std::nullopt);
}

TEST_F(RemoteServerTest, aRestartOnTheSameProfileLiftsNoLockAndStartsNoNewDay)
{
    started();
    std::string token = trustedToken();
    // A guesser's connection: a code, then wrong codes until it is denied.
    auto guess = [&](ZelthRemoteServer& target, const std::string& from) {
        auto phone = connectTo(target, from);
        std::string code = helloForCode(*phone, "Devineur");
        std::vector<std::string> replies;
        for (int attempt = 0; attempt < ZelthRemoteServer::wrongCodesPerSession; ++attempt) {
            phone->send({ { "t", "code" }, { "code", wrongCode(code) } });
            auto reply = phone->next();
            replies.push_back(reply ? reply->value("t", "") : "nothing");
        }
        timeline.advance(0.3);
        EXPECT_TRUE(phone->waitUntilClosed());
        return replies;
    };
    const std::vector<std::string> deniedAtTheFifth { "badcode", "badcode", "badcode", "badcode", "denied" };
    EXPECT_EQ(guess(server, "127.0.0.1"), deniedAtTheFifth);
    EXPECT_EQ(guess(server, "127.0.0.1"), deniedAtTheFifth);
    ASSERT_TRUE(server.isLocked());
    auto lockEnds = server.pairingClosedUntil("127.0.0.7");
    ASSERT_TRUE(lockEnds);
    server.stop();
    SerialQueue::disk().drain();
    EXPECT_EQ(test::fileMode(folder.file(RemotePairingLog::fileName)), 0600);

    // The program starts again on the same profile: a new phone is denied
    // with the lock's text, a paired phone's token still wins over the lock.
    ZelthRemoteServer restarted(dependencies());
    restarted.start();
    ASSERT_TRUE(restarted.isRunning());
    auto newcomer = connectTo(restarted, "127.0.0.7");
    newcomer->send({ { "t", "hello" }, { "name", "Intrus" } });
    auto denied = newcomer->next();
    ASSERT_TRUE(denied);
    EXPECT_EQ(*denied, (json { { "t", "denied" }, { "reason", ZelthRemoteServer::lockedHelloReason } }));
    timeline.advance(0.3);
    EXPECT_TRUE(newcomer->waitUntilClosed());
    auto known = connectTo(restarted);
    known->send({ { "t", "hello" }, { "token", token } });
    auto welcome = known->next();
    ASSERT_TRUE(welcome);
    EXPECT_EQ((*welcome)["t"], "welcome");

    // The lock ends when it would have without the restart (the file keeps
    // whole seconds, rounded up).
    auto restartedEnds = restarted.pairingClosedUntil("127.0.0.7");
    ASSERT_TRUE(restartedEnds);
    EXPECT_GE(*restartedEnds, *lockEnds);
    EXPECT_LE(*restartedEnds, *lockEnds + std::chrono::seconds(1));
    timeline.advance(std::chrono::duration<double>(*restartedEnds - timeline.now()).count());
    EXPECT_FALSE(restarted.isLocked());

    // The guessing device has still had its day's wrong codes.
    auto again = connectTo(restarted, "127.0.0.1");
    again->send({ { "t", "hello" }, { "name", "Devineur" } });
    auto today = again->next();
    ASSERT_TRUE(today);
    EXPECT_EQ(*today, (json { { "t", "denied" }, { "reason", ZelthRemoteServer::dailyBoundHelloReason } }));
    timeline.advance(0.3);
    EXPECT_TRUE(again->waitUntilClosed());

    // The day's count and the series go on: ten wrong codes from another
    // device give the series' second, longer lock, and then the day is
    // over for every device, the ten before the restart counted.
    EXPECT_EQ(guess(restarted, "127.0.0.8"), deniedAtTheFifth);
    EXPECT_EQ(guess(restarted, "127.0.0.8"), deniedAtTheFifth);
    EXPECT_EQ(restarted.pairingRefusal("127.0.0.9"), ZelthRemoteServer::longLockHelloReason);
    timeline.advance(ZelthRemoteServer::lockDurationFor(2));
    EXPECT_FALSE(restarted.isLocked());
    EXPECT_EQ(restarted.pairingRefusal("127.0.0.9"), ZelthRemoteServer::dailyBoundHelloReason);
}

TEST_F(RemoteServerTest, aPairingLogDamagedRemovedOrLinkedDuringALongLockKeepsNewPhonesOutUntilReopenedHere)
{
    const std::string intact = R"({"failuresSinceLock":0,"lockStep":0,"dailyFailures":[],"dailyFailuresByPeer":{}})";
    enum class Form { contents, truncated, folder, removed, danglingLink, linkElsewhere };
    struct Case {
        const char* what;
        Form form;
        std::string contents {};
    } cases[] = {
        { "garbage", Form::contents, "\x01\xfe\xff garbage \x7f" },
        { "truncated", Form::truncated },
        { "empty", Form::contents, "" },
        { "wrong types", Form::contents, R"({"failuresSinceLock":"3","lockStep":"5","lockedUntil":7,"dailyFailures":{},"dailyFailuresByPeer":[]})" },
        { "not JSON", Form::contents, R"({"failuresSinceLock":)" },
        { "cut short", Form::contents, R"({"failuresSinceLock":3,"lockStep":2})" },
        { "a step out of range", Form::contents, R"({"failuresSinceLock":0,"lockStep":99,"dailyFailures":[],"dailyFailuresByPeer":{}})" },
        { "a count out of range", Form::contents, R"({"failuresSinceLock":-1,"lockStep":0,"dailyFailures":[],"dailyFailuresByPeer":{}})" },
        { "a date of another form", Form::contents, R"({"failuresSinceLock":0,"lockStep":0,"dailyFailures":["hier"],"dailyFailuresByPeer":{}})" },
        { "oversized", Form::contents, intact + std::string(RemotePairingLog::maximumFileBytes, ' ') },
        { "a folder in its place", Form::folder },
        { "removed", Form::removed },
        { "a dangling link", Form::danglingLink },
        { "a link to an intact log elsewhere", Form::linkElsewhere },
    };
    std::string token = trustedToken();
    for (const auto& c : cases) {
        test::TemporaryFolder profile;
        std::string path = profile.file(RemotePairingLog::fileName);
        auto launch = dependencies();
        launch.dataFolder = profile.path();
        // A guesser has reached the fifth lock of a series, 2.7 days long.
        {
            ZelthRemoteServer guessed(launch);
            for (int index = 0; index < 5 * ZelthRemoteServer::wrongCodesBeforeLock; ++index)
                guessed.recordFailure("10.9.9." + std::to_string(index % 8));
            ASSERT_EQ(guessed.pairingRefusal("10.0.0.1"), ZelthRemoteServer::longLockHelloReason) << c.what;
            auto noted = [&] {
                auto paths = defaults.stringArray(ZelthRemoteServer::pairingLogsKey);
                return paths && std::find(paths->begin(), paths->end(), path) != paths->end();
            };
            ASSERT_TRUE(test::runUntil(noted, 10)) << c.what;
        }
        SerialQueue::disk().drain();
        auto kept = readFile(path);
        ASSERT_TRUE(kept && decodeRemotePairingLog(*kept)) << c.what;

        std::string elsewhere = profile.file("elsewhere.json");
        DamagedFileReports::takeWaiting();
        switch (c.form) {
        case Form::contents:
            ASSERT_TRUE(writeAtomically(c.contents, path)) << c.what;
            break;
        case Form::truncated:
            ASSERT_TRUE(writeAtomically(kept->substr(0, kept->size() / 2), path)) << c.what;
            break;
        case Form::folder:
            ASSERT_EQ(::unlink(path.c_str()), 0) << c.what;
            ensureDirectory(path);
            break;
        case Form::removed:
            ASSERT_EQ(::unlink(path.c_str()), 0) << c.what;
            break;
        case Form::danglingLink:
            ASSERT_EQ(::unlink(path.c_str()), 0) << c.what;
            ASSERT_EQ(::symlink(profile.file("nowhere.json").c_str(), path.c_str()), 0) << c.what;
            break;
        case Form::linkElsewhere:
            ASSERT_TRUE(writeAtomically(intact, elsewhere)) << c.what;
            ASSERT_EQ(::unlink(path.c_str()), 0) << c.what;
            ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0) << c.what;
            break;
        }

        timeline.advance(60);
        {
            // A new phone is told pairing is closed and where to reopen it;
            // a paired phone is still welcomed by its token.
            ZelthRemoteServer launched(launch);
            EXPECT_TRUE(launched.isClosedUntilReopened()) << c.what;
            EXPECT_EQ(launched.pairingRefusal("10.0.0.1"), ZelthRemoteServer::closedHelloReason) << c.what;
            launched.start();
            ASSERT_TRUE(launched.isRunning()) << c.what;
            auto newcomer = connectTo(launched, "127.0.0.7");
            newcomer->send({ { "t", "hello" }, { "name", "Intrus" } });
            auto denied = newcomer->next();
            ASSERT_TRUE(denied) << c.what;
            EXPECT_EQ(*denied, (json { { "t", "denied" }, { "reason", ZelthRemoteServer::closedHelloReason } })) << c.what;
            auto known = connectTo(launched);
            known->send({ { "t", "hello" }, { "token", token } });
            auto welcome = known->next();
            ASSERT_TRUE(welcome) << c.what;
            EXPECT_EQ((*welcome)["t"], "welcome") << c.what;
            // Past the lock the lost log held, the next the series could
            // reach and their day: still closed.
            timeline.advance(ZelthRemoteServer::lockDurationFor(6) + ZelthRemoteServer::dayLength);
            EXPECT_EQ(launched.pairingRefusal("10.0.0.1"), ZelthRemoteServer::closedHelloReason) << c.what;
            EXPECT_EQ(launched.pairingClosedUntil("10.0.0.1"), Date::max()) << c.what;
        }

        // The person at the computer is told once, whatever became of the
        // log, that pairing is closed and how to reopen it; a link is said
        // to be one.
        auto reports = DamagedFileReports::takeWaiting();
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].path, path) << c.what;
        EXPECT_EQ(reports[0].fallback, DamagedFileReport::Fallback::pairingClosed) << c.what;
        auto found = c.form == Form::removed ? DamagedFileReport::Found::missing
            : c.form == Form::danglingLink || c.form == Form::linkElsewhere ? DamagedFileReport::Found::link
                                                                           : DamagedFileReport::Found::damaged;
        EXPECT_EQ(reports[0].found, found) << c.what;
        auto toast = damagedFileToast(reports[0]);
        EXPECT_EQ(toast.title, "Appairage des téléphones fermé") << c.what;
        ASSERT_TRUE(toast.subtitle) << c.what;
        std::string said = *toast.subtitle;
        EXPECT_NE(said.find("aucun nouveau téléphone ne peut s'appairer"), std::string::npos) << said;
        EXPECT_NE(said.find("« Rouvrir l'appairage »"), std::string::npos) << said;
        EXPECT_EQ(said.find("repart sans son contenu"), std::string::npos) << said;
        const char* cause = c.form == Form::removed ? "a été supprimé"
            : found == DamagedFileReport::Found::link ? "était un lien symbolique"
                                                      : "était illisible";
        EXPECT_NE(said.find(cause), std::string::npos) << said;

        // The safe reading was written in the log's place, of the owner's
        // alone; what stood there was set aside, a link's target untouched.
        SerialQueue::disk().drain();
        EXPECT_EQ(test::fileMode(path), 0600) << c.what;
        auto written = readFile(path);
        EXPECT_TRUE(written && decodeRemotePairingLog(*written)) << c.what;
        size_t setAside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(profile.path()))
            setAside += entry.path().filename().string().starts_with(std::string(RemotePairingLog::fileName) + ".corrupt-");
        EXPECT_EQ(setAside, c.form == Form::removed ? 0u : 1u) << c.what;
        if (c.form == Form::linkElsewhere) {
            EXPECT_EQ(readFile(elsewhere), intact) << c.what;
        }

        // The next launch reads it again; the person at the computer
        // reopens pairing, and it stays open at the launch after.
        {
            ZelthRemoteServer relaunched(launch);
            EXPECT_EQ(relaunched.pairingRefusal("10.0.0.1"), ZelthRemoteServer::closedHelloReason) << c.what;
            relaunched.reopenPairing();
            EXPECT_FALSE(relaunched.isClosedUntilReopened()) << c.what;
            EXPECT_EQ(relaunched.pairingRefusal("10.0.0.1"), std::nullopt) << c.what;
        }
        SerialQueue::disk().drain();
        ZelthRemoteServer reopened(launch);
        EXPECT_EQ(reopened.pairingRefusal("10.0.0.1"), std::nullopt) << c.what;
    }
}

TEST_F(RemoteServerTest, aFirstLaunchIsOpenAndARemovedLogOfAnotherProfileClosesNothingHere)
{
    // A log kept at one profile's path says nothing of another's.
    test::TemporaryFolder first;
    test::TemporaryFolder second;
    auto launchFirst = dependencies();
    launchFirst.dataFolder = first.path();
    {
        ZelthRemoteServer once(launchFirst);
        once.recordFailure("10.0.0.1");
        std::string path = first.file(RemotePairingLog::fileName);
        ASSERT_TRUE(test::runUntil([&] {
            auto paths = defaults.stringArray(ZelthRemoteServer::pairingLogsKey);
            return paths && std::find(paths->begin(), paths->end(), path) != paths->end();
        }, 10));
    }
    auto launchSecond = dependencies();
    launchSecond.dataFolder = second.path();
    ZelthRemoteServer fresh(launchSecond);
    EXPECT_FALSE(fresh.isClosedUntilReopened());
    EXPECT_EQ(fresh.pairingRefusal("10.0.0.1"), std::nullopt);
}

TEST_F(RemoteServerTest, aWrongCodeIsOnTheDiskBeforeItIsAnswered)
{
    started();
    auto phone = connect("127.0.0.5");
    std::string code = helloForCode(*phone, "Devineur");
    // Eight wrong codes from elsewhere: the phone's first is answered
    // "badcode", its second locks pairing and is answered "denied".
    for (int index = 0; index < 8; ++index)
        server.recordFailure("10.0.0." + std::to_string(index));
    SerialQueue::disk().drain();

    // The disk holds still until it is let go.
    std::promise<void> letGo;
    std::shared_future<void> held = letGo.get_future().share();
    SerialQueue::disk().submit([held] { held.wait(); });
    phone->send({ { "t", "code" }, { "code", wrongCode(code) } });
    phone->send({ { "t", "code" }, { "code", wrongCode(code) } });
    ASSERT_TRUE(test::runUntil([&] { return server.isLocked(); }, 10));
    // Both are counted, neither is answered while it is not on the disk.
    EXPECT_TRUE(phone->drain(0.3).empty());

    letGo.set_value();
    std::string path = folder.file(RemotePairingLog::fileName);
    auto badcode = phone->next();
    ASSERT_TRUE(badcode);
    EXPECT_EQ((*badcode)["t"], "badcode");
    auto onDisk = readFile(path);
    auto log = onDisk ? decodeRemotePairingLog(*onDisk) : std::nullopt;
    ASSERT_TRUE(log);
    EXPECT_EQ(log->dailyFailuresByPeer["127.0.0.5"].size(), 2u);
    EXPECT_EQ(log->lockStep, 1);
    auto denied = phone->next();
    ASSERT_TRUE(denied);
    EXPECT_EQ(*denied, (json { { "t", "denied" }, { "reason", ZelthRemoteServer::wrongCodeReason } }));
    // The close follows the answer.
    timeline.advance(ZelthRemoteServer::closeDelay);
    EXPECT_TRUE(phone->waitUntilClosed());
}

TEST_F(RemoteServerTest, aWrongCodeThatCannotBeWrittenGetsNoAnswer)
{
    // The profile's folder is a file: no log can be written there.
    std::string notAFolder = folder.file("not-a-folder");
    ASSERT_TRUE(writeAtomically("x", notAFolder));
    auto launch = dependencies();
    launch.dataFolder = notAFolder;
    ZelthRemoteServer unwritable(launch);
    unwritable.start();
    auto phone = connectTo(unwritable, "127.0.0.6");
    std::string code = helloForCode(*phone, "Devineur");
    phone->send({ { "t", "code" }, { "code", wrongCode(code) } });
    // The phone must ask again, and the count in memory judges it.
    EXPECT_TRUE(phone->waitUntilClosed());
    EXPECT_TRUE(phone->drain(0).empty());
}

TEST_F(RemoteServerTest, aStoredPairingLogIsReadWithinItsBounds)
{
    Date now = timeline.now();
    auto at = [now](double seconds) { return now + std::chrono::seconds(static_cast<int64_t>(seconds)); };
    // Whole seconds read back as they were written.
    RemotePairingLog log;
    log.failuresSinceLock = 4;
    log.lockStep = 3;
    log.lockedUntil = at(600);
    log.dailyFailures = { at(-7200), at(-60) };
    log.dailyFailuresByPeer = { { "10.0.0.1", { at(-7200) } }, { "fe80::1", { at(-60) } } };
    std::string path = folder.file("log.json");
    ASSERT_TRUE(writeAtomically(*encodeJSON(log), path));
    EXPECT_EQ(RemotePairingLog::load(path, now), log);

    // Dates ahead of the clock (a clock set back) count from now; a lock
    // ends no later than the longest of the series from now; entries a day
    // old or older go; a log keeps the newest entries its daily bound looks at, and
    // the peers with the latest wrong codes.
    RemotePairingLog ahead;
    ahead.lockedUntil = at(4e9);
    // A date centuries ago is as old as any other past the day.
    ahead.dailyFailures = { Date(std::chrono::seconds(-8'000'000'000)), at(-ZelthRemoteServer::dayLength), at(3600) };
    for (int index = 0; index < 40; ++index)
        ahead.dailyFailures.push_back(at(-index));
    for (int peer = 0; peer < 100; ++peer) {
        auto& entries = ahead.dailyFailuresByPeer["10.0.1." + std::to_string(peer)];
        for (int index = 0; index < 15; ++index)
            entries.push_back(at(-1000 + peer));
    }
    ASSERT_TRUE(writeAtomically(*encodeJSON(ahead), path));
    auto loaded = RemotePairingLog::load(path, now);
    EXPECT_EQ(loaded.lockedUntil, at(ZelthRemoteServer::lockDurationFor(ZelthRemoteServer::longestLockStep)));
    ASSERT_EQ(loaded.dailyFailures.size(), ZelthRemoteServer::wrongCodesPerDay);
    EXPECT_EQ(loaded.dailyFailures.back(), now);
    EXPECT_EQ(loaded.dailyFailures.front(), at(-18));
    ASSERT_EQ(loaded.dailyFailuresByPeer.size(), RemotePairingLog::maximumPeers);
    EXPECT_EQ(loaded.dailyFailuresByPeer.begin()->first, "10.0.1.36");
    for (const auto& [peer, entries] : loaded.dailyFailuresByPeer)
        EXPECT_EQ(entries.size(), ZelthRemoteServer::wrongCodesPerPeerPerDay) << peer;
    // A missing file is a first launch: nothing recorded.
    EXPECT_EQ(RemotePairingLog::load(folder.file("none.json"), now), RemotePairingLog());
}

TEST_F(RemoteServerTest, aGuesserAgainstTheServerForAYearGetsUnderAHundredTriesAndTheRightPhoneStillPairs)
{
    // The guesser plays a new device for every connection and uses every
    // chance the server leaves: the moment pairing opens again it asks for
    // a code and types wrong ones until it is denied. (It knows the code
    // shown, so that each try counts as a wrong one.) A denied "hello" a
    // second before pairing opens shows each lock and bound holding.
    started();
    const double year = 365 * ZelthRemoteServer::dayLength;
    int tries = 0;
    int refusals = 0;
    int device = 0;
    auto nextDevice = [&device] {
        ++device;
        return "127.0." + std::to_string(1 + device / 250) + "." + std::to_string(1 + device % 250);
    };
    while (timeline.elapsed() < year) {
        std::string from = nextDevice();
        if (auto closed = server.pairingClosedUntil(from)) {
            double wait = std::chrono::duration<double>(*closed - timeline.now()).count();
            if (wait > 1)
                timeline.advance(wait - 1);
            auto early = connect(from);
            early->send({ { "t", "hello" }, { "name", "Devineur" } });
            auto denied = early->next();
            ASSERT_TRUE(denied);
            ASSERT_EQ((*denied)["t"], "denied") << timeline.elapsed();
            ++refusals;
            timeline.advance(1.5);
            ASSERT_TRUE(early->waitUntilClosed());
            continue;
        }
        auto phone = connect(from);
        std::string code = helloForCode(*phone, "Devineur");
        ASSERT_FALSE(code.empty()) << timeline.elapsed();
        while (true) {
            phone->send({ { "t", "code" }, { "code", wrongCode(code) } });
            auto reply = phone->next();
            ASSERT_TRUE(reply);
            if (timeline.elapsed() < year)
                ++tries;
            if ((*reply)["t"] != "badcode")
                break;
        }
        timeline.advance(0.3);
        ASSERT_TRUE(phone->waitUntilClosed());
    }
    RecordProperty("wrongCodesInAYear", tries);
    EXPECT_LE(tries, 100);
    EXPECT_GE(refusals, 5);
    EXPECT_FALSE(defaults.has("remoteTrusted"));

    // The rightful phone, once the lock has passed, pairs with the code
    // shown.
    if (auto closed = server.pairingClosedUntil("127.0.0.250"))
        timeline.advance(std::chrono::duration<double>(*closed - timeline.now()).count());
    auto rightful = connect("127.0.0.250");
    std::string code = helloForCode(*rightful, "iPhone de Léa");
    rightful->send({ { "t", "code" }, { "code", code } });
    auto paired = rightful->next();
    ASSERT_TRUE(paired);
    EXPECT_EQ((*paired)["t"], "paired");
    EXPECT_EQ(server.trustedDevices(), std::vector<std::string> { "iPhone de Léa" });
}

TEST_F(RemoteServerTest, aNewcomerTakesThePlaceOfTheOldestUnpairedSessionNeverOfAPairedOne)
{
    // The sessions open before the newcomer, oldest first: "T" paired by
    // its token, "P" waiting for its code, "I" silent. `closed` is the
    // index of the session that gives its place, -1 for the newcomer
    // itself.
    struct Case {
        const char* sessions;
        int closed;
    } cases[] = {
        { "IIIIII", 0 },
        { "TIIIII", 1 },
        { "PIIIII", 0 },
        { "TTTTTP", 5 },
        { "TTPTTI", 2 },
        { "TTTTTT", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sessions);
        ZelthRemoteServer other(dependencies());
        other.start();
        ASSERT_TRUE(other.isRunning());
        auto open = [&] {
            auto phone = std::make_unique<test::Phone>(other.port());
            size_t before = other.sessionCount();
            EXPECT_TRUE(test::runUntil([&] { return other.sessionCount() > before; }, 10));
            return phone;
        };
        std::vector<std::unique_ptr<test::Phone>> phones;
        for (const char* kind = c.sessions; *kind; ++kind) {
            phones.push_back(open());
            if (*kind == 'T') {
                phones.back()->send({ { "t", "hello" }, { "token", trustedToken() } });
                auto reply = phones.back()->next();
                ASSERT_TRUE(reply && (*reply)["t"] == "welcome");
            } else if (*kind == 'P') {
                helloForCode(*phones.back());
            }
        }
        ASSERT_EQ(other.sessionCount(), 6u);

        test::Phone newcomer(other.port());
        if (c.closed < 0) {
            EXPECT_TRUE(newcomer.waitUntilClosed());
        } else {
            EXPECT_TRUE(phones[static_cast<size_t>(c.closed)]->waitUntilClosed());
            newcomer.send({ { "t", "hello" }, { "token", trustedToken() } });
            auto welcome = newcomer.next();
            ASSERT_TRUE(welcome);
            EXPECT_EQ((*welcome)["t"], "welcome");
        }
        EXPECT_EQ(other.sessionCount(), 6u);
        for (size_t index = 0; index < phones.size(); ++index) {
            if (static_cast<int>(index) == c.closed)
                continue;
            phones[index]->drain(0.01);
            EXPECT_FALSE(phones[index]->isClosed()) << index;
        }
        if (c.sessions[std::max(c.closed, 0)] == 'P' && c.closed >= 0) {
            EXPECT_EQ(codes.back(), std::nullopt) << "the closed session's code is withdrawn";
        }
        codes.clear();
    }
}

TEST_F(RemoteServerTest, sixIdleConnectionsRenewedWithoutPauseNeverKeepAPairedPhoneOut)
{
    started();
    tvOpen = true;
    std::string token = trustedToken("iPhone de Léa");
    // The idle connections, in the order the server accepted them.
    std::deque<std::unique_ptr<test::Phone>> idle;
    // One more connection: once the server is full, the oldest idle one
    // gives its place.
    auto arrive = [&](std::unique_ptr<test::Phone>& phone) {
        bool full = server.sessionCount() >= ZelthRemoteServer::maximumSessions;
        size_t before = server.sessionCount();
        phone = std::make_unique<test::Phone>(server.port());
        if (full) {
            ASSERT_FALSE(idle.empty());
            EXPECT_TRUE(idle.front()->waitUntilClosed());
            idle.pop_front();
        } else {
            EXPECT_TRUE(test::runUntil([&] { return server.sessionCount() > before; }, 10));
        }
    };
    auto renewFlood = [&] {
        for (int index = 0; index < 6; ++index) {
            std::unique_ptr<test::Phone> phone;
            arrive(phone);
            idle.push_back(std::move(phone));
        }
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        renewFlood();
        EXPECT_EQ(server.sessionCount(), 6u);
        std::unique_ptr<test::Phone> phone;
        arrive(phone);
        phone->send({ { "t", "hello" }, { "token", token } });
        auto welcome = phone->next();
        ASSERT_TRUE(welcome);
        EXPECT_EQ((*welcome)["t"], "welcome");
        // The flood comes back while the phone is connected: the paired
        // phone keeps its place and its commands still run.
        renewFlood();
        EXPECT_EQ(server.sessionCount(), 6u);
        sendAndWaitForTimer(*phone, { { "t", "cmd" }, { "c", "up" } });
        timeline.advance(0.4);
        auto state = phone->next();
        ASSERT_TRUE(state);
        EXPECT_EQ((*state)["t"], "state");
        phone.reset();
        EXPECT_TRUE(test::runUntil([&] { return server.sessionCount() == 5; }, 10));
    }
}

TEST_F(RemoteServerTest, aSilentPhoneGoesAfterFifteenSecondsAndAPendingCodeAfterTwoMinutes)
{
    started();
    auto silent = connect();
    auto waiting = connect();
    helloForCode(*waiting);
    timeline.advance(14.9);
    EXPECT_TRUE(silent->drain(0.05).empty());
    EXPECT_FALSE(silent->isClosed());
    timeline.advance(0.1);
    EXPECT_TRUE(silent->waitUntilClosed());
    EXPECT_TRUE(waiting->drain(0.05).empty());
    EXPECT_FALSE(waiting->isClosed());
    EXPECT_TRUE(codes.back());

    timeline.advance(104.9);
    EXPECT_TRUE(waiting->drain(0.05).empty());
    EXPECT_FALSE(waiting->isClosed());
    timeline.advance(0.1);
    EXPECT_TRUE(waiting->waitUntilClosed());
    EXPECT_EQ(codes.back(), std::nullopt);
    EXPECT_EQ(server.sessionCount(), 0u);
}

TEST_F(RemoteServerTest, eachCodeIsWithdrawnTwoMinutesAfterItsOwnIssue)
{
    started();
    auto phone = connect();
    helloForCode(*phone);
    timeline.advance(100);
    // A later hello replaces the code: the new one gets its full two
    // minutes, whatever time the first one had left.
    std::string second = helloForCode(*phone);
    timeline.advance(100);
    EXPECT_TRUE(phone->drain(0.05).empty());
    EXPECT_FALSE(phone->isClosed());
    ASSERT_TRUE(codes.back());
    EXPECT_EQ(codes.back()->code, second);
    timeline.advance(19.9);
    EXPECT_FALSE(phone->isClosed());
    EXPECT_TRUE(codes.back());
    // Still pending: the code typed now pairs.
    phone->send({ { "t", "code" }, { "code", second } });
    auto paired = phone->next();
    ASSERT_TRUE(paired);
    EXPECT_EQ((*paired)["t"], "paired");

    // Without a new hello the code goes at 120 s, and the connection with
    // it.
    auto other = connect();
    helloForCode(*other);
    timeline.advance(119.9);
    EXPECT_TRUE(other->drain(0.05).empty());
    EXPECT_FALSE(other->isClosed());
    timeline.advance(0.1);
    EXPECT_TRUE(other->waitUntilClosed());
    EXPECT_EQ(codes.back(), std::nullopt);
}

TEST_F(RemoteServerTest, thirtyCommandsInOneSecondRunTwentySixAndAnswerTwentySixStates)
{
    started();
    tvOpen = true;
    auto phone = trustedPhone();
    std::string burst;
    for (int index = 0; index < 30; ++index)
        burst += json({ { "t", "cmd" }, { "c", "up" } }).dump() + "\n";
    phone->sendBytes(burst);
    ASSERT_TRUE(test::runUntil([&] { return calls.size() >= 26; }, 10)) << "the burst was never read";
    EXPECT_TRUE(phone->drain(0.1).empty());
    timeline.advance(0.4);
    std::vector<json> states;
    EXPECT_TRUE(test::runUntil([&] {
        auto more = phone->drain(0.02);
        states.insert(states.end(), more.begin(), more.end());
        return states.size() >= 26;
    }, 10)) << "fewer than 26 states came";
    auto more = phone->drain(0.1);
    states.insert(states.end(), more.begin(), more.end());
    EXPECT_EQ(states.size(), 26u);
    EXPECT_EQ(typesOf(states), std::vector<std::string>(26, "state"));
    EXPECT_EQ(calls, std::vector<std::string>(26, "up"));

    // A quiet second opens a new window.
    timeline.advance(1.0);
    phone->send({ { "t", "cmd" }, { "c", "down" } });
    ASSERT_TRUE(test::runUntil([&] { return calls.size() == 27; }, 10)) << "the command after a quiet second never ran";
    EXPECT_EQ(calls.back(), "down");
}

TEST_F(RemoteServerTest, commandsFollowTheirTableWhetherTheModeIsOpenOrClosed)
{
    struct Case {
        const char* command;
        bool open;
        std::vector<std::string> calls;
    } cases[] = {
        { "open", false, { "open" } },
        { "open", true, { "open" } },
        { "close", true, { "close" } },
        { "close", false, { "close" } },
        { "home", true, { "remoteHome" } },
        { "home", false, { "open" } },
        { "left", true, { "left" } },
        { "left", false, {} },
        { "playPause", true, { "playPause" } },
        { "back", false, {} },
        { "select", true, { "select" } },
        { "select", false, { "open" } },
        { "assistant", false, { "open" } },
        { "assistant", true, { "assistant" } },
        { "Up", true, {} },
        { "dance", false, {} },
    };
    started();
    auto phone = trustedPhone();
    for (const auto& c : cases) {
        calls.clear();
        tvOpen = c.open;
        sendAndWaitForTimer(*phone, { { "t", "cmd" }, { "c", c.command } });
        // Every command, known or not, is answered with a state.
        timeline.advance(1.0);
        auto state = phone->next();
        ASSERT_TRUE(state) << c.command;
        EXPECT_EQ((*state)["t"], "state") << c.command;
        EXPECT_EQ(calls, c.calls) << c.command << " open " << c.open;
    }
}

TEST_F(RemoteServerTest, anAskWhileClosedOpensTheModeAndLandsAfterTwoPointTwoSeconds)
{
    started();
    auto phone = trustedPhone();
    std::string question = "  " + std::string(400, 'q');
    phone->send({ { "t", "ask" }, { "text", question } });
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }, 10)) << "the question never opened the mode";
    EXPECT_EQ(calls, (std::vector<std::string> { "open" }));
    timeline.advance(2.1);
    EXPECT_TRUE(asks.empty());
    timeline.advance(0.1);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_NEAR(asks[0].first, 2.2, 1e-6);
    // Leading spaces are kept; the question is cut to 300 characters.
    EXPECT_EQ(asks[0].second, question.substr(0, 300));
    EXPECT_TRUE(phone->drain(0.05).empty());
    timeline.advance(0.3);
    auto state = phone->next();
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, (json { { "t", "state" }, { "name", "Salon" }, { "tv", true } }));

    // While open the question lands after a tenth of a second; blank ones
    // are dropped without an answer.
    size_t waiting = timeline.pending();
    phone->send({ { "t", "ask" }, { "text", " \t " } });
    phone->send({ { "t", "ask" }, { "text", "Un film" } });
    ASSERT_TRUE(test::runUntil([&] { return timeline.pending() >= waiting + 2; }, 10)) << "the two questions were never read";
    EXPECT_EQ(timeline.pending(), waiting + 2);
    timeline.advance(0.1);
    ASSERT_TRUE(test::runUntil([&] { return asks.size() == 2; }, 5)) << "the second question never landed";
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].second, "Un film");
}

TEST_F(RemoteServerTest, untrustedCommandsQuestionsAndStrayCodesGetNoAnswer)
{
    started();
    auto phone = connect();
    phone->send({ { "t", "code" }, { "code", "0000" } });
    phone->send({ { "t", "cmd" }, { "c", "open" } });
    phone->send({ { "t", "ask" }, { "text", "Bonjour" } });
    phone->send({ { "t", 3 } });
    phone->send(json::array({ 1, 2 }));
    EXPECT_TRUE(phone->drain().empty());
    timeline.advance(3);
    EXPECT_TRUE(phone->drain().empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(asks.empty());
}

TEST_F(RemoteServerTest, stoppingWithACodePendingWithdrawsTheCode)
{
    started();
    auto phone = connect();
    helloForCode(*phone);
    ASSERT_TRUE(codes.back());
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(codes.back(), std::nullopt);
    EXPECT_TRUE(phone->waitUntilClosed());
    EXPECT_EQ(server.sessionCount(), 0u);
}

TEST_F(RemoteServerTest, theSwitchGatesStartsAndRetries)
{
    defaults.setBool("remoteEnabled", false);
    server.start();
    EXPECT_FALSE(server.isRunning());

    // An address that cannot be listened on is tried again every 10 s for
    // as long as the switch stays on.
    defaults.setBool("remoteEnabled", true);
    auto broken = dependencies();
    broken.address = "192.0.2.1";
    ZelthRemoteServer other(broken);
    other.start();
    EXPECT_FALSE(other.isRunning());
    EXPECT_EQ(timeline.pending(), 1u);
    timeline.advance(10);
    EXPECT_EQ(timeline.pending(), 1u);
    defaults.setBool("remoteEnabled", false);
    timeline.advance(10);
    EXPECT_EQ(timeline.pending(), 0u);
    EXPECT_FALSE(other.isRunning());
}

TEST_F(RemoteServerTest, withoutRandomBytesNoCodeAndNoTokenAreIssued)
{
    started();
    randomWorks = false;
    auto phone = connect();
    phone->send({ { "t", "hello" } });
    EXPECT_TRUE(phone->waitUntilClosed());
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(toasts.empty());

    randomWorks = true;
    auto second = connect();
    std::string code = helloForCode(*second);
    randomWorks = false;
    second->send({ { "t", "code" }, { "code", code } });
    EXPECT_TRUE(second->waitUntilClosed());
    EXPECT_EQ(codes.back(), std::nullopt);
    EXPECT_FALSE(defaults.has("remoteTrusted"));
}

TEST_F(RemoteServerTest, aPeerAskingForCodesOverAndOverIsDeniedWithAReason)
{
    started();
    auto phone = connect();
    for (size_t index = 0; index < ZelthRemoteServer::codesPerPeerPerMinute; ++index)
        helloForCode(*phone);
    size_t shown = codes.size();
    // Every hello is answered: the sixth in a minute with "denied", and
    // the connection closes shortly after.
    phone->send({ { "t", "hello" } });
    auto denied = phone->next();
    ASSERT_TRUE(denied);
    EXPECT_EQ(*denied, (json { { "t", "denied" }, { "reason", "Trop de codes demandés. Réessayez dans une minute." } }));
    EXPECT_EQ(codes.size(), shown);
    EXPECT_EQ(toasts.size(), shown);
    timeline.advance(0.3);
    EXPECT_TRUE(phone->waitUntilClosed());
    // The code shown before ends with the connection.
    EXPECT_EQ(codes.back(), std::nullopt);

    // The same on a new connection within the minute; a paired phone's
    // token is still welcomed.
    auto again = connect();
    again->send({ { "t", "hello" }, { "name", "Intrus" } });
    auto deniedAgain = again->next();
    ASSERT_TRUE(deniedAgain);
    EXPECT_EQ((*deniedAgain)["t"], "denied");
    auto known = connect();
    known->send({ { "t", "hello" }, { "token", trustedToken() } });
    auto welcome = known->next();
    ASSERT_TRUE(welcome);
    EXPECT_EQ((*welcome)["t"], "welcome");

    // A minute later the peer gets codes again.
    timeline.advance(60);
    auto later = connect();
    helloForCode(*later);
}

TEST_F(RemoteServerTest, aFloodOfQuestionsIsCountedLikeCommands)
{
    started();
    tvOpen = true;
    auto phone = trustedPhone();
    size_t waiting = timeline.pending();
    std::string flood;
    for (int index = 0; index < 3000; ++index)
        flood += json({ { "t", "ask" }, { "text", "Question " + std::to_string(index) } }).dump() + "\n";
    // A command after them shows when every question has been read.
    flood += json({ { "t", "cmd" }, { "c", "up" } }).dump() + "\n";
    phone->sendBytes(flood);
    ASSERT_TRUE(test::runUntil([&] { return !calls.empty(); }, 20));
    timeline.advance(0.1);
    ASSERT_EQ(asks.size(), static_cast<size_t>(ZelthRemoteServer::questionsPerWindow));
    EXPECT_EQ(asks.front().second, "Question 0");
    EXPECT_EQ(asks.back().second, "Question 25");
    timeline.advance(2.4);
    std::vector<json> states;
    EXPECT_TRUE(test::runUntil([&] {
        auto more = phone->drain(0.02);
        states.insert(states.end(), more.begin(), more.end());
        return states.size() >= 27;
    }, 10)) << "fewer than 27 states came";
    auto more = phone->drain(0.1);
    states.insert(states.end(), more.begin(), more.end());
    // One state for the command and one for each question let through.
    EXPECT_EQ(states.size(), 27u);
    EXPECT_EQ(timeline.pending(), waiting);

    // After a quiet second questions pass again.
    timeline.advance(1.0);
    phone->send({ { "t", "ask" }, { "text", "Un film" } });
    ASSERT_TRUE(test::runUntil([&] { return timeline.pending() >= waiting + 2; }, 10)) << "the question after a quiet second was never read";
    timeline.advance(0.1);
    ASSERT_EQ(asks.size(), 27u);
    EXPECT_EQ(asks.back().second, "Un film");
}

TEST_F(RemoteServerTest, randomBytesCauseNoHarm)
{
    started();
    std::mt19937 generator(34);
    std::vector<std::string> chunks {
        std::string(20000, '[') + "\n",
        "{\"t\":\"hello\",\"name\":\"\xff\xfe\"}\n",
        "{\"t\":\"code\",\"code\":null}\n{\"t\":\"cmd\",\"c\":[]}\n",
        "\n\n\r\n{}\n[]\n\"t\"\n",
    };
    for (int index = 0; index < 40; ++index) {
        std::string chunk(static_cast<size_t>(generator() % 3000), '\0');
        for (auto& byte : chunk)
            byte = static_cast<char>(generator() % 256);
        chunks.push_back(chunk + "\n");
    }
    for (const auto& chunk : chunks) {
        {
            auto phone = connect();
            phone->sendBytes(chunk);
            phone->drain(0.01);
        }
        ASSERT_TRUE(test::runUntil([&] { return server.sessionCount() == 0; }, 10)) << "a session stays open after its phone sent garbage and left";
    }
    auto phone = connect();
    helloForCode(*phone);
}

TEST_F(RemoteServerTest, listensWhenAnnouncingFindsNoDaemon)
{
    auto announced = dependencies();
    announced.advertise = true;
    ZelthRemoteServer other(announced);
    other.start();
    ASSERT_TRUE(other.isRunning());
    test::Phone phone(other.port());
    phone.send({ { "t", "hello" } });
    auto reply = phone.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["t"], "pair");
}

}
}
