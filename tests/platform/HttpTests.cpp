/*
 * Drives the HTTP client against small servers started inside the test process and checks what its
 * callbacks report and what the servers saw. A test sets up routes, starts a request, then runs
 * the main loop until a captured result or end marker is filled in, since callbacks come from that
 * loop and not from the starting call. The captured variables are locals taken by reference, so
 * they must stay alive until the callback has run. Whole replies, lines and chunks are covered
 * first with their time-outs, limits, cuts and cancellations; the rest covers redirects, the rule
 * on which peers may be reached, and joining paths. The address tests pair that rule, called
 * directly, with real requests whose targets count what reached them.
 */
#include "HttpTestServer.h"
#include "TestWaits.h"
#include "TestSupport.h"

#include "platform/Http.h"
#include "platform/LocalNetwork.h"
#include "web/TestCertificate.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

namespace {

using test::HttpTestServer;

// What a line reading reported. The end is recorded apart from the error because a normal end also
// calls the end handler, with no error: ended true and error empty is success, ended false means
// the end handler has not run.
struct LineRun {
    std::optional<int> status;
    std::vector<std::string> lines;
    bool ended { false };
    std::optional<Error> error;
};

// Builds handlers that write into the caller's run by reference, so the run must outlive the
// reading. Without keepGoing each line asks for the next one; with it, its answer decides, and
// false stops the reading.
Http::LineHandlers recordInto(LineRun& run, std::function<bool(const std::string&)> keepGoing = {})
{
    Http::LineHandlers handlers;
    handlers.response = [&run](int status) { run.status = status; };
    handlers.line = [&run, keepGoing](const std::string& line) {
        // Stored before keepGoing is asked, so a predicate that looks at run.lines already counts
        // the current line: on the third line it sees a size of 3.
        run.lines.push_back(line);
        return keepGoing ? keepGoing(line) : true;
    };
    handlers.end = [&run](std::optional<Error> error) {
        run.ended = true;
        run.error = std::move(error);
    };
    return handlers;
}

}

TEST(Http, wholeReplyComesBackFromTheMainLoopWithStatusAndBody)
{
    HttpTestServer server;
    server.route("/hello", HttpTestServer::Reply::text(201, "Bonjour"));
    std::optional<Expected<HttpResponse>> result;
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/hello");
    request.headers = { { "Content-Type", "application/json" }, { "X-Test", "oui" } };
    request.body = "{\"a\":1}";
    Http::send(request, [&](Expected<HttpResponse> reply) { result = std::move(reply); });
    EXPECT_FALSE(result) << "never inside the call";
    // An assertion rather than an expectation, because the lines below dereference the optional,
    // which is empty if the wait ran out.
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->hasValue());
    EXPECT_EQ((*result)->status, 201);
    EXPECT_EQ((*result)->body, "Bonjour");
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& seen = server.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "{\"a\":1}");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("X-Test"), "oui");
    EXPECT_FALSE(seen.hasHeader("Cookie"));
}

TEST(Http, failuresAreFrenchErrorsWithTheirCodes)
{
    // The first address is well formed but has nobody to answer it; the other three have a wrong
    // scheme, no URL syntax, or an empty host, and must fail with unsupportedURL. These failures
    // too must come through the callback.
    struct Case {
        std::string url;
        HttpErrorCode code;
    } cases[] = {
        { "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/", HttpErrorCode::cannotConnect },
        { "ftp://127.0.0.1/file", HttpErrorCode::unsupportedURL },
        { "pas une adresse", HttpErrorCode::unsupportedURL },
        { "http:///sans-hote", HttpErrorCode::unsupportedURL },
    };
    for (const auto& c : cases) {
        std::optional<Expected<HttpResponse>> result;
        HttpRequest request;
        request.url = c.url;
        Http::send(request, [&](Expected<HttpResponse> reply) { result = std::move(reply); });
        ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }, 5)) << c.url;
        ASSERT_FALSE(result->hasValue()) << c.url;
        // Error carries its code as a plain int, hence the cast. The address is added to the
        // message since the loop would not otherwise tell which case failed.
        EXPECT_EQ(result->error().code, static_cast<int>(c.code)) << c.url;
        EXPECT_EQ(result->error().domain, "Vantrel");
        EXPECT_FALSE(result->error().message.empty());
    }
}

TEST(Http, aSilentServerTimesOut)
{
    HttpTestServer server;
    auto reply = HttpTestServer::Reply::text(200, "trop tard");
    // The head comes after 3 s while the request waits 0.3 s, so the time-out must win by a wide
    // margin even on a slow machine.
    reply.headDelay = 3;
    server.route("/slow", reply);
    std::optional<Expected<HttpResponse>> result;
    HttpRequest request;
    request.url = server.url("/slow");
    request.timeoutSeconds = 0.3;
    Http::send(request, [&](Expected<HttpResponse> answer) { result = std::move(answer); });
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }, 5));
    ASSERT_FALSE(result->hasValue());
    EXPECT_EQ(result->error().code, static_cast<int>(HttpErrorCode::timedOut));
    EXPECT_EQ(result->error().message, "La requête a expiré.");
}

