// Dictation through the real GStreamer path (pocketsphinx's element fed a
// WAV that espeak-ng said in English) and the spoken answers' sound.
#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SpeechInput.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynthesizer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <mutex>

namespace vantrel {

namespace {

// A text for the synthesiser, everything else as it chooses.
SpeechSynthesizer::Speech speechOf(std::string text)
{
    SpeechSynthesizer::Speech speech;
    speech.text = std::move(text);
    return speech;
}

// What the synthesiser said, taken from its worker.
struct SpokenSound {
    std::mutex mutex;
    std::vector<std::vector<int16_t>> sounds;
    int rate { 0 };

    SpokenSound()
    {
        // The synthesiser calls this on its worker thread while the test polls from the main one,
        // hence the copy and the lock. The hook is global and holds a raw this, so the destructor
        // has to clear it.
        SpeechSynthesizer::outputForTesting = [this](const std::vector<int16_t>& samples, int sampleRate) {
            std::lock_guard lock(mutex);
            sounds.push_back(samples);
            rate = sampleRate;
        };
    }
    ~SpokenSound() { SpeechSynthesizer::outputForTesting = nullptr; }

    size_t count()
    {
        std::lock_guard lock(mutex);
        return sounds.size();
    }

    // Says the text and gives its length in seconds, as sox measures the WAV.
    double secondsOf(const std::string& text, const std::string& language, double rate, const std::string& wav)
    {
        // Taken before speaking, so the wait ends on a sound delivered after this call and not on
        // one left from an earlier text.
        size_t before = count();
        SpeechSynthesizer::say(text, language, rate);
        EXPECT_TRUE(test::runUntil([&] { return count() > before; }, 60));
        std::lock_guard lock(mutex);
        // The parameter `rate` is the speaking pace and hides the member of the same name;
        // this->rate is the sample rate the WAV header needs.
        EXPECT_TRUE(SpeechSynthesizer::writeWav(wav, sounds.back(), this->rate));
        gchar* output = nullptr;
        // soxi -D prints the duration in seconds. The argument array must end with a null pointer
        // for g_spawn_sync.
        const gchar* argv[] = { "soxi", "-D", wav.c_str(), nullptr };
        EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, nullptr, nullptr, nullptr));
        // g_ascii_strtod reads the decimal point whatever the locale; strtod could stop at it
        // under a French one. Without output the length is 0.
        double seconds = output ? g_ascii_strtod(output, nullptr) : 0;
        g_free(output);
        return seconds;
    }
};

}

TEST(SpokenAnswers, whatIsSaid)
{
    struct Case {
        std::string answer;
        std::string said;
    };
    std::string seven(700, 'a');
    // Hash marks and double asterisks go, single asterisks and the space after "##" stay, so
    // "***x***" loses one pair on each side and becomes "*x*". The limit counts characters: 599
    // letters and "é" make 600 characters in 601 bytes, and "é" is kept whole while "bc" is cut.
    for (const auto& [answer, said] : std::vector<Case> {
             { "## Titre\n**Gras** et *pas gras*", " Titre\nGras et *pas gras*" },
             { "C# et ***x***", "C et *x*" },
             { seven, std::string(600, 'a') },
             { std::string(599, 'a') + "é" + "bc", std::string(599, 'a') + "é" },
         })
        EXPECT_EQ(spokenText(answer), said);
}

