/*
 * Turns text into 16-bit samples with espeak-ng on one worker thread, then hands them to the main
 * thread, which plays them through GStreamer. Each speak() or stopSpeaking() raises a shared
 * generation number; the worker, the synthesis callback and play() compare it with the number
 * their text was given and give up once it has moved on. The worker's mutex guards the queues of
 * jobs and voice requests, while the player and its pause flag belong to the main thread and have
 * no lock. Events are posted to the main loop, not called in place.
 */
#include "platform/SpeechSynthesizer.h"

#include "platform/MainQueue.h"

#include <espeak-ng/speak_lib.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vantrel::SpeechSynthesizer {

namespace {

using Events = std::function<void(SpeechEvent)>;

struct Job {
    Speech speech;
    uint64_t generation { 0 };
    Events events;
};

// Tells `events` on the main loop.
void tell(const Events& events, SpeechEvent event)
{
    if (events)
        MainQueue::post([events, event] { events(event); });
}

// Chooses the voice of a text; false when none fits.
bool chooseVoice(const Speech& speech)
{
    // A named voice wins; a name espeak-ng does not accept falls through to the language.
    if (!speech.voice.empty() && espeak_SetVoiceByName(speech.voice.c_str()) == EE_OK)
        return true;
    std::string language;
    for (char letter : speech.language)
        language += letter == '_' ? '-' : static_cast<char>(g_ascii_tolower(letter));
    // "en_US" is tried as "en-us" and then as "en". Without a dash, find() gives npos and both
    // tries are the same string.
    for (std::string wanted : { language, language.substr(0, language.find('-')) }) {
        if (wanted.empty())
            continue;
        espeak_VOICE properties {};
        properties.languages = wanted.c_str();
        if (espeak_SetVoiceByProperties(&properties) == EE_OK)
            return true;
    }
    return espeak_SetVoiceByName("fr") == EE_OK;
}

// espeak-ng's language names ("fr", "en-us") as tags ("fr", "en-US").
std::string languageTag(const char* name)
{
    std::string tag = name ? name : "";
    size_t dash = tag.find('-');
    // Only a two-letter ending is taken for a region: "en-us" becomes "en-US", while
    // "en-gb-scotland" has 11 characters after its first dash and stays as it is.
    if (dash != std::string::npos && tag.size() - dash - 1 == 2) {
        for (size_t index = dash + 1; index < tag.size(); ++index)
            tag[index] = static_cast<char>(g_ascii_toupper(tag[index]));
    }
    return tag;
}

// The worker owns espeak-ng (which is not thread-safe); the generation
// number tells it that what it is saying has been replaced.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::deque<std::function<void(std::vector<Voice>)>> voiceRequests;
    // Atomic because callers raise it without the mutex and the synthesis callback reads it in the
    // middle of a text.
    std::atomic<uint64_t> generation { 0 };
    // The samples gathered so far and, in `current`, the generation they belong to. Only the
    // worker thread touches them, so they need no lock.
    std::vector<int16_t> samples;
    uint64_t current { 0 };
    int sampleRate { 0 };
    bool initialised { false };

    Worker()
    {
        // The members are initialised before this body runs, so the thread finds its mutex and
        // queues ready.
        std::thread([this] { run(); }).detach();
    }

    // espeak-ng calls this with each piece of sound while espeak_Synth runs. Returning 1 aborts
    // the synthesis, which is how a long text stops early when it is replaced; `wav` is null when
    // there is no sound to add.
    static int collect(short* wav, int count, espeak_EVENT*)
    {
        Worker& worker = instance();
        if (worker.generation.load() != worker.current)
            return 1;
        if (wav && count > 0)
            worker.samples.insert(worker.samples.end(), wav, wav + count);
        return 0;
    }

