// What an extension reaches of the machine: the person's activity (idle,
// from stand-ins of the desktop's services on a private bus), keeping the
// computer awake (power), the processors, memory, disks and screens
// (system.*, the kernel's files given by the test), speech (tts, espeak-ng
// playing to no device), the clipboard and the position, each only with its
// permission.
#include "DesktopIdleStandIn.h"
#include "RuntimeTestFixture.h"

#include "platform/IdleMonitor.h"

#include <gdk/gdk.h>
#include <glib/gstdio.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// The ids the test extensions are installed under. start() pairs them with a fixture folder, and
// outcome() talks to this one unless told otherwise.
constexpr const char* deviceID = "local-appareil";
constexpr const char* plainID = "local-sobre";
constexpr const char* writerID = "local-copiste";

// Runs the extension runtime on a machine the test controls: idle time and lock come from a
// simulated desktop, the kernel's files from a temporary folder, and requests to stay awake are
// only written down. Tests change these, then ask the extension's background what it sees.
class ExtensionDeviceTest : public ExtensionRuntimeTest {
protected:
    ExtensionDeviceTest()
    {
        // The disk's path lies inside this folder and writeKernelFiles() puts that path into
        // "mounts", so the folder comes first, then the path, then the files.
        kernel = std::make_unique<TemporaryFolder>();
        disk = joinPath(kernel->path(), "disque");
        ensurePrivateDirectory(disk);
        writeKernelFiles();
        adjustDependencies = [this](ExtensionRuntime::Dependencies& dependencies) {
            // The monitor is looked up when the runtime asks and handed over by reference, so it
            // has to live as long as the runtime does.
            dependencies.idleMonitor = [this]() -> IdleMonitor& { return *monitor; };
            dependencies.keepAwake = [this](bool display, const std::string& reason) {
                awake.push_back({ display, reason });
                // The index is captured by value, so a release still names its own hold after
                // later requests have lengthened the list: the second hold records 1, whenever it
                // is let go.
                size_t index = awake.size() - 1;
                return [this, index] { released.push_back(index); };
            };
            // GStreamer's fakesink drops the sound, and sync=true makes it keep to the clock, so a
            // text lasts as long as if it were heard. Without it a long text could be over before
            // the tests interrupt it.
            dependencies.speechOutput = "fakesink sync=true";
            dependencies.systemFolder = kernel->path();
        };
        openStores();
    }

    // The runtime is inherited, so left to itself it would be destroyed after this class's
    // members, while it still refers to the monitor and may still call release closures that write
    // to `released`. It is therefore taken down here, followed by the monitor and last the desktop
    // whose connection the monitor was given.
    ~ExtensionDeviceTest() override
    {
        closeAllTabs();
        runtime.reset();
        monitor.reset();
        standIn.reset();
    }

    void writeKernelFiles()
    {
        // Two processors, with a last line that has no colon and must be passed over. "pni" is the
        // kernel's word for SSE3, while "fpu" and "aes" are flags the extension is not told about.
        writeAtomically("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Processeur d'essai 3000\nflags\t\t: fpu mmx sse sse2 pni ssse3 avx aes\n\n"
                        "processor\t: 1\nmodel name\t: Processeur d'essai 3000\nflags\t\t: fpu mmx sse sse2 pni ssse3 avx aes\nligne sans deux-points\n",
            joinPath(kernel->path(), "cpuinfo"));
        // Only cpu0 and cpu1 count as processors: the "cpu" line is their sum, "cpuX" has no
        // numbers and "intr" is something else. The columns are user, nice, system, idle, iowait,
        // irq and softirq.
        writeAtomically("cpu  300 20 100 5000 50 5 5 0 0 0\ncpu0 100 10 40 2000 20 3 2 0 0 0\ncpu1 200 10 60 3000 30 2 3 0 0 0\ncpuX pas des nombres\nintr 12345\n",
            joinPath(kernel->path(), "stat"));
        // MemFree and MemAvailable differ so that a test can tell which one is reported, and the
        // last line has a value that is not a number.
        writeAtomically("MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\nBogus: abc kB\n",
            joinPath(kernel->path(), "meminfo"));
        // The disk's folder really exists, so its capacity can be measured; the same device
        // appears twice on it, and /dev/sdy1 is mounted on a folder that does not exist.
        writeAtomically("proc /proc proc rw 0 0\ntmpfs /run tmpfs rw 0 0\n/dev/loop3 /snap/x squashfs ro 0 0\n/dev/sdz1 " + disk
                + " ext4 rw 0 0\n/dev/sdz1 " + disk + " ext4 rw 0 0\n/dev/sdy1 /n'existe/pas ext4 rw 0 0\n",
            joinPath(kernel->path(), "mounts"));
    }