TEST(SpokenAnswers, theSoundStopsAtSixHundredCharactersAndSaysNoMarks)
{
    test::TemporaryFolder folder;
    SpokenSound sound;
    std::string sentence = "Voici une phrase assez longue pour occuper la voix pendant un moment. ";
    std::string answer;
    while (answer.size() < 700)
        answer += sentence;
    // The sentence is 70 ASCII bytes, so ten copies make 700. Being ASCII, it lets substr(0, 600)
    // below cut at the same place as a limit counted in characters.
    answer.resize(700);
    double whole = sound.secondsOf(spokenText(answer), "fr", 0.52 / 0.5, folder.file("whole.wav"));
    double prefix = sound.secondsOf(answer.substr(0, 600), "fr", 0.52 / 0.5, folder.file("prefix.wav"));
    // Two empty sounds would also be of equal length; this floor shows that something was really
    // said before the two are compared.
    EXPECT_GT(prefix, 10);
    EXPECT_NEAR(whole, prefix, 0.05);
    // Marks are not read out: the marked answer sounds as long as the plain one.
    double marked = sound.secondsOf(spokenText("## **Bonjour** à tous"), "fr", 1.04, folder.file("marked.wav"));
    // The leading space is what spokenText leaves of "## ", so both calls hand the synthesiser the
    // same words.
    double plain = sound.secondsOf(" Bonjour à tous", "fr", 1.04, folder.file("plain.wav"));
    EXPECT_NEAR(marked, plain, 0.05);
    // The faster pace is faster.
    double slower = sound.secondsOf(answer.substr(0, 600), "fr", 1.0, folder.file("slower.wav"));
    // The rate is a multiplier: 0.52 / 0.5 = 1.04 is slightly quicker than 1.0, so the same text
    // takes less time.
    EXPECT_GT(slower, prefix);
}

TEST(SpokenAnswers, theVoiceFollowsTheInterfaceLanguageNotTheDictations)
{
    // Dictation follows the system; the voice reads the interface's words.
    SpeechInput::languageForTesting = "en-US";
    struct Case {
        std::optional<std::string> interface;
        const char* voice;
    };
    // English is chosen for "en" alone among these cases; an unset language and one without a
    // voice here, "de", both fall back to French.
    for (const auto& item : { Case { std::nullopt, "fr" }, Case { "fr", "fr" }, Case { "en", "en" }, Case { "de", "fr" } }) {
        interfaceLanguage = item.interface ? std::function<std::string()>([language = *item.interface] { return language; }) : nullptr;
        EXPECT_EQ(voiceLanguage(), item.voice) << item.interface.value_or("unset");
    }

    // The sound is the one of that voice.
    SpokenSound sound;
    auto said = [&](std::function<void()> say) {
        // The wait must run without the mutex held: count() locks it itself, and the worker needs
        // it to deliver the sound.
        size_t before = sound.count();
        say();
        EXPECT_TRUE(test::runUntil([&] { return sound.count() > before; }, 60));
        std::lock_guard lock(sound.mutex);
        return sound.sounds.back();
    };
    // The two voices say the sentence at clearly different lengths; the
    // answer's length is the English one's.
    const std::string sentence = "The weather is lovely today, and the river is calm.";
    interfaceLanguage = [] { return std::string("en"); };
    auto length = [](const std::vector<int16_t>& samples) { return static_cast<double>(samples.size()); };
    double spoken = length(said([&] { speak(sentence); }));
    double english = length(said([&] { SpeechSynthesizer::say(sentence, "en", 0.52 / 0.5); }));
    double french = length(said([&] { SpeechSynthesizer::say(sentence, "fr", 0.52 / 0.5); }));
    EXPECT_GT(spoken, 0);
    // Compares distances instead of asking for equality: the spoken length has to lie nearer to
    // the English reading than to the French one.
    EXPECT_LT(std::abs(spoken - english), std::abs(spoken - french)) << spoken << " " << english << " " << french;
    // Both overrides are global and would carry over into the tests that run after this one in the
    // same process.
    interfaceLanguage = nullptr;
    SpeechInput::languageForTesting.reset();
}

TEST(SpokenAnswers, aNewAnswerInterruptsTheOneBeingSaid)
{
    SpokenSound sound;
    std::string longText;
    // Forty sentences keep the synthesiser busy long enough for the short text to arrive while the
    // long one is still in hand.
    for (int index = 0; index < 40; ++index)
        longText += "Une phrase qui prend du temps à dire. ";
    std::vector<SpeechSynthesizer::SpeechEvent> longEvents;
    SpeechSynthesizer::speak(speechOf(longText), [&](SpeechSynthesizer::SpeechEvent event) { longEvents.push_back(event); });
    SpeechSynthesizer::say("Court.", "fr", 1.0);
    // The long text hears that it was cut off, the short one is heard.
    ASSERT_TRUE(test::runUntil([&] { return sound.count() >= 1 && !longEvents.empty(); }, 60));
    // One event and no other: a text cut off before its sound came out reports neither a start nor
    // a second end.
    EXPECT_EQ(longEvents, std::vector<SpeechSynthesizer::SpeechEvent> { SpeechSynthesizer::SpeechEvent::interrupted });
    std::lock_guard lock(sound.mutex);
    // Only the new answer is heard to its end.
    ASSERT_EQ(sound.sounds.size(), 1u);
    // `rate` samples make one second, so the limit is three seconds: ample for one word, far too
    // short for forty sentences.
    EXPECT_LT(sound.sounds.front().size(), size_t(sound.rate * 3));
}