    static Worker& instance()
    {
        // Not deleted, because the detached thread goes on using it until the process ends.
        static Worker* worker = new Worker();
        return *worker;
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty() || !voiceRequests.empty(); });
                // Voice requests are answered before any text, one per turn of the loop. They
                // share this thread with synthesis, so a request made during a text waits until
                // that text is synthesised.
                if (!voiceRequests.empty()) {
                    auto request = std::move(voiceRequests.front());
                    voiceRequests.pop_front();
                    // Released before the slow work, so that speak() and voices() can queue more
                    // without waiting for it.
                    lock.unlock();
                    std::vector<Voice> list;
                    if (initialise()) {
                        for (const espeak_VOICE** voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
                            // The first byte of `languages` is a priority.
                            const char* language = (*voice)->languages ? (*voice)->languages + 1 : nullptr;
                            if ((*voice)->name)
                                list.push_back(Voice { (*voice)->name, languageTag(language) });
                        }
                    }
                    MainQueue::post([request, list] { request(list); });
                    continue;
                }
                // Only the last text is said; those it replaced are
                // interrupted before they start.
                job = std::move(jobs.back());
                jobs.pop_back();
                for (auto& replaced : jobs)
                    tell(replaced.events, SpeechEvent::interrupted);
                jobs.clear();
            }
            // stopSpeaking() raises the number without queueing anything, so even the newest job
            // can be out of date here.
            if (job.generation != generation.load()) {
                tell(job.events, SpeechEvent::interrupted);
                continue;
            }
            if (!initialise()) {
                tell(job.events, SpeechEvent::failed);
                continue;
            }
            chooseVoice(job.speech);
            int base = espeak_GetParameter(espeakRATE, 0);
            int pitch = espeak_GetParameter(espeakPITCH, 0);
            int volume = espeak_GetParameter(espeakVOLUME, 0);
            // The 0.5 rounds to the nearest whole number: a base of 175 at rate 1.5 gives 262.5,
            // set as 263. Pitch and volume are also clamped, so a pitch of 50 times 2.5 is set as
            // 100, not 125.
            espeak_SetParameter(espeakRATE, static_cast<int>(base * job.speech.rate + 0.5), 0);
            espeak_SetParameter(espeakPITCH, std::clamp(static_cast<int>(pitch * job.speech.pitch + 0.5), 0, 100), 0);
            espeak_SetParameter(espeakVOLUME, std::clamp(static_cast<int>(volume * job.speech.volume + 0.5), 0, 200), 0);
            samples.clear();
            current = job.generation;
            const std::string& text = job.speech.text;
            // Returns when the whole text has gone through collect() or been aborted by it. The
            // size counts the terminating null byte, hence the + 1.
            espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
            // Back to the voice's defaults, so the next text is scaled from them.
            espeak_SetParameter(espeakRATE, base, 0);
            espeak_SetParameter(espeakPITCH, pitch, 0);
            espeak_SetParameter(espeakVOLUME, volume, 0);
            // An aborted synthesis leaves a partial sound in `samples`, so this test comes before
            // they are used.
            if (job.generation != generation.load()) {
                tell(job.events, SpeechEvent::interrupted);
                continue;
            }
            if (samples.empty()) {
                tell(job.events, SpeechEvent::failed);
                continue;
            }
            if (outputForTesting) {
                tell(job.events, SpeechEvent::started);
                outputForTesting(samples, sampleRate);
                tell(job.events, SpeechEvent::ended);
                continue;
            }
            // Moved into shared ownership so that the posted closure can be copied without copying
            // the sound; the member is then set to a known empty state.
            auto sound = std::make_shared<std::vector<int16_t>>(std::move(samples));
            samples = {};
            int rate = sampleRate;
            uint64_t generationSaid = job.generation;
            std::string output = job.speech.output;
            Events events = job.events;
            // The player's variables belong to the main thread, so playing starts there. The
            // generation travels along because the text may be replaced before the post runs.
            MainQueue::post([sound, rate, generationSaid, output, events] { play(sound, rate, generationSaid, output, events); });
        }
    }

    bool initialise()
    {
        if (!initialised) {
            // In synchronous mode espeak-ng plays nothing itself and hands the samples to the
            // callback. A failure leaves `initialised` false, so the next job or voice request
            // tries again.
            sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
            if (sampleRate <= 0)
                return false;
            espeak_SetSynthCallback(&Worker::collect);
            initialised = true;
        }
        return true;
    }

    static void play(std::shared_ptr<std::vector<int16_t>> sound, int rate, uint64_t generationSaid, const std::string& output, Events events);
};

// The sound being played, what hears how it ends, and its bus watch (main
// thread only).
GstElement* player = nullptr;
// Non-empty only while a sound is owed its ending: stopPlayer() takes the function out as it
// reports, so each text hears one outcome.
Events playerEvents;
guint playerWatch = 0;
bool paused = false;

// Does nothing harmful when no sound is playing: each part is tested first, and tell() ignores an
// empty function.
void stopPlayer(SpeechEvent outcome = SpeechEvent::interrupted)
{
    if (playerWatch)
        g_source_remove(std::exchange(playerWatch, 0));
    if (player) {
        gst_element_set_state(player, GST_STATE_NULL);
        gst_object_unref(player);
        player = nullptr;
    }
    tell(std::exchange(playerEvents, nullptr), outcome);
}

