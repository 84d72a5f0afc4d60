// Speech engines written as extensions (chrome.ttsEngine): their voices
// listed beside the program's, texts said by them when chosen, their events
// heard by the extension that speaks, and stop, pause and resume reaching
// them. The program's own voices play to no device.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* engineID = "local-heloise";
constexpr const char* readerID = "local-lecteur";
constexpr const char* intruderID = "local-intrus";

class ExtensionTtsEngineTest : public ExtensionRuntimeTest {
protected:
    ExtensionTtsEngineTest()
    {
        adjustDependencies = [](ExtensionRuntime::Dependencies& dependencies) { dependencies.speechOutput = "fakesink sync=true"; };
        openStores();
    }

    bool start(const std::string& id, const std::string& name, const std::string& folder, const std::string& ready)
    {
        InstalledExtension which { id, name, true, fixture(folder) };
        auto items = extensions->items.get();
        items.push_back(which);
        extensions->items.set(items);
        return loadExtension(which) && backgroundReady(id, ready);
    }

    bool startBoth()
    {
        return start(engineID, "Voix d'Héloïse", "voice-engine-extension", "Array.isArray(globalThis.spoken)")
            && start(readerID, "Lecteur", "reader-extension", "typeof globalThis.say === 'function'");
    }

    // Runs a call that answers a promise in an extension's background and
    // gives its outcome: the value, or {"error": message}.
    json outcome(const std::string& id, const std::string& call)
    {
        evaluateIn(runtime->backgroundView(id), "globalThis.outcome = undefined; Promise.resolve().then(() => " + call
                + ").then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: String(error.message) }; }); 0");
        EXPECT_TRUE(backgroundReady(id, "globalThis.outcome !== undefined")) << call;
        json result = backgroundValue(id, "globalThis.outcome");
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    // The reader's events since it last forgot them, as "type@charIndex".
    json heard()
    {
        return backgroundValue(readerID, "globalThis.heard.map((event) => event.type + '@' + event.charIndex)");
    }

    bool readerHeard(const std::string& type)
    {
        return backgroundReady(readerID, "globalThis.heard.some((event) => event.type === " + json(type).dump() + ")");
    }

    // The voices the reader sees that are not the program's own.
    json engineVoices() { return outcome(readerID, "chrome.tts.getVoices().then((voices) => voices.filter((voice) => voice.extensionId))"); }

    std::string engineHost() { return backgroundValue(engineID, "chrome.runtime.id").get<std::string>(); }
};

TEST_F(ExtensionTtsEngineTest, theEnginesVoicesAreListedBesideTheProgramsAndWronglyWrittenOnesAreLeftOut)
{
    ASSERT_TRUE(startBoth());
    json all = outcome(readerID, "chrome.tts.getVoices()");
    ASSERT_TRUE(all.is_array()) << all.dump();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const json& voice) { return voice.value("extensionId", "x").empty(); })) << all.dump();
    // The voice whose name is a number and the one whose events are a
    // string are left out.
    json heloise = { { "voiceName", "Héloïse" }, { "lang", "fr-FR" }, { "extensionId", engineHost() }, { "remote", false },
        { "eventTypes", { "start", "word", "end", "interrupted", "pause", "resume" } } };
    EXPECT_EQ(engineVoices(), json::array({ heloise }));

    // The engine changes its voices while it runs; the speakers are told.
    EXPECT_EQ(outcome(engineID, "chrome.ttsEngine.updateVoices([{ voiceName: 'Anatole', lang: 'fr-CA', eventTypes: ['start', 'end'] }])"), nullptr);
    ASSERT_TRUE(backgroundReady(readerID, "globalThis.voicesChanged > 0"));
    json anatole = { { "voiceName", "Anatole" }, { "lang", "fr-CA" }, { "extensionId", engineHost() }, { "remote", false }, { "eventTypes", { "start", "end" } } };
    EXPECT_EQ(engineVoices(), json::array({ anatole }));
    struct Case {
        const char* voices;
        const char* expected;
    };
    const Case refused[] = {
        { "'Anatole'", "'voices'" },
        { "[{ voiceName: 3 }]", "'voiceName'" },
        { "[{ voiceName: 'A', lang: ['fr'] }]", "'lang'" },
        { "[{ voiceName: 'A', eventTypes: ['chant'] }]", "'eventTypes'" },
    };
    for (const auto& example : refused) {
        json answer = outcome(engineID, std::string("chrome.ttsEngine.updateVoices(") + example.voices + ")");
        EXPECT_NE(answer.value("error", "").find(example.expected), std::string::npos) << example.voices << " " << answer.dump();
    }
    EXPECT_EQ(engineVoices(), json::array({ anatole }));
    EXPECT_EQ(outcome(engineID, "chrome.ttsEngine.updateLanguage({ lang: 'fr-FR', installStatus: 'installed' })"), nullptr);

    // Without the permission there is no engine.
    EXPECT_EQ(backgroundValue(readerID, "typeof chrome.ttsEngine"), "undefined");
}