TEST(SpokenAnswers, withoutASoundDeviceNothingBreaks)
{
    // The loudspeaker path: this machine may have no sound output at all.
    // Whatever the sound does, each text hears once how it ends, and the
    // voice still speaks afterwards.
    using SpeechSynthesizer::SpeechEvent;
    struct Heard {
        std::vector<SpeechEvent> events;
        size_t ends() const
        {
            // Whatever is not `started` counts as an end, so the test holds whether the text
            // finished, failed or was interrupted.
            return std::count_if(events.begin(), events.end(), [](SpeechEvent event) { return event != SpeechEvent::started; });
        }
    };
    Heard first;
    Heard second;
    SpeechSynthesizer::speak(speechOf("Bonjour à tous."), [&](SpeechEvent event) { first.events.push_back(event); });
    // Accepts any first event, since without a sound device the text may end without having
    // started.
    ASSERT_TRUE(test::runUntil([&] { return !first.events.empty(); }, 60));
    SpeechSynthesizer::speak(speechOf("Une autre réponse."), [&](SpeechEvent event) { second.events.push_back(event); });
    // The first text may end by itself or be cut off by the second; either way its end must arrive
    // before the test goes on.
    ASSERT_TRUE(test::runUntil([&] { return first.ends() > 0 && !second.events.empty(); }, 60));
    SpeechSynthesizer::stopSpeaking();
    ASSERT_TRUE(test::runUntil([&] { return second.ends() > 0; }, 30));
    // Checked after the stop, so an end reported twice, once by itself and once by an
    // interruption, would show here.
    EXPECT_EQ(first.ends(), 1u);
    EXPECT_EQ(second.ends(), 1u);

    SpokenSound sound;
    speak("Encore une réponse.");
    EXPECT_TRUE(test::runUntil([&] { return sound.count() == 1; }, 60));
}

TEST(SpeechRecognition, loudnessOfASound)
{
    std::vector<float> quiet(1024, 0.0f);
    EXPECT_EQ(SpeechRecognizer::loudness(quiet.data(), quiet.size()), 0.0f);
    // The expected values fit the mean of the absolute samples times 12, capped at 1: here 0.05 ×
    // 12 = 0.6, whatever the sign, while 0.5 × 12 = 6 below is capped.
    std::vector<float> soft(1024, -0.05f);
    EXPECT_NEAR(SpeechRecognizer::loudness(soft.data(), soft.size()), 0.6f, 1e-5);
    std::vector<float> loud(1024, 0.5f);
    EXPECT_EQ(SpeechRecognizer::loudness(loud.data(), loud.size()), 1.0f);
    // Only every eighth sample counts.
    std::vector<float> spiky(16, 0.0f);
    spiky[8] = 0.1f;
    spiky[3] = 1.0f;
    // Samples 0 and 8 are read, with a mean of (0 + 0.1) / 2 = 0.05, which gives 0.6. The
    // full-scale sample at index 3 is skipped.
    EXPECT_NEAR(SpeechRecognizer::loudness(spiky.data(), spiky.size()), 0.6f, 1e-5);
    float few[] = { 0.01f, 1.0f };
    EXPECT_NEAR(SpeechRecognizer::loudness(few, 2), 0.12f, 1e-5);
    // An empty buffer gives silence, with no division by a zero count and no read through the null
    // pointer.
    EXPECT_EQ(SpeechRecognizer::loudness(nullptr, 0), 0.0f);
}