    // Adds the extension to the installed ones, keeping those already there so that a test can
    // start several, then loads it. True means that its background has also made the `ready`
    // expression true, not merely that loading began.
    bool start(const std::string& id, const std::string& name, const std::string& folder, const std::string& ready)
    {
        InstalledExtension which { id, name, true, fixture(folder) };
        auto items = extensions->items.get();
        items.push_back(which);
        extensions->items.set(items);
        return loadExtension(which) && backgroundReady(id, ready);
    }

    bool startDevice() { return start(deviceID, "Appareil", "device-extension", "Array.isArray(globalThis.states)"); }

    // Runs a call that answers a promise in the extension's background and
    // gives its outcome: the value, or {"error": message}.
    json outcome(const std::string& call, const std::string& id = deviceID)
    {
        // The slot is cleared first, so an earlier answer is not taken for this one; being a
        // single slot, it serves one call at a time per extension. Making the call inside then()
        // turns an immediate throw into a rejection as well. An undefined value becomes null
        // because JSON would drop the key, and the answer would read as an error.
        evaluateIn(runtime->backgroundView(id), "globalThis.outcome = undefined; Promise.resolve().then(() => " + call
                + ").then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: String(error.message) }; }); 0");
        // A promise that never settles shows up here, with the call that caused it. GoogleTest's
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(backgroundReady(id, "globalThis.outcome !== undefined")) << call;
        json result = backgroundValue(id, "globalThis.outcome");
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    std::unique_ptr<TemporaryFolder> kernel;
    // Its last component, "disque", is the name the storage test expects for the unit.
    std::string disk;
    // Declared before the monitor, whose initialiser below takes its connection; members are
    // initialised in the order of their declaration.
    std::unique_ptr<DesktopIdleStandIn> standIn = std::make_unique<DesktopIdleStandIn>(DesktopIdleStandIn::mutter | DesktopIdleStandIn::gnomeScreenSaver);
    std::unique_ptr<IdleMonitor> monitor = std::make_unique<IdleMonitor>(standIn->connection(), standIn->connection(), 1);
    // One entry per request granted: whether the display was to stay on, and the reason given.
    // Entries are not removed, so an index keeps naming the same hold.
    std::vector<std::pair<bool, std::string>> awake;
    // Indexes into `awake`, in the order the holds were let go.
    std::vector<size_t> released;
};

TEST_F(ExtensionDeviceTest, theIdleStateFollowsTheDesktopAndIsWatchedOnlyWhileHeard)
{
    ASSERT_TRUE(startDevice());
    EXPECT_EQ(outcome("chrome.idle.queryState(15)"), "active");
    // 30 s without input is past an interval of 15 s but short of one of 60 s, hence the two
    // different answers below.
    standIn->idleMilliseconds = 30000;
    EXPECT_EQ(outcome("chrome.idle.queryState(15)"), "idle");
    EXPECT_EQ(outcome("chrome.idle.queryState(60)"), "active");
    // The 30 s without input still stand, so the answer shows that a locked session takes
    // precedence over an idle one.
    standIn->locked = true;
    EXPECT_EQ(outcome("chrome.idle.queryState(15)"), "locked");
    EXPECT_EQ(outcome("new Promise((resolve) => chrome.idle.queryState(15, resolve))"), "locked");
    EXPECT_EQ(outcome("chrome.idle.getAutoLockDelay()"), 0);

    // Wrong intervals are refused with the field's name.
    for (const char* wrong : { "chrome.idle.queryState(10)", "chrome.idle.queryState('15')", "chrome.idle.queryState()" }) {
        json refused = outcome(wrong);
        EXPECT_NE(refused.value("error", "").find("'detectionIntervalInSeconds'"), std::string::npos) << wrong << " " << refused.dump();
    }
    // setDetectionInterval() returns no promise: it throws at once. The message is caught and
    // returned as a plain value, and "accepted" would fail the search for the field's name.
    json thrown = outcome("(() => { try { chrome.idle.setDetectionInterval('vite'); return 'accepted'; } catch (error) { return error.message; } })()");
    EXPECT_NE(thrown.get<std::string>().find("'intervalInSeconds'"), std::string::npos) << thrown.dump();

    // The background listens: the desktop is watched and the changes heard.
    standIn->locked = false;
    standIn->idleMilliseconds = 0;
    EXPECT_TRUE(monitor->watching());
    // chrome.idle detects at 60 s by default, so 61 s is just enough. Each change from here on is
    // waited for before the next is made, since two changes between two polls would be heard as
    // one.
    standIn->idleMilliseconds = 61000;
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.states.includes('idle')")) << backgroundValue(deviceID, "globalThis.states").dump();
    standIn->locked = true;
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.states.at(-1) === 'locked'"));
    standIn->locked = false;
    standIn->idleMilliseconds = 1000;
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.states.at(-1) === 'active'"));
    // The whole list is compared, so a state announced twice would fail too.
    EXPECT_EQ(backgroundValue(deviceID, "globalThis.states"), json::array({ "idle", "locked", "active" }));

    // Its own detection interval: 20 s without input is idle for it.
    evaluateIn(runtime->backgroundView(deviceID), "chrome.idle.setDetectionInterval(20); 0");
    EXPECT_EQ(outcome("chrome.idle.queryState(60)"), "active");
    // 25 s is past the extension's own 20 s but below the default 60 s, so a fourth event can only
    // come from the new interval.
    standIn->idleMilliseconds = 25000;
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.states.length === 4"));
    EXPECT_EQ(backgroundValue(deviceID, "globalThis.states.at(-1)"), "idle");

    // Nobody listens: nobody polls; a listener again, and unloading, too.
    evaluateIn(runtime->backgroundView(deviceID), "globalThis.stopListening(); 0");
    // Removing a listener takes effect some time after the script has run, so this is waited for.
    // The check after unload() does not wait: watching must have ended by the time it returns.
    EXPECT_TRUE(runUntil([&] { return !monitor->watching(); }, pageTimeout));
    evaluateIn(runtime->backgroundView(deviceID), "globalThis.listenAgain(); 0");
    EXPECT_TRUE(runUntil([&] { return monitor->watching(); }, pageTimeout));
    runtime->unload(deviceID);
    EXPECT_FALSE(monitor->watching());
}

TEST_F(ExtensionDeviceTest, keepingAwakeIsHeldUntilReleasedOrUnloaded)
{
    ASSERT_TRUE(startDevice());
    evaluateIn(runtime->backgroundView(deviceID), "chrome.power.requestKeepAwake('display'); 0");
    ASSERT_TRUE(runUntil([&] { return awake.size() == 1; }, pageTimeout));
    EXPECT_TRUE(awake[0].first);
    EXPECT_EQ(awake[0].second, "L'extension « Appareil » empêche la mise en veille");
    // The same level again changes nothing; another takes its place.
    evaluateIn(runtime->backgroundView(deviceID), "chrome.power.requestKeepAwake('display'); chrome.power.requestKeepAwake(chrome.power.Level.SYSTEM); 0");
    // Had the repeated 'display' request taken a hold of its own, the second entry would be for
    // the display and the next check would fail.
    ASSERT_TRUE(runUntil([&] { return awake.size() == 2; }, pageTimeout));
    EXPECT_FALSE(awake[1].first);
    EXPECT_EQ(released, std::vector<size_t>({ 0 }));
    evaluateIn(runtime->backgroundView(deviceID), "chrome.power.releaseKeepAwake(); 0");
    ASSERT_TRUE(runUntil([&] { return released.size() == 2; }, pageTimeout));
    EXPECT_EQ(released[1], 1u);

    // An unknown level throws at once and takes no hold, which the final count of three confirms.
    json thrown = outcome("(() => { try { chrome.power.requestKeepAwake('toujours'); return 'accepted'; } catch (error) { return error.message; } })()");
    EXPECT_NE(thrown.get<std::string>().find("'level'"), std::string::npos) << thrown.dump();

    evaluateIn(runtime->backgroundView(deviceID), "chrome.power.requestKeepAwake('system'); 0");
    ASSERT_TRUE(runUntil([&] { return awake.size() == 3; }, pageTimeout));
    runtime->unload(deviceID);
    // The third hold was left in place, so its index can only come from unload(), and without any
    // waiting.
    EXPECT_EQ(released, std::vector<size_t>({ 0, 1, 2 }));
    EXPECT_EQ(awake.size(), 3u);
}

TEST_F(ExtensionDeviceTest, theProcessorsMemoryAndDisksAreReadFromTheKernel)
{
    ASSERT_TRUE(startDevice());
    json processors = outcome("chrome.system.cpu.getInfo()");
    EXPECT_EQ(processors.value("numOfProcessors", 0), 2) << processors.dump();
    EXPECT_EQ(processors.value("modelName", ""), "Processeur d'essai 3000");
    EXPECT_EQ(processors["features"], json::array({ "mmx", "sse", "sse2", "sse3", "ssse3", "avx" }));
    // For cpu0, user is 100 + 10 (nice), kernel is 40 + 3 + 2 (system, irq, softirq), idle is 2000
    // + 20 (iowait), and the total is 110 + 45 + 2020 = 2175.
    EXPECT_EQ(processors["processors"], json::parse(R"([
        {"usage": {"user": 110, "kernel": 45, "idle": 2020, "total": 2175}},
        {"usage": {"user": 210, "kernel": 65, "idle": 3030, "total": 3305}}])"));
    EXPECT_FALSE(processors.value("archName", "").empty());

    // The kernel counts in units of 1024 bytes: 8000000 x 1024 = 8192000000. The available part
    // comes from MemAvailable; MemFree would give 1024000000.
    EXPECT_EQ(outcome("chrome.system.memory.getInfo()"), (json { { "capacity", 8192000000ull }, { "availableCapacity", 4096000000ull } }));

    // One unit: the device mounted twice once, no kernel or sandbox file
    // system, nor a mount whose folder is gone.
    json units = outcome("new Promise((resolve) => chrome.system.storage.getInfo(resolve))");
    ASSERT_EQ(units.size(), 1u) << units.dump();
    EXPECT_EQ(units[0].value("name", ""), "disque");
    EXPECT_EQ(units[0].value("type", ""), "fixed");
    // The folder is on the real disk of the machine running the test, so no exact size can be
    // expected.
    EXPECT_GT(units[0].value("capacity", 0.0), 0.0);
    std::string id = units[0].value("id", "");
    // dump() quotes and escapes the id, which makes it a valid JavaScript string literal in the
    // call.
    json available = outcome("chrome.system.storage.getAvailableCapacity(" + json(id).dump() + ")");
    EXPECT_EQ(available.value("id", ""), id);
    EXPECT_GT(available.value("availableCapacity", 0.0), 0.0);
    // A fixed disk is not taken out; an unknown one does not exist.
    EXPECT_EQ(outcome("chrome.system.storage.ejectDevice(" + json(id).dump() + ")"), "failure");
    EXPECT_EQ(outcome("chrome.system.storage.ejectDevice('inconnu')"), "no_such_device");
    json refused = outcome("chrome.system.storage.ejectDevice(7)");
    EXPECT_NE(refused.value("error", "").find("'id'"), std::string::npos) << refused.dump();

    // A kernel file that cannot be read is an error, not a made-up answer.
    g_remove(joinPath(kernel->path(), "meminfo").c_str());
    // The same call succeeded before the file was removed, so the error also shows that the file
    // is read again for each call.
    EXPECT_NE(outcome("chrome.system.memory.getInfo()").value("error", ""), "");
}

TEST_F(ExtensionDeviceTest, theScreensAreGdksMonitors)
{
    ASSERT_TRUE(startDevice());
    json screens = outcome("chrome.system.display.getInfo()");
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    ASSERT_EQ(screens.size(), g_list_model_get_n_items(monitors)) << screens.dump();
    ASSERT_GE(screens.size(), 1u);
    // g_list_model_get_item() gives a new reference, dropped below once the geometry has been
    // read; the list itself belongs to the display.
    auto* first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    GdkRectangle geometry;
    gdk_monitor_get_geometry(first, &geometry);
    g_object_unref(first);
    EXPECT_EQ(screens[0]["bounds"], (json { { "left", geometry.x }, { "top", geometry.y }, { "width", geometry.width }, { "height", geometry.height } }));
    // Here and below, the default given to value() is one that fails the check, so a missing field
    // is not taken for a right answer.
    EXPECT_EQ(screens[0].value("isPrimary", false), true);
    EXPECT_EQ(screens[0].value("rotation", -1), 0);
    EXPECT_GT(screens[0].value("dpiX", 0.0), 0.0);
    EXPECT_GT(screens[0]["workArea"].value("width", 0), 0);
}

TEST_F(ExtensionDeviceTest, textsAreSaidOneAfterTheOtherWithTheirEvents)
{
    ASSERT_TRUE(startDevice());
    json voices = outcome("chrome.tts.getVoices()");
    ASSERT_TRUE(voices.is_array() && !voices.empty()) << voices.dump();
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const json& voice) { return voice.value("lang", "").rfind("fr", 0) == 0; })) << voices.dump();

    // Queued texts are said in turn, each heard from start to end.
    evaluateIn(runtime->backgroundView(deviceID), R"(globalThis.said = [];
        const note = (name) => (event) => globalThis.said.push(name + ':' + event.type);
        chrome.tts.speak('Un.', { lang: 'fr-FR', rate: 2, onEvent: note('un') });
        chrome.tts.speak('Deux.', { enqueue: true, pitch: 1.5, volume: 0.5, onEvent: note('deux') }); 0)");
    // The script has only just queued both texts, and the clocked output keeps the first from
    // being over already.
    EXPECT_EQ(outcome("chrome.tts.isSpeaking()"), true);
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.said.includes('deux:end')")) << backgroundValue(deviceID, "globalThis.said").dump();
    EXPECT_EQ(backgroundValue(deviceID, "globalThis.said"), json::array({ "un:start", "un:end", "deux:start", "deux:end" }));
    EXPECT_EQ(outcome("chrome.tts.isSpeaking()"), false);

    // A text not queued interrupts the one being said and cancels those
    // waiting; stop() ends everything.
    evaluateIn(runtime->backgroundView(deviceID), R"(globalThis.said = [];
        const long = 'Une phrase assez longue pour être encore dite quand la suivante arrive. '.repeat(4);
        chrome.tts.speak(long, { onEvent: note('long') });
        chrome.tts.speak(long, { enqueue: true, onEvent: note('attente') }); 0)");
    // Pausing waits until the text is really being said, so that the pause and resume events have
    // a fixed place after its start.
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.said.includes('long:start')"));
    EXPECT_EQ(outcome("chrome.tts.pause()"), nullptr);
    EXPECT_EQ(outcome("chrome.tts.resume()"), nullptr);
    // `note` and `long` are constants of the earlier scripts, which stay visible to later ones in
    // the same background; declaring them again would be a syntax error.
    evaluateIn(runtime->backgroundView(deviceID), "chrome.tts.speak('Trois.', { onEvent: note('trois') }); 0");
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.said.includes('trois:end')")) << backgroundValue(deviceID, "globalThis.said").dump();
    // The text that was waiting hears "cancelled" alone, without a start, and pause and resume
    // reach only the text being said.
    EXPECT_EQ(backgroundValue(deviceID, "globalThis.said"),
        json::array({ "long:start", "long:pause", "long:resume", "long:interrupted", "attente:cancelled", "trois:start", "trois:end" }));
    evaluateIn(runtime->backgroundView(deviceID), "globalThis.said = []; chrome.tts.speak(long, { onEvent: note('coupé') }); 0");
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.said.includes('coupé:start')"));
    EXPECT_EQ(outcome("chrome.tts.stop()"), nullptr);
    ASSERT_TRUE(backgroundReady(deviceID, "globalThis.said.includes('coupé:interrupted')"));
    EXPECT_EQ(outcome("chrome.tts.isSpeaking()"), false);

    // Wrong options name their field; events no voice sends refuse the text.
    struct Case {
        const char* call;
        // A part of the message to look for: the field's name, the event refused, or the limit on
        // length that 40000 characters exceed.
        const char* expected;
    };
    const Case cases[] = {
        { "chrome.tts.speak(12)", "'utterance'" },
        { "chrome.tts.speak('a', 'b')", "'options'" },
        { "chrome.tts.speak('a', { rate: 20 })", "'rate'" },
        { "chrome.tts.speak('a', { pitch: 'haut' })", "'pitch'" },
        { "chrome.tts.speak('a', { volume: 2 })", "'volume'" },
        { "chrome.tts.speak('a', { lang: 5 })", "'lang'" },
        { "chrome.tts.speak('a', { enqueue: 'oui' })", "'enqueue'" },
        { "chrome.tts.speak('a', { requiredEventTypes: 'word' })", "'requiredEventTypes'" },
        { "chrome.tts.speak('a', { requiredEventTypes: ['word'] })", "\"word\"" },
        { "chrome.tts.speak('a'.repeat(40000))", "32768" },
    };
    for (const auto& example : cases) {
        json refused = outcome(example.call);
        EXPECT_NE(refused.value("error", "").find(example.expected), std::string::npos) << example.call << " " << refused.dump();
    }
    // None of the refused calls left a text being said or waiting.
    EXPECT_EQ(outcome("chrome.tts.isSpeaking()"), false);
}