TEST(Http, theTimeOutCountsSilenceNotTheWholeReply)
{
    // Chunks every 0.1 s for about a second: longer than the time-out in
    // all, but never silent for as long.
    HttpTestServer server;
    // Ten chunks 0.1 s apart take about twice the 0.5 s time-out, while each gap is a fifth of it.
    // A limit on the total time would cut the reading near the fifth line, which the count of 10
    // would show.
    auto reply = HttpTestServer::Reply::stream(std::vector<std::string>(10, "ligne\n"));
    reply.chunkDelay = 0.1;
    server.route("/steady", reply);
    LineRun run;
    HttpRequest request;
    request.url = server.url("/steady");
    request.timeoutSeconds = 0.5;
    Http::streamLines(request, recordInto(run));
    ASSERT_TRUE(test::runUntil([&] { return run.ended; }, 10));
    EXPECT_FALSE(run.error);
    EXPECT_EQ(run.lines.size(), 10u);
}

TEST(Http, linesAreSplitOnEveryKindOfLineBreakAcrossChunks)
{
    HttpTestServer server;
    // The cuts fall in awkward places: "tr" and "ois" must join into "trois", the double line feed
    // makes a blank line, a lone carriage return ends "quatre", and the line feed ending "cinq"
    // comes in the next chunk. "six" has no line break and must be handed over when the body ends.
    server.route("/lines", HttpTestServer::Reply::stream({ "un\r\ndeux\n", "tr", "ois\n\nquatre\rcinq", "\nsix" }));
    LineRun run;
    HttpRequest request;
    request.url = server.url("/lines");
    Http::streamLines(request, recordInto(run));
    ASSERT_TRUE(test::runUntil([&] { return run.ended; }));
    EXPECT_FALSE(run.error);
    EXPECT_EQ(run.status, 200);
    // Blank lines are set aside before comparing, so this test does not settle whether they are
    // reported, only that the text lines come whole and in order.
    std::vector<std::string> nonEmpty;
    for (const auto& line : run.lines) {
        if (!line.empty())
            nonEmpty.push_back(line);
    }
    EXPECT_EQ(nonEmpty, (std::vector<std::string> { "un", "deux", "trois", "quatre", "cinq", "six" }));
}

TEST(Http, aLineWithoutEndFailsTheReadingAtTheLineLimit)
{
    // Four megabytes without a line break, then the connection is cut: far
    // past the line limit, and bounded so the test itself stays small.
    HttpTestServer server;
    std::vector<std::string> chunks { "court\n" };
    // 64 chunks of 64 KiB make 4 MiB with no line break. The request leaves maximumLineBytes
    // alone, so it is the default limit that has to trigger before the data runs out.
    chunks.insert(chunks.end(), 64, std::string(64 * 1024, 'x'));
    auto reply = HttpTestServer::Reply::stream(chunks);
    reply.chunkDelay = 0.001;
    // The reply ends in a cut, so a reader without a limit would report a lost connection; the
    // expected lineTooLong code tells the two apart.
    reply.cutAfterChunks = true;
    server.route("/endless-line", reply);
    LineRun run;
    HttpRequest request;
    request.url = server.url("/endless-line");
    Http::streamLines(request, recordInto(run));
    ASSERT_TRUE(test::runUntil([&] { return run.ended; }));
    // The short line that came before is kept, and no piece of the overlong line is handed over.
    EXPECT_EQ(run.lines, (std::vector<std::string> { "court" }));
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->code, static_cast<int>(HttpErrorCode::lineTooLong));
    EXPECT_EQ(run.error->message, "Le serveur a envoyé une ligne trop longue : la lecture de sa réponse a été interrompue.");
    // The reader gave up before the server had written everything.
    EXPECT_TRUE(test::runUntil([&] { return server.droppedReplies() == 1; }));
}

TEST(Http, aLineAtTheLimitIsHandedOverAndOneByteMoreFails)
{
    // The limit is 10 bytes without the line break. "01234" then "56789\r\n" gives exactly 10 and
    // passes, while "01234" then "567890" reaches 11 and fails although no line break has come. In
    // the last case the carriage return and line feed sit in different chunks yet count as one
    // break: the lines are compared unfiltered, so a blank line between the two would fail.
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        bool fails;
    } cases[] = {
        { { "0123456789\n" }, { "0123456789" }, false },
        { { "01234", "56789\r\n", "a\n" }, { "0123456789", "a" }, false },
        { { "0123456789" }, { "0123456789" }, false },
        { { "01234567890\n" }, {}, true },
        { { "ok\n01234", "567890" }, { "ok" }, true },
        { { "0123456789\r", "\n0123456789\r" }, { "0123456789", "0123456789" }, false },
    };
    for (const auto& c : cases) {
        // Server and run are made anew for each case, so neither lines nor an error from the
        // previous one can leak into the comparison.
        HttpTestServer server;
        server.route("/limit", HttpTestServer::Reply::stream(c.chunks));
        LineRun run;
        HttpRequest request;
        request.url = server.url("/limit");
        request.maximumLineBytes = 10;
        Http::streamLines(request, recordInto(run));
        ASSERT_TRUE(test::runUntil([&] { return run.ended; })) << c.chunks.front();
        EXPECT_EQ(run.lines, c.lines) << c.chunks.front();
        EXPECT_EQ(run.error.has_value(), c.fails) << c.chunks.front();
        if (run.error) {
            EXPECT_EQ(run.error->code, static_cast<int>(HttpErrorCode::lineTooLong));
        }
    }
}