void Worker::play(std::shared_ptr<std::vector<int16_t>> sound, int rate, uint64_t generationSaid, const std::string& output, Events events)
{
    if (generationSaid != instance().generation.load())
        return tell(events, SpeechEvent::interrupted);
    // speak() leaves the player alone when called off the main thread, so an earlier sound may
    // still be playing here.
    stopPlayer();
    static bool ready = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)ready;
    GError* error = nullptr;
    std::string description = "appsrc name=speech format=time ! audioconvert ! audioresample ! " + (output.empty() ? std::string("autoaudiosink") : output);
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A parse error can come with a partly built pipeline, so both are released.
    if (error || !pipeline) {
        if (error)
            g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return tell(events, SpeechEvent::failed);
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "speech");
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "channels", G_TYPE_INT, 1,
        "rate", G_TYPE_INT, rate, "layout", G_TYPE_STRING, "interleaved", nullptr);
    gst_app_src_set_caps(GST_APP_SRC(source), caps);
    gst_caps_unref(caps);
    size_t bytes = sound->size() * sizeof(int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, sound->data(), bytes);
    // Timed, so the sink plays it at its pace (and a pause holds it).
    GST_BUFFER_PTS(buffer) = 0;
    // The length in nanoseconds: 11025 samples at 22050 Hz last half a second.
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(sound->size(), GST_SECOND, static_cast<guint64>(rate));
    // The push takes over the buffer's reference, so it is not released here. Ending the stream
    // right after it makes the bus report the end once the sink has played this one buffer.
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);
    player = pipeline;
    playerEvents = std::move(events);
    GstBus* bus = gst_element_get_bus(pipeline);
    playerWatch = gst_bus_add_watch(bus, [](GstBus*, GstMessage* message, gpointer) -> gboolean {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            // The watch goes with the player.
            playerWatch = 0;
            // With `playerWatch` already 0, stopPlayer() does not remove the source whose callback
            // is running; the return value does that.
            stopPlayer(GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ? SpeechEvent::ended : SpeechEvent::failed);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, nullptr);
    gst_object_unref(bus);
    // A machine without sound output simply says nothing.
    if (gst_element_set_state(pipeline, paused ? GST_STATE_PAUSED : GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return stopPlayer(SpeechEvent::failed);
    // Also told when the sound starts paused. The function is copied and stays in `playerEvents`
    // for the ending.
    tell(playerEvents, SpeechEvent::started);
}

}

void say(const std::string& text, const std::string& language, double rate)
{
    Speech speech;
    speech.text = text;
    speech.language = language;
    speech.rate = rate;
    speak(speech, {});
}

void speak(const Speech& speech, std::function<void(SpeechEvent)> events)
{
    Worker& worker = Worker::instance();
    // Raised before the job is queued, so a text being synthesised is given up at its next piece
    // of sound.
    uint64_t generation = ++worker.generation;
    // Only the main thread may touch the player; from another thread, the old sound is stopped
    // when play() runs for the new one.
    if (MainQueue::isMainThread())
        stopPlayer();
    {
        std::lock_guard lock(worker.mutex);
        worker.jobs.push_back(Job { speech, generation, std::move(events) });
    }
    worker.wake.notify_one();
}

void stopSpeaking()
{
    // Abandons texts queued or being synthesised, which the worker reports as interrupted;
    // stopPlayer() deals with the sound already playing. Unlike speak(), this also lifts a pause.
    ++Worker::instance().generation;
    paused = false;
    stopPlayer();
}

void pause()
{
    // Remembered even with nothing playing, so that play() starts the next sound held until
    // resume().
    paused = true;
    if (player)
        gst_element_set_state(player, GST_STATE_PAUSED);
}

void resume()
{
    paused = false;
    if (player)
        gst_element_set_state(player, GST_STATE_PLAYING);
}

void voices(std::function<void(std::vector<Voice>)> done)
{
    Worker& worker = Worker::instance();
    {
        std::lock_guard lock(worker.mutex);
        // The generation is not raised, so asking for the list interrupts no speech. If espeak-ng
        // cannot be initialised, `done` receives an empty list.
        worker.voiceRequests.push_back(std::move(done));
    }
    worker.wake.notify_one();
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Writes the low `size` bytes of the value, lowest first, as WAV requires whatever the
    // machine's own byte order.
    auto word = [file](uint32_t value, int size) {
        for (int index = 0; index < size; ++index)
            std::fputc(static_cast<int>((value >> (8 * index)) & 0xff), file);
    };
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    // The size leaves out the 8 bytes up to and including itself: 44 bytes of header less 8 is 36.
    // Three samples make 6 data bytes, a size of 42 and a file of 50 bytes.
    word(36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    word(16, 4);
    // Format 1 is uncompressed PCM; the 1 after it is the number of channels.
    word(1, 2);
    word(1, 2);
    word(static_cast<uint32_t>(sampleRate), 4);
    // Bytes per second, then bytes per sample frame: 2 for one 16-bit channel.
    word(static_cast<uint32_t>(sampleRate * 2), 4);
    word(2, 2);
    word(16, 2);
    std::fwrite("data", 1, 4, file);
    word(dataBytes, 4);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written as FE FF.
    for (int16_t sample : samples)
        word(static_cast<uint16_t>(sample), 2);
    // Closing flushes what is still buffered, so a failure of that last write makes the result
    // false.
    return std::fclose(file) == 0;
}

}