TEST_F(ExtensionDeviceTest, withoutPermissionsNoneOfTheMachineIsReached)
{
    ASSERT_TRUE(start(plainID, "Sobre", "plain-extension", "globalThis.started === true"));
    // The namespaces must be missing altogether, so that an extension testing for them sees they
    // are not there, rather than find methods that fail.
    json namespaces = backgroundValue(plainID, "['idle', 'power', 'system', 'tts'].map((name) => typeof chrome[name])");
    EXPECT_EQ(namespaces, json::array({ "undefined", "undefined", "undefined", "undefined" }));
}

// Text of the display's clipboard, read through GDK.
std::optional<std::string> clipboardText()
{
    // `done` tells a clipboard without text, where `text` stays empty, from an answer that has not
    // come yet.
    struct Read {
        bool done { false };
        std::optional<std::string> text;
    } read;
    gdk_clipboard_read_text_async(gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* read = static_cast<Read*>(data);
            // Null when the clipboard has no text or the read fails. Otherwise the string is the
            // caller's, hence the copy and the g_free() below.
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            if (text)
                read->text = text;
            g_free(text);
            read->done = true;
        },
        &read);
    EXPECT_TRUE(runUntil([&] { return read.done; }, pageTimeout)) << "the script never answered";
    return read.text;
}