TEST(Http, aConnectionCutMidStreamIsAnErrorNotAnEnd)
{
    // Chunked bodies cut inside a chunk, and bodies shorter than their
    // announced length.
    for (const char* response : {
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nun\n\r\n10\r\ndeux\n",
             "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nun\ndeux\n",
         }) {
        // The raw response is sent as written, which allows lengths that do not hold. In the
        // first, the chunk size 10 is hexadecimal and announces 16 bytes, but 5 follow; in the
        // second, 100 bytes are announced and 8 come. Either way the body is known to be
        // incomplete, so the end must carry an error.
        test::RawHttpServer server(response);
        LineRun run;
        HttpRequest request;
        request.url = server.url("/cut");
        Http::streamLines(request, recordInto(run));
        ASSERT_TRUE(test::runUntil([&] { return run.ended; }));
        // Only the first line is checked: it was complete well before the cut, and the test leaves
        // open whether "deux" is still handed over.
        EXPECT_EQ(run.lines.front(), "un");
        ASSERT_TRUE(run.error) << response;
        EXPECT_EQ(run.error->code, static_cast<int>(HttpErrorCode::connectionLost));
        EXPECT_EQ(run.error->message, "La connexion réseau a été perdue.");
    }
}

TEST(Http, stoppingOrCancellingClosesTheConnectionAndTheServerSeesIt)
{
    // The first pass stops by returning false from the line handler, the second by cancelling from
    // inside it. Both must close the connection, but only the first gets an end.
    for (bool cancel : { false, true }) {
        HttpTestServer server;
        auto reply = HttpTestServer::Reply::stream({ "un\n" });
        reply.endless = true;
        reply.filler = "encore\n";
        reply.chunkDelay = 0.02;
        server.route("/endless", reply);
        LineRun run;
        Cancellation cancellation;
        HttpRequest request;
        request.url = server.url("/endless");
        // Two lines ask for more and the third ends it. The cancelling branch still returns true,
        // so that the cancellation alone is what stops the reading.
        Http::streamLines(request, recordInto(run, [&](const std::string&) {
            if (run.lines.size() < 3)
                return true;
            if (cancel) {
                cancellation.cancel();
                return true;
            }
            return false;
        }), cancellation);
        // After a cancellation the end handler must not run, so waiting for it would never finish;
        // there the server's count of dropped replies is the only signal. A stop has to show both.
        ASSERT_TRUE(test::runUntil([&] { return server.droppedReplies() == 1 && (cancel || run.ended); }, 10)) << cancel;
        // The server would send filler every 0.02 s, so 0.2 s leaves time for about ten more
        // lines. A handler still attached would push the count past 3 or set ended.
        ASSERT_TRUE(test::runPast(0.2));
        EXPECT_EQ(run.lines.size(), 3u) << cancel;
        // A stop ends the reading normally; after a cancellation nothing runs.
        EXPECT_EQ(run.ended, !cancel);
        EXPECT_FALSE(run.error);
    }
}

TEST(Http, cancellingBeforeTheReplyCallsNothing)
{
    HttpTestServer server;
    auto reply = HttpTestServer::Reply::text(200, "ok");
    reply.headDelay = 0.2;
    server.route("/later", reply);
    bool called = false;
    Cancellation cancellation;
    HttpRequest request;
    request.url = server.url("/later");
    Http::send(request, [&](Expected<HttpResponse>) { called = true; }, cancellation);
    // Cancelled straight after sending, before the main loop has run again, and so before any
    // reply could be delivered.
    cancellation.cancel();
    // Longer than the 0.2 s the server holds its reply back, so a callback that survived the
    // cancellation would have had time to run.
    ASSERT_TRUE(test::runPast(0.5));
    EXPECT_FALSE(called);

    // The other order: a cancellation that has already happened when the request is handed over
    // must silence it just the same. 0.3 s again exceeds the server's delay.
    Cancellation already;
    already.cancel();
    Http::send(request, [&](Expected<HttpResponse>) { called = true; }, already);
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_FALSE(called);
}

TEST(Http, secretHeadersStayWithTheirOrigin)
{
    HttpTestServer first;
    HttpTestServer second;
    second.route("/landing", HttpTestServer::Reply::text(200, "arrivé"));
    first.route("/landing", HttpTestServer::Reply::text(200, "même origine"));
    // Two redirects from the first server: /away leads to the second server, another origin, and
    // /home back to the first. Both get the same request, so only the destination can explain a
    // difference in headers.
    auto away = HttpTestServer::Reply::text(302, "");
    away.headers.emplace_back("Location", second.url("/landing"));
    first.route("/away", away);
    auto home = HttpTestServer::Reply::text(302, "");
    home.headers.emplace_back("Location", first.url("/landing"));
    first.route("/home", home);

    for (const char* path : { "/away", "/home" }) {
        std::optional<Expected<HttpResponse>> result;
        HttpRequest request;
        request.url = first.url(path);
        request.headers = { { "Authorization", "Bearer sk-secret" }, { "X-Public", "oui" } };
        // Names the headers that must not leave the origin. X-Public is not listed and has to
        // survive the same redirect, which shows that the listed header is dropped and not all of
        // them.
        request.secretHeaders = { "Authorization" };
        Http::send(request, [&](Expected<HttpResponse> reply) { result = std::move(reply); });
        ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(result->hasValue()) << path;
        EXPECT_EQ((*result)->status, 200);
    }
    // Only the landing requests are examined; the redirecting routes belong to the first server
    // and may receive the secret. The size check comes first because the element is read just
    // below.
    auto elsewhere = second.requestsTo("/landing");
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_FALSE(elsewhere[0].hasHeader("Authorization"));
    EXPECT_EQ(elsewhere[0].header("X-Public"), "oui");
    auto sameOrigin = first.requestsTo("/landing");
    ASSERT_EQ(sameOrigin.size(), 1u);
    EXPECT_EQ(sameOrigin[0].header("Authorization"), "Bearer sk-secret");
}