TEST_F(ExtensionTtsEngineTest, aTextSaidInTheEnginesVoiceGoesToItAndItsEventsReachTheSpeaker)
{
    ASSERT_TRUE(startBoth());
    evaluateIn(runtime->backgroundView(readerID), "say('Bonjour tout le monde', { voiceName: 'Héloïse', rate: 1.5 }); 0");
    ASSERT_TRUE(readerHeard("end")) << heard().dump();
    EXPECT_EQ(heard(), json::array({ "start@0", "word@0", "word@8", "word@13", "word@16", "end@21" }));
    json asked = { { "utterance", "Bonjour tout le monde" },
        { "options", { { "voiceName", "Héloïse" }, { "lang", "fr-FR" }, { "rate", 1.5 }, { "pitch", 1 }, { "volume", 1 } } } };
    EXPECT_EQ(backgroundValue(engineID, "globalThis.spoken"), json::array({ asked }));

    // The voice is chosen by its name, its extension or its language;
    // otherwise the program's voices say the text.
    struct Case {
        std::string options;
        bool byEngine;
    };
    const Case cases[] = {
        { "{ extensionId: " + json(engineHost()).dump() + " }", true },
        { "{ lang: 'fr' }", true },
        { "{ voiceName: 'Héloïse', lang: 'en-US' }", true },
        { "{ lang: 'en-US' }", false },
        { "{ voiceName: 'Inconnue' }", false },
        { "{ voiceName: 'Héloïse', requiredEventTypes: ['marker'] }", false },
        { "{}", false },
    };
    for (const auto& example : cases) {
        size_t before = backgroundValue(engineID, "globalThis.spoken.length").get<size_t>();
        evaluateIn(runtime->backgroundView(readerID), "globalThis.heard = []; say('Un mot.', " + example.options + ").catch((error) => globalThis.heard.push({ type: 'refused', errorMessage: error.message })); 0");
        ASSERT_TRUE(backgroundReady(readerID, "globalThis.heard.some((event) => ['end', 'error', 'refused'].includes(event.type))")) << example.options;
        size_t after = backgroundValue(engineID, "globalThis.spoken.length").get<size_t>();
        EXPECT_EQ(after - before, example.byEngine ? 1u : 0u) << example.options;
        if (example.byEngine) {
            EXPECT_EQ(heard(), json::array({ "start@0", "word@0", "word@3", "end@7" })) << example.options;
        }
    }
}

TEST_F(ExtensionTtsEngineTest, stopPauseAndResumeReachTheEngineAndOnlyItsOwnEventsCount)
{
    ASSERT_TRUE(startBoth());
    ASSERT_TRUE(start(intruderID, "Intrus", "intruder-extension", "globalThis.started === true"));
    const std::string held = "say('Une longue phrase…', { voiceName: 'Héloïse' }); 0";

    // Pause and resume go to the engine, which tells the speaker; stop goes
    // to it too, and the speaker hears the text interrupted.
    evaluateIn(runtime->backgroundView(readerID), held);
    ASSERT_TRUE(readerHeard("start"));
    EXPECT_EQ(outcome(readerID, "chrome.tts.isSpeaking()"), true);
    EXPECT_EQ(outcome(readerID, "chrome.tts.pause()"), nullptr);
    ASSERT_TRUE(readerHeard("pause"));
    EXPECT_EQ(outcome(readerID, "chrome.tts.resume()"), nullptr);
    ASSERT_TRUE(readerHeard("resume"));
    EXPECT_EQ(outcome(readerID, "chrome.tts.stop()"), nullptr);
    ASSERT_TRUE(readerHeard("interrupted"));
    EXPECT_EQ(backgroundValue(engineID, "globalThis.heard"), json::array({ "pause", "resume", "stop" }));
    EXPECT_EQ(heard(), json::array({ "start@0", "pause@undefined", "resume@undefined", "interrupted@18" }));
    EXPECT_EQ(outcome(readerID, "chrome.tts.isSpeaking()"), false);

    // The stopped text's late end, and another extension's events sent to
    // every request id, reach no one; the engine's own events of the text
    // it says do.
    evaluateIn(runtime->backgroundView(engineID), "globalThis.held({ type: 'end', charIndex: 3 }); 0");
    evaluateIn(runtime->backgroundView(readerID), "globalThis.heard = []; " + held);
    ASSERT_TRUE(readerHeard("start"));
    EXPECT_EQ(outcome(intruderID,
                  "Promise.all(Array.from({ length: 40 }, (unused, index) => chrome.ttsEngine.sendTtsEvent(index + 1, { type: 'end', charIndex: 1 })))")
                  .size(),
        40u);
    EXPECT_EQ(outcome(engineID, "(globalThis.held({ type: 'word', charIndex: 4 }), globalThis.held({ type: 'end', charIndex: 18 }), null)"), nullptr);
    ASSERT_TRUE(readerHeard("end"));
    EXPECT_EQ(heard(), json::array({ "start@0", "word@4", "end@18" }));

    // Wrongly typed events are refused with their field.
    EXPECT_NE(outcome(engineID, "chrome.ttsEngine.sendTtsEvent(1, { type: 'chant' })").value("error", "").find("'type'"), std::string::npos);
    EXPECT_NE(outcome(engineID, "chrome.ttsEngine.sendTtsEvent(1, { type: 'word', charIndex: -2 })").value("error", "").find("'charIndex'"),
        std::string::npos);

    // An engine that goes away while it speaks fails the text; its voices
    // leave the list.
    evaluateIn(runtime->backgroundView(readerID), "globalThis.heard = []; globalThis.voicesChanged = 0; " + held);
    ASSERT_TRUE(readerHeard("start"));
    runtime->unload(engineID);
    ASSERT_TRUE(readerHeard("error"));
    EXPECT_EQ(heard(), json::array({ "start@0", "error@undefined" }));
    EXPECT_EQ(backgroundValue(readerID, "globalThis.heard[1].errorMessage"), "The speech engine went away.");
    ASSERT_TRUE(backgroundReady(readerID, "globalThis.voicesChanged > 0"));
    EXPECT_EQ(engineVoices(), json::array());
}

}
}