// TEXT is filled in by withText(). execCommand('copy') takes the selection, so the field has to be
// in the document, focused and selected first. The enclosing function keeps `field` local, which
// lets the script run again in the same page.
constexpr const char* copyScript = R"((() => {
    const field = document.createElement('textarea');
    field.value = TEXT;
    document.body.appendChild(field);
    field.focus();
    field.select();
    const copied = document.execCommand('copy');
    field.remove();
    return copied;
})())";

// The text is read before the field goes, and returned beside the command's own result, so a
// refusal can be judged by what actually arrived.
constexpr const char* pasteScript = R"((() => {
    const field = document.createElement('textarea');
    document.body.appendChild(field);
    field.focus();
    const pasted = document.execCommand('paste');
    const text = field.value;
    field.remove();
    return { pasted, text };
})())";

// Runs `script` later than a call from the program is taken for the
// person's gesture (WebKit forwards one for a second), as an extension's
// own work would.
std::string unprompted(const std::string& script)
{
    // 1500 ms leaves that second behind. resolve() also adopts a promise, so scripts that answer
    // later, such as those using navigator.clipboard, work as well.
    return "new Promise((resolve) => setTimeout(() => resolve(" + script + "), 1500))";
}

std::string withText(const std::string& script, const std::string& text)
{
    // The text goes in as a quoted, escaped literal, so accents and quotes survive: TEXT becomes
    // "Interdit" with its quotes. Only the first occurrence is replaced, and a script without one
    // makes replace() throw.
    std::string result = script;
    result.replace(result.find("TEXT"), 4, json(text).dump());
    return unprompted(result);
}