TEST(Http, publicOnlyRequestsReachNoLocalNameNorLocalPeerAcrossRedirects)
{
    // Made-up public names lead to 127.0.0.1. One server plays a public
    // server (the peer rule admits its port); the other stands for a
    // machine of the local network, reached by its address or by a public
    // name that resolves to it.
    test::TestNames names;
    names.map("public.test");
    names.map("disguised.test");
    HttpTestServer outside;
    HttpTestServer inside;
    outside.route("/page", HttpTestServer::Reply::text(200, "public"));
    inside.route("/secret", HttpTestServer::Reply::text(200, "secret"));
    // Adds a 302 route to the outside server, so each chain starts at a peer the rule admits and
    // the refusal has to come from the next hop.
    auto redirect = [&](const std::string& path, const std::string& location) {
        auto reply = HttpTestServer::Reply::text(302, "");
        reply.headers.emplace_back("Location", location);
        outside.route(path, reply);
    };
    redirect("/moved", outside.url("public.test", "/page"));
    redirect("/to-address", inside.url("/secret"));
    redirect("/to-localhost", inside.url("localhost", "/secret"));
    redirect("/to-name", inside.url("disguised.test", "/secret"));
    // A relative location that points to itself, which makes an endless chain.
    redirect("/loop", "/loop");

    struct Case {
        std::string url;
        std::optional<HttpErrorCode> failure;
    };
    // No failure code means the page must arrive. In the localNetwork cases the final target is
    // the inside server, whose port differs from the admitted one, so the peer rule would refuse
    // it even where the host name alone raises no objection, as with disguised.test.
    const Case cases[] = {
        { outside.url("public.test", "/page"), std::nullopt },
        { outside.url("public.test", "/moved"), std::nullopt },
        { outside.url("public.test", "/to-address"), HttpErrorCode::localNetwork },
        { outside.url("public.test", "/to-localhost"), HttpErrorCode::localNetwork },
        { outside.url("public.test", "/to-name"), HttpErrorCode::localNetwork },
        { outside.url("public.test", "/loop"), HttpErrorCode::failed },
        { inside.url("disguised.test", "/secret"), HttpErrorCode::localNetwork },
        { inside.url("/secret"), HttpErrorCode::localNetwork },
    };
    for (const auto& example : cases) {
        std::optional<Expected<HttpResponse>> result;
        HttpRequest request;
        request.url = example.url;
        request.reach = HttpReach::publicServers;
        request.peerAllowed = [port = outside.port()](const std::string& address, int peerPort) { return address == "127.0.0.1" && peerPort == port; };
        request.maximumRedirects = 5;
        Http::send(request, [&](Expected<HttpResponse> reply) { result = std::move(reply); });
        ASSERT_TRUE(test::runUntil([&] { return result.has_value(); })) << example.url;
        if (example.failure) {
            ASSERT_FALSE(result->hasValue()) << example.url;
            EXPECT_EQ(result->error().code, static_cast<int>(*example.failure)) << example.url;
        } else {
            ASSERT_TRUE(result->hasValue()) << example.url;
            EXPECT_EQ((*result)->body, "public");
            // The reported address is that of the final page, both for the direct request and for
            // the one that went through /moved.
            EXPECT_EQ((*result)->url, outside.url("public.test", "/page"));
        }
    }
    // An error alone would not prove enough: the inside server must have received no request at
    // all, even one whose reply was then thrown away.
    EXPECT_TRUE(inside.requests().empty());
    // With 5 redirects allowed, the first request plus five followed ones make 6; the sixth
    // redirect is not followed and ends in the failed code.
    EXPECT_EQ(outside.requestsTo("/loop").size(), 6u);

    // The default rule admits no address of this computer or the network.
    for (const char* local : { "127.0.0.1", "10.0.0.8", "192.168.1.20", "::1", "fe80::1", "fd00::1", "0.0.0.0", "224.0.0.1" })
        EXPECT_FALSE(Http::isPublicPeer(local, 80)) << local;
    EXPECT_TRUE(Http::isPublicPeer("93.184.216.34", 443));
}