TEST(SpeechRecognition, frenchHasNoRecogniserAndSaysSo)
{
    EXPECT_FALSE(SpeechRecognizer::supports("fr-FR"));
    EXPECT_TRUE(SpeechRecognizer::supports("en-US"));
    // Set before the SpeechInput is built, so that the object meets the French setting from its
    // start.
    SpeechInput::languageForTesting = "fr-FR";
    SpeechInput input;
    EXPECT_FALSE(input.recognizerAvailable());
    bool called = false;
    input.start([&](const std::string&) { called = true; });
    EXPECT_EQ(input.error.get(), "La reconnaissance vocale n'est pas disponible.");
    EXPECT_FALSE(input.isListening.get());
    EXPECT_FALSE(called);
    SpeechInput::languageForTesting.reset();
}

TEST(SpeechRecognition, englishSpeechIsRecognisedThroughGStreamer)
{
    test::TemporaryFolder folder;
    {
        // The inner scope removes the output hook once the WAV is written; the length that
        // secondsOf returns is not needed here.
        SpokenSound sound;
        sound.secondsOf("Hello world. This is a test of speech recognition.", "en-us", 0.8, folder.file("english.wav"));
    }
    SpeechRecognizer::soundFileForTesting = folder.file("english.wav");
    SpeechInput::languageForTesting = "en-US";
    SpeechInput input;
    ASSERT_TRUE(input.recognizerAvailable());
    std::vector<std::string> delivered;
    float loudest = 0;
    // The level is back at 0 when listening ends, so its peak has to be gathered from the change
    // signal along the way.
    input.level.changed().connect([&] { loudest = std::max(loudest, input.level.get()); });
    input.start([&](const std::string& text) { delivered.push_back(text); });
    EXPECT_TRUE(input.isListening.get());
    ASSERT_TRUE(test::runUntil([&] { return !delivered.empty(); }, 60));
    EXPECT_FALSE(input.isListening.get());
    EXPECT_EQ(input.level.get(), 0.0f);
    EXPECT_GT(loudest, 0.05f);
    // Case is folded and a single word is looked for, because the exact transcript depends on the
    // recogniser. The lowered copy is newly allocated and must be freed with g_free.
    gchar* lower = g_ascii_strdown(delivered.front().c_str(), -1);
    std::string text = lower;
    g_free(lower);
    EXPECT_NE(text.find("world"), std::string::npos) << text;
    SpeechRecognizer::soundFileForTesting.reset();
    SpeechInput::languageForTesting.reset();
}

TEST(SpeechRecognition, aSoundSourceThatFailsSaysTheMicrophoneIsUnavailable)
{
    test::TemporaryFolder folder;
    SpeechRecognizer::soundFileForTesting = folder.file("no-such-microphone.wav");
    SpeechInput::languageForTesting = "en-US";
    SpeechInput input;
    bool delivered = false;
    input.start([&](const std::string&) { delivered = true; });
    // The failure is waited for with the main loop running, since it need not be known when
    // start() returns.
    ASSERT_TRUE(test::runUntil([&] { return input.error.get().has_value(); }, 10));
    EXPECT_EQ(input.error.get(), "Micro indisponible.");
    EXPECT_FALSE(input.isListening.get());
    EXPECT_FALSE(delivered);
    SpeechRecognizer::soundFileForTesting.reset();
    SpeechInput::languageForTesting.reset();
}

TEST(SpeechRecognition, silenceBeforeTheFirstWordDoesNotEndListening)
{
    test::TemporaryFolder folder;
    // Four seconds of zeros: 16000 samples a second × 4 = 64000 samples.
    SpeechSynthesizer::writeWav(folder.file("silence.wav"), std::vector<int16_t>(16000 * 4, 0), 16000);
    SpeechRecognizer::soundFileForTesting = folder.file("silence.wav");
    SpeechInput::languageForTesting = "en-US";
    SpeechInput input;
    bool delivered = false;
    input.start([&](const std::string&) { delivered = true; });
    ASSERT_TRUE(input.isListening.get());
    // One second past the silence limit: that limit would have ended listening by now if it also
    // applied before the first word.
    MainQueue::runFor(SpeechInput::silenceSeconds + 1.0);
    EXPECT_TRUE(input.isListening.get());
    // The user's click stops it; a blank transcript is not delivered.
    input.stop(true);
    EXPECT_FALSE(input.isListening.get());
    EXPECT_FALSE(delivered);
    SpeechRecognizer::soundFileForTesting.reset();
    SpeechInput::languageForTesting.reset();
}

}