TEST_F(ExtensionDeviceTest, theClipboardIsReachedByTheExtensionsThatMay)
{
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(start(writerID, "Copiste", "writer-extension", "globalThis.started === true"));
    ASSERT_TRUE(start(plainID, "Sobre", "plain-extension", "globalThis.started === true"));
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());

    // Copying from a background, with no click, reaches the desktop.
    EXPECT_EQ(outcome(withText(copyScript, "Copié par l’extension")), true);
    // The copy may reach the desktop after the script has answered, so the clipboard is read again
    // until it holds the text.
    EXPECT_TRUE(runUntil([&] { return clipboardText() == std::optional<std::string>("Copié par l’extension"); }, pageTimeout)) << clipboardText().value_or("(rien)");
    EXPECT_EQ(outcome(withText(copyScript, "Écrit par le copiste"), writerID), true);
    EXPECT_TRUE(runUntil([&] { return clipboardText() == std::optional<std::string>("Écrit par le copiste"); }, pageTimeout));
    EXPECT_EQ(outcome(unprompted("navigator.clipboard.writeText('Par la promesse').then(() => true)"), writerID), true);
    EXPECT_TRUE(runUntil([&] { return clipboardText() == std::optional<std::string>("Par la promesse"); }, pageTimeout));
    // Without the permission, nothing is copied.
    EXPECT_EQ(outcome(withText(copyScript, "Interdit"), plainID), false);
    // The text copied before the refused attempt must still be there.
    EXPECT_EQ(clipboardText(), std::optional<std::string>("Par la promesse"));

    // What another program copied is pasted only with "clipboardRead".
    gdk_clipboard_set_text(clipboard, "Copié sur le bureau");
    EXPECT_EQ(outcome(unprompted(pasteScript)), (json { { "pasted", true }, { "text", "Copié sur le bureau" } }));
    EXPECT_EQ(outcome(unprompted("navigator.clipboard.readText()")), "Copié sur le bureau");
    // The writer may copy but not read, and the plain extension may do neither, so both must find
    // an empty field.
    for (const char* id : { writerID, plainID }) {
        json refused = outcome(unprompted(pasteScript), id);
        // With "?" as the default, an answer without a text, such as an error, fails instead of
        // passing for an empty paste.
        EXPECT_EQ(refused.value("text", "?"), "") << id << " " << refused.dump();
    }
}

TEST_F(ExtensionDeviceTest, thePositionIsGrantedOnlyWithThePermission)
{
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(start(plainID, "Sobre", "plain-extension", "globalThis.started === true"));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Each popup asks for the position once shown. No location service
    // runs here: granted, the request fails to find a position; refused,
    // it is denied at once.
    for (auto [id, expected] : { std::pair<const char*, const char*> { deviceID, "granted" }, { plainID, "denied" } }) {
        runtime->performAction(id);
        ASSERT_TRUE(runUntil([&] { return runtime->popup() && runtime->popup()->webView(); }, pageTimeout)) << id;
        WebKitWebView* popup = runtime->popup()->webView();
        // Until the popup has its answer this reads as some other string, such as "undefined", so
        // waiting for the exact word is enough.
        EXPECT_TRUE(runUntil([&] { return evaluateIn(popup, "String(globalThis.position)") == expected; }, pageTimeout))
            << id << " " << evaluateIn(popup, "String(globalThis.position)").value_or("?");
        runtime->popup()->dismiss();
        // The popup must be gone before the next turn, whose wait would otherwise be met at once
        // by this extension's popup.
        ASSERT_TRUE(runUntil([&] { return runtime->popup() == nullptr; }, pageTimeout));
    }
}

}
}