TEST(Http, thePeerRuleJudgesEveryFormOfAnAddress)
{
    struct Peer {
        const char* address;
        bool admitted;
    };
    const Peer peers[] = {
        // IPv6 forms that carry an IPv4 address reach it.
        { "::ffff:127.0.0.1", false },
        { "::ffff:10.1.2.3", false },
        { "::127.0.0.1", false },
        { "::192.168.1.1", false },
        { "64:ff9b::7f00:1", false },
        { "64:ff9b::a9fe:a9fe", false },
        { "64:ff9b::e000:1", false },
        { "2002:7f00:1::1", false },
        { "2002:ac10:0001::1", false },
        { "2002:e000:1::1", false },
        { "::ffff:93.184.216.34", true },
        { "64:ff9b::5db8:d822", true },
        { "2002:5db8:d822::1", true },
        // This computer and the local network, in IPv6.
        { "::", false },
        { "::1", false },
        { "fe80::1", false },
        { "febf::1", false },
        { "fec0::1", false },
        { "fc00::1", false },
        { "fdff:ffff::1", false },
        { "ff02::1", false },
        { "2606:2800:220:1::1", true },
        { "fbff::1", true },
    };
    for (const auto& peer : peers)
        EXPECT_EQ(Http::isPublicPeer(peer.address, 443), peer.admitted) << peer.address;
}

TEST(Http, thePeerRuleRefusesEverySpecialPurposeRangeNotGloballyReachable)
{
    // The name serves only the failure message; the verdict is taken on the example address.
    struct Range {
        const char* name;
        const char* example;
        bool admitted;
    };
    const Range ranges[] = {
        { "0.0.0.0/8 this network", "0.1.2.3", false },
        { "10.0.0.0/8 private", "10.200.0.1", false },
        { "100.64.0.0/10 shared", "100.100.1.1", false },
        { "127.0.0.0/8 loopback", "127.8.9.10", false },
        { "169.254.0.0/16 link-local", "169.254.169.254", false },
        { "172.16.0.0/12 private", "172.20.1.1", false },
        { "192.0.0.0/24 protocol assignments", "192.0.0.8", false },
        { "192.0.0.9/32 port control anycast", "192.0.0.9", true },
        { "192.0.0.10/32 relay anycast", "192.0.0.10", true },
        { "192.0.2.0/24 documentation", "192.0.2.1", false },
        { "192.88.99.0/24 6to4 relay anycast", "192.88.99.1", false },
        { "192.168.0.0/16 private", "192.168.1.1", false },
        { "198.18.0.0/15 benchmarking", "198.19.255.1", false },
        { "198.51.100.0/24 documentation", "198.51.100.7", false },
        { "203.0.113.0/24 documentation", "203.0.113.9", false },
        { "224.0.0.0/4 multicast", "239.255.255.250", false },
        { "240.0.0.0/4 reserved", "240.0.0.1", false },
        { "240.0.0.0/4 reserved, its top", "254.255.255.255", false },
        { "255.255.255.255/32 broadcast", "255.255.255.255", false },
        { "a public IPv4 address", "93.184.216.34", true },
        { "just outside 198.18.0.0/15", "198.20.0.1", true },
        { "::/128 unspecified", "::", false },
        { "::1/128 loopback", "::1", false },
        { "::ffff:0:0/96 mapped, private", "::ffff:10.0.0.1", false },
        { "::ffff:0:0/96 mapped, reserved", "::ffff:240.0.0.1", false },
        { "::ffff:0:0/96 mapped, public", "::ffff:93.184.216.34", true },
        { "::ffff:0:0:0/96 translated", "::ffff:0:192.168.1.1", false },
        { "::ffff:0:0:0/96 translated, public inside", "::ffff:0:93.184.216.34", false },
        { "64:ff9b::/96 translation, broadcast inside", "64:ff9b::ffff:ffff", false },
        { "64:ff9b::/96 translation, documentation inside", "64:ff9b::c000:201", false },
        { "64:ff9b::/96 translation, public inside", "64:ff9b::5db8:d822", true },
        { "64:ff9b:1::/48 local-use translation", "64:ff9b:1::c0a8:101", false },
        { "64:ff9b:1::/48 local-use translation, public inside", "64:ff9b:1::5db8:d822", false },
        { "100::/64 discard-only", "100::1", false },
        { "2001::/23 protocol assignments", "2001:1ff::1", false },
        { "2001::/32 Teredo", "2001:0:4136:e378:8000:63bf:80ff:fffe", false },
        { "2001::/32 Teredo, loopback server", "2001:0:7f00:1::3f57:fefe", false },
        { "2001:1::1/128 port control anycast", "2001:1::1", true },
        { "2001:2::/48 benchmarking", "2001:2::1", false },
        { "2001:3::/32 multicast tunnelling", "2001:3::1", true },
        { "2001:4:112::/48 AS112", "2001:4:112::1", true },
        { "2001:10::/28 ORCHID", "2001:10::1", false },
        { "2001:20::/28 ORCHIDv2", "2001:20::1", true },
        { "2001:db8::/32 documentation", "2001:db8::1", false },
        { "2002::/16 6to4, reserved inside", "2002:f000:1::1", false },
        { "2002::/16 6to4, broadcast inside", "2002:ffff:ffff::1", false },
        { "2002::/16 6to4, public inside", "2002:5db8:d822::1", true },
        { "3fff::/20 documentation", "3fff:fff::1", false },
        { "5f00::/16 segment routing", "5f00:1::1", false },
        { "fc00::/7 unique-local", "fd12:3456::1", false },
        { "fe80::/10 link-local", "fe80::1", false },
        { "fec0::/10 site-local", "fec0::1", false },
        { "ff00::/8 multicast", "ff0e::1", false },
        { "a public IPv6 address", "2606:2800:220:1::1", true },
        { "just past 2001::/23", "2001:200::1", true },
        { "just past 3fff::/20", "3fff:1000::1", true },
    };
    for (const auto& range : ranges)
        EXPECT_EQ(Http::isPublicPeer(range.example, 443), range.admitted) << range.name << ": " << range.example;
}

