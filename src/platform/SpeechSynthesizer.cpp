#include "platform/SpeechSynthesizer.h"

#include "platform/MainQueue.h"

#include <espeak-ng/speak_lib.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace vantrel::SpeechSynthesizer {

namespace {

struct Job {
    std::string text;
    std::string language;
    double rate { 1 };
    uint64_t generation { 0 };
};

// The worker owns espeak-ng (which is not thread-safe); the generation
// number tells it that what it is saying has been replaced.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::atomic<uint64_t> generation { 0 };
    std::vector<int16_t> samples;
    uint64_t current { 0 };
    int sampleRate { 0 };
    bool initialised { false };

    Worker()
    {
        std::thread([this] { run(); }).detach();
    }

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
        static Worker* worker = new Worker();
        return *worker;
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.back());
                jobs.clear();
            }
            if (job.generation != generation.load())
                continue;
            if (!initialised) {
                sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
                if (sampleRate <= 0)
                    continue;
                espeak_SetSynthCallback(&Worker::collect);
                initialised = true;
            }
            if (espeak_SetVoiceByName(job.language.c_str()) != EE_OK)
                espeak_SetVoiceByName("fr");
            int base = espeak_GetParameter(espeakRATE, 0);
            espeak_SetParameter(espeakRATE, static_cast<int>(base * job.rate + 0.5), 0);
            samples.clear();
            current = job.generation;
            espeak_Synth(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
            // Back to the default pace, so the next rate is scaled from it.
            espeak_SetParameter(espeakRATE, base, 0);
            if (job.generation != generation.load() || samples.empty())
                continue;
            if (outputForTesting) {
                outputForTesting(samples, sampleRate);
                continue;
            }
            auto sound = std::make_shared<std::vector<int16_t>>(std::move(samples));
            samples = {};
            int rate = sampleRate;
            uint64_t generationSaid = job.generation;
            MainQueue::post([sound, rate, generationSaid] { play(sound, rate, generationSaid); });
        }
    }

    static void play(std::shared_ptr<std::vector<int16_t>> sound, int rate, uint64_t generationSaid);
};

GstElement* player = nullptr;

void stopPlayer()
{
    if (!player)
        return;
    gst_element_set_state(player, GST_STATE_NULL);
    gst_object_unref(player);
    player = nullptr;
}

void Worker::play(std::shared_ptr<std::vector<int16_t>> sound, int rate, uint64_t generationSaid)
{
    if (generationSaid != instance().generation.load())
        return;
    stopPlayer();
    static bool ready = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)ready;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch("appsrc name=speech format=time ! audioconvert ! audioresample ! autoaudiosink", &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "speech");
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "channels", G_TYPE_INT, 1,
        "rate", G_TYPE_INT, rate, "layout", G_TYPE_STRING, "interleaved", nullptr);
    gst_app_src_set_caps(GST_APP_SRC(source), caps);
    gst_caps_unref(caps);
    size_t bytes = sound->size() * sizeof(int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, sound->data(), bytes);
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);
    player = pipeline;
    // A machine without sound output simply says nothing.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

}

void say(const std::string& text, const std::string& language, double rate)
{
    Worker& worker = Worker::instance();
    uint64_t generation = ++worker.generation;
    if (MainQueue::isMainThread())
        stopPlayer();
    {
        std::lock_guard lock(worker.mutex);
        worker.jobs.push_back(Job { text, language, rate, generation });
    }
    worker.wake.notify_one();
}

void stopSpeaking()
{
    ++Worker::instance().generation;
    stopPlayer();
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    auto word = [file](uint32_t value, int size) {
        for (int index = 0; index < size; ++index)
            std::fputc(static_cast<int>((value >> (8 * index)) & 0xff), file);
    };
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    word(36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(static_cast<uint32_t>(sampleRate), 4);
    word(static_cast<uint32_t>(sampleRate * 2), 4);
    word(2, 2);
    word(16, 2);
    std::fwrite("data", 1, 4, file);
    word(dataBytes, 4);
    for (int16_t sample : samples)
        word(static_cast<uint16_t>(sample), 2);
    return std::fclose(file) == 0;
}

}