namespace {

// A listening socket on an address of this computer that counts the
// connections made to it. It never accepts while the test runs: every
// handshake the kernel completed waits in its queue, so the count is exact
// without waiting for anything.
class HandshakeCounter {
public:
    // Failures are recorded with ADD_FAILURE because the fatal assertions of GoogleTest return
    // from the function and cannot be used in a constructor. The object exists even then, so the
    // members must stay usable.
    explicit HandshakeCounter(const char* address)
    {
        // Non-blocking, so that accept returns at once with an error when the queue is empty;
        // handshakes() relies on this to finish.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then reads
        // back which one it chose.
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        socklen_t size = sizeof local;
        // The calls depend on each other in this order, and the short circuit stops at the first
        // that fails. The size is passed by pointer to getsockname, which writes the length of the
        // address back into it.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&local), size) != 0 || ::listen(m_socket, 64) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
            ADD_FAILURE() << "could not listen on " << address << ": " << g_strerror(errno);
        m_port = ntohs(local.sin_port);
    }
    ~HandshakeCounter()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    // The object owns the descriptor; a copy would close the same number twice.
    HandshakeCounter(const HandshakeCounter&) = delete;
    HandshakeCounter& operator=(const HandshakeCounter&) = delete;

    int port() const { return m_port; }

    // The connections that reached the socket since the last count.
    int handshakes()
    {
        // Each accept takes one finished connection out of the queue, so a second count starts
        // from zero. If the socket could not be opened accept fails and the count is 0, but the
        // constructor has by then marked the test as failed.
        int count = 0;
        for (int accepted; (accepted = ::accept(m_socket, nullptr, nullptr)) >= 0; ++count)
            ::close(accepted);
        return count;
    }

private:
    int m_socket { -1 };
    int m_port { 0 };
};

}

TEST(Http, noConnectionIsEverOpenedToASpecialPurposeAddressByNameOrByAddress)
{
    // Public-looking names that lead to addresses of this computer the test
    // can listen on: the check must come before the connection is made.
    test::TestNames names;
    names.map("icone.exemple.test", "127.0.0.2");
    names.map("cdn.exemple.test", "127.45.6.7");
    // Each listener has its own loopback address, matching one of the mapped names, and its own
    // port, so a count tells which name was followed.
    HandshakeCounter second("127.0.0.2");
    HandshakeCounter other("127.45.6.7");
    // Sends one request and returns its error code, or nothing if it succeeded or never answered.
    // Nothing is never equal to the expected code, so both cases fail in the caller's comparison.
    // The addresses put to the peer rule are collected in asked.
    auto ask = [](const std::string& url, std::vector<std::string>& asked) {
        std::optional<Expected<HttpResponse>> result;
        HttpRequest request;
        request.url = url;
        request.reach = HttpReach::publicServers;
        request.timeoutSeconds = 10;
        // The default rule, remembering each address it is asked about.
        request.peerAllowed = [&asked](const std::string& address, int port) {
            asked.push_back(address);
            return Http::isPublicPeer(address, port);
        };
        Http::send(request, [&](Expected<HttpResponse> reply) { result = std::move(reply); });
        EXPECT_TRUE(test::runUntil([&] { return result.has_value(); })) << url;
        if (!result)
            return std::optional<int>();
        // Both branches spell out the optional type because a lambda with several returns needs
        // them all to deduce the same one.
        return result->hasValue() ? std::optional<int>() : std::optional<int>(result->error().code);
    };
    const std::pair<std::string, std::string> byName[] = {
        { "http://icone.exemple.test:" + std::to_string(second.port()) + "/favicon.ico", "127.0.0.2" },
        { "http://cdn.exemple.test:" + std::to_string(other.port()) + "/pochette.jpg", "127.45.6.7" },
    };
    // Exactly one entry is expected in asked, and it must be the resolved address: the rule sees
    // where the name leads, not the name itself.
    for (const auto& [url, address] : byName) {
        std::vector<std::string> asked;
        EXPECT_EQ(ask(url, asked), static_cast<int>(HttpErrorCode::localNetwork)) << url;
        // Judged from the address the connection was about to be made to.
        EXPECT_EQ(asked, std::vector<std::string> { address }) << url;
    }
    EXPECT_EQ(second.handshakes(), 0) << "a connection reached 127.0.0.2";
    EXPECT_EQ(other.handshakes(), 0) << "a connection reached 127.45.6.7";

    // Addresses written out are refused by the same table before anything
    // is looked up or connected: the peer rule is never even asked.
    const char* written[] = {
        "0.0.0.0", "0.1.2.3", "10.1.2.3", "100.64.0.1", "127.0.0.2", "0x7f.0.0.2", "2130706434", "169.254.169.254", "172.16.0.1", "192.0.0.8",
        "192.0.2.1", "192.88.99.1", "192.168.1.1", "198.18.0.1", "198.19.255.1", "198.51.100.7", "203.0.113.9", "224.0.0.1", "239.255.255.250",
        "240.0.0.1", "254.255.255.255", "255.255.255.255", "[::]", "[::1]", "[::ffff:192.168.1.1]", "[::ffff:0:192.168.1.1]",
        "[::ffff:0:93.184.216.34]", "[64:ff9b::c0a8:101]", "[64:ff9b:1::c0a8:101]", "[64:ff9b:1::5db8:d822]", "[100::1]",
        "[2001:0:4136:e378:8000:63bf:80ff:fffe]", "[2001:0:7f00:1::3f57:fefe]", "[2001:2::1]", "[2001:db8::1]", "[2002:c0a8:101::1]",
        "[2002:f000:1::1]", "[3fff:fff::1]", "[5f00:1::1]", "[fd12:3456::1]", "[fe80::1]", "[fec0::1]", "[ff02::1]", "[ff0e::1]",
    };
    for (const char* host : written) {
        SCOPED_TRACE(host);
        // The host check is called directly, then the same host goes through a full request, so
        // the two are held to the same answer.
        EXPECT_TRUE(isLocalNetworkHost(std::string_view(host)));
        std::vector<std::string> asked;
        EXPECT_EQ(ask(std::string("http://") + host + ":" + std::to_string(second.port()) + "/favicon.ico", asked), static_cast<int>(HttpErrorCode::localNetwork));
        EXPECT_TRUE(asked.empty());
    }
    // The earlier count emptied the queue, so this zero speaks for the written addresses alone.
    EXPECT_EQ(second.handshakes(), 0) << "a connection reached 127.0.0.2";
    // Public addresses, and names that may be public, are not refused by
    // the name.
    for (const char* host : { "93.184.216.34", "[2606:2800:220:1::1]", "[::ffff:93.184.216.34]", "[64:ff9b::5db8:d822]", "[2002:5db8:d822::1]", "exemple.fr" })
        EXPECT_FALSE(isLocalNetworkHost(std::string_view(host))) << host;
}

TEST(Http, headersThatCouldSplitTheRequestAreRefusedWithoutNamingThem)
{
    HttpTestServer server;
    std::optional<Expected<HttpResponse>> result;
    HttpRequest request;
    request.url = server.url("/x");
    // Sent as it stands, the line break would end the Authorization header and make X-Injected a
    // header of its own. The whole request has to be refused.
    request.headers = { { "Authorization", "Bearer sk-abc\r\nX-Injected: 1" } };
    Http::send(request, [&](Expected<HttpResponse> reply) { result = std::move(reply); });
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->hasValue());
    EXPECT_EQ(result->error().code, static_cast<int>(HttpErrorCode::invalidHeader));
    // The value is a secret, so the error message must not repeat it, even to explain what was
    // wrong.
    EXPECT_EQ(result->error().message.find("sk-abc"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

TEST(Http, chunksArriveAtTheConsumersPaceWithTheHeadAndTheAddressThatAnswered)
{
    HttpTestServer server;
    auto reply = HttpTestServer::Reply::stream({ "un", "deux", "trois" }, "application/octet-stream");
    server.route("/pieces", reply);
    auto moved = HttpTestServer::Reply::text(302, "");
    moved.headers.emplace_back("Location", server.url("/pieces"));
    server.route("/moved", moved);

    std::optional<HttpResponseHead> head;
    std::string body;
    // The continuation of the last chunk, kept here instead of being called; as long as it is
    // held, no further chunk is due.
    std::function<void(bool)> held;
    // Two levels: the outer optional says whether the end handler ran, the inner one whether it
    // brought an error. So an ended transfer without error is a filled outer and an empty inner.
    std::optional<std::optional<Error>> end;
    HttpRequest request;
    request.url = server.url("/moved");
    request.timeoutSeconds = 0.3;
    request.headers = { { "User-Agent", "Vantrel/9.9" } };
    Http::ChunkHandlers handlers;
    handlers.response = [&](const HttpResponseHead& arrived) {
        head = arrived;
        return true;
    };
    handlers.chunk = [&](std::string bytes, std::function<void(bool)> next) {
        body += bytes;
        held = std::move(next);
    };
    handlers.end = [&](std::optional<Error> error) { end = std::move(error); };
    Http::streamChunks(request, handlers);
    ASSERT_TRUE(test::runUntil([&] { return held != nullptr; }));
    ASSERT_TRUE(head);
    // The head comes from the reply that finally answered: status 200 and the /pieces address, not
    // the 302 of /moved.
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->url, server.url("/pieces"));
    EXPECT_FALSE(head->contentLength) << "chunked";
    // Held longer than the time-out: a slow consumer is no silent server.
    std::string soFar = body;
    // 0.6 s is twice the request's time-out. Neither an end nor a new byte may come during it,
    // which shows both that the clock is stopped and that the transfer waits.
    ASSERT_TRUE(test::runPast(0.6));
    EXPECT_EQ(body, soFar);
    EXPECT_FALSE(end);
    while (!end) {
        if (held) {
            auto next = std::move(held);
            // Cleared before next is called, because next may deliver another chunk and fill held
            // again; clearing afterwards would lose that continuation. The explicit null is needed
            // since a moved-from function is left in an unspecified state.
            held = nullptr;
            next(true);
        }
        ASSERT_TRUE(test::runUntil([&] { return held != nullptr || end.has_value(); }));
    }
    EXPECT_FALSE(*end);
    // Compared as one string, so the test does not depend on how the bytes were grouped into
    // chunks.
    EXPECT_EQ(body, "undeuxtrois");
    // The request's own User-Agent wins over the session's.
    EXPECT_EQ(server.requestsTo("/pieces").at(0).header("User-Agent"), "Vantrel/9.9");
}

TEST(Http, aChunkConsumerOrAHeadCheckCanStopTheTransfer)
{
    // First pass: the head check refuses and no chunk may come. Second pass: the chunk handler
    // asks for more after chunks 1 and 2 and refuses after the third, so the count is exactly 3
    // although the server would go on.
    for (bool atHead : { true, false }) {
        HttpTestServer server;
        auto reply = HttpTestServer::Reply::stream({ "un" }, "application/octet-stream");
        reply.endless = true;
        reply.filler = "encore";
        server.route("/endless", reply);
        int chunks = 0;
        std::optional<std::optional<Error>> end;
        HttpRequest request;
        request.url = server.url("/endless");
        Http::ChunkHandlers handlers;
        handlers.response = [&](const HttpResponseHead&) { return !atHead; };
        handlers.chunk = [&](std::string, std::function<void(bool)> next) {
            ++chunks;
            next(chunks < 3);
        };
        handlers.end = [&](std::optional<Error> error) { end = std::move(error); };
        Http::streamChunks(request, handlers);
        ASSERT_TRUE(test::runUntil([&] { return end.has_value(); }));
        // Stopping by choice is a normal end, so the handler must run without an error.
        EXPECT_FALSE(*end);
        EXPECT_EQ(chunks, atHead ? 0 : 3);
        EXPECT_TRUE(test::runUntil([&] { return server.droppedReplies() == 1; }, 10)) << atHead;
    }
}

TEST(Http, theAddressThatAnsweredComesWithAWholeReply)
{
    HttpTestServer server;
    server.route("/landing", HttpTestServer::Reply::text(200, "ici"));
    auto moved = HttpTestServer::Reply::text(301, "");
    // A relative location, which must be resolved against the request's address: the reply is
    // expected to report the full URL.
    moved.headers.emplace_back("Location", "/landing");
    server.route("/old", moved);
    std::optional<Expected<HttpResponse>> result;
    HttpRequest request;
    request.url = server.url("/old");
    Http::send(request, [&](Expected<HttpResponse> reply) { result = std::move(reply); });
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->hasValue());
    EXPECT_EQ((*result)->url, server.url("/landing"));
}

TEST(Http, pathComponentsAreAppendedWithOneSlash)
{
    // A slash at the end of the base is not doubled. The component is appended as given, so "v1"
    // on a base already ending in /v1 appears twice, and a query stays behind the lengthened path:
    // /base?x=1 with models gives /base/models?x=1.
    struct Case {
        const char* base;
        const char* component;
        const char* joined;
    } cases[] = {
        { "http://127.0.0.1:11434", "api/chat", "http://127.0.0.1:11434/api/chat" },
        { "https://api.example.com/v1", "chat/completions", "https://api.example.com/v1/chat/completions" },
        { "https://api.example.com/v1/", "models", "https://api.example.com/v1/models" },
        { "http://127.0.0.1:1234/v1", "v1/chat/completions", "http://127.0.0.1:1234/v1/v1/chat/completions" },
        { "http://[::1]:8080/base?x=1", "models", "http://[::1]:8080/base/models?x=1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Http::appendingPathComponent(c.base, c.component), c.joined) << c.base;
    // A base that is not a URL gives an empty result rather than a plain concatenation.
    EXPECT_FALSE(Http::appendingPathComponent("pas une adresse", "x"));
}

// The test server behind the HTTPS roads goes down even while a client
// that connected has never begun its handshake, as a browser's speculative
// connection does.
TEST(Http, theHttpsTestServerGoesDownUnderAClientThatNeverSpoke)
{
    // The length -1 tells GLib that the PEM text ends at its null character.
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(test::testCertificatePEM, -1, nullptr);
    ASSERT_TRUE(certificate);
    // Held by pointer so the test can choose the moment of destruction, while the client socket is
    // still open.
    auto server = std::make_unique<HttpTestServer>(certificate);
    g_object_unref(certificate);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // connect succeeds as soon as the kernel has queued the connection, so the test waits until
    // the server itself counts it.
    ASSERT_TRUE(test::runUntil([&] { return server->openConnections() == 1; }));
    // The handshake has started and waits on the client.
    test::runFor(0.3);
    // The destructor has to return while the client is connected and silent. Closing the client
    // first would end the pending handshake and leave nothing to test.
    server.reset();
    close(client);
}

}
