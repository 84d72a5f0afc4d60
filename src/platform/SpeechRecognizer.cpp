/*
 * Builds a GStreamer pipeline that carries sound from a source through a loudness meter into
 * pocketsphinx, and turns what comes out into callbacks on the main thread. Two paths lead there:
 * a pad probe on the streaming thread posts a level for each buffer it can read, while a bus watch
 * delivers recognised text, errors and the end of the sound. One Pipeline object owns what belongs
 * to a run, so dropping it is how a run ends, and starting again drops the previous one first.
 */
#include "platform/SpeechRecognizer.h"

#include "platform/MainQueue.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace vantrel {

namespace {

void ensureGStreamer()
{
    static bool ready = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)ready;
}

bool hasElement(const char* name)
{
    ensureGStreamer();
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    // The lookup returns a reference of its own, which has to be given back even though only its
    // existence mattered.
    gst_object_unref(factory);
    return true;
}

}

struct SpeechRecognizer::Pipeline {
    GstElement* pipeline { nullptr };
    guint busWatch { 0 };
    Callbacks callbacks;
    // Shared with the streaming thread's probe: cleared when stopped.
    std::shared_ptr<std::atomic<bool>> live { std::make_shared<std::atomic<bool>>(true) };

    ~Pipeline()
    {
        // The order matters: clearing the flag first makes levels already queued for the main
        // thread do nothing, and removing the watch keeps the bus from calling an owner that has
        // let go of this run. The pipeline must be in the NULL state before its last reference
        // goes.
        live->store(false);
        if (busWatch)
            g_source_remove(busWatch);
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

bool SpeechRecognizer::supports(const std::string& language)
{
    // Compared in lower case with dashes: "en_GB" becomes "en-gb" and passes, while "eng" is
    // neither "en" nor begins with "en-" and is refused.
    std::string lower = language;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::replace(lower.begin(), lower.end(), '_', '-');
    // Any English: the US model understands the others well enough.
    if (lower != "en" && !lower.starts_with("en-"))
        return false;
    return hasElement("pocketsphinx") && hasElement("audioconvert") && hasElement("audioresample");
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::make(const std::string& language)
{
    if (!supports(language))
        return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer());
}

// Defined here because destroying the unique_ptr needs the complete Pipeline type, which the
// header only declares.
SpeechRecognizer::~SpeechRecognizer() = default;

float SpeechRecognizer::loudness(const float* samples, size_t count)
{
    if (count == 0)
        return 0;
    float sum = 0;
    for (size_t index = 0; index < count; index += 8)
        sum += std::fabs(samples[index]);
    // 480 samples give 60 readings and a divisor of 60, so a mean magnitude of 0.05 becomes 0.6.
    // Below 8 samples, count / 8 would be 0, so the single reading is divided by 1.
    float divisor = count < 8 ? 1.0f : float(count / 8);
    return std::min(1.0f, sum / divisor * 12.0f);
}

bool SpeechRecognizer::isRunning() const
{
    return m_pipeline != nullptr;
}

bool SpeechRecognizer::start(Callbacks callbacks)
{
    stop();
    ensureGStreamer();
    // The description is fixed text: the sound file's name is set as a
    // property, never written into it.
    std::string source = soundFileForTesting ? "filesrc name=source ! decodebin ! identity sync=true" : "autoaudiosrc name=source";
    // The meter sees 32-bit float mono, the layout loudness() reads; the second conversion gives
    // pocketsphinx 16-bit mono at 16000 Hz. The fakesink discards the recogniser's output, since
    // the text is taken from bus messages.
    std::string description = source
        + " ! audioconvert ! audioresample ! audio/x-raw,format=F32LE,channels=1 ! identity name=meter"
          " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=16000"
          " ! pocketsphinx name=recognizer ! fakesink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    auto made = std::make_unique<Pipeline>();
    made->pipeline = pipeline;
    made->callbacks = std::move(callbacks);
    if (soundFileForTesting) {
        GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        g_object_set(file, "location", soundFileForTesting->c_str(), nullptr);
        gst_object_unref(file);
    }

    // The loudness, measured on the streaming thread, reaches the main
    // thread as one value per buffer.
    GstElement* meter = gst_bin_get_by_name(GST_BIN(pipeline), "meter");
    GstPad* pad = gst_element_get_static_pad(meter, "src");
    struct ProbeData {
        std::shared_ptr<std::atomic<bool>> live;
        std::shared_ptr<std::function<void(float)>> level;
    };
    // Posted levels share the flag and the handler through these pointers, so they may still run
    // after the Pipeline is gone. The probe owns this block, and its destroy function deletes it.
    auto* probeData = new ProbeData { made->live, std::make_shared<std::function<void(float)>>(made->callbacks.level) };
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            auto* probe = static_cast<ProbeData*>(data);
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                float level = loudness(reinterpret_cast<const float*>(map.data), map.size / sizeof(float));
                gst_buffer_unmap(buffer, &map);
                auto liveFlag = probe->live;
                auto handler = probe->level;
                // The flag is tested on the main thread, where stop() clears it, so no level is
                // reported once stop() has returned.
                MainQueue::post([liveFlag, handler, level] {
                    if (liveFlag->load() && *handler)
                        (*handler)(level);
                });
            }
            return GST_PAD_PROBE_OK;
        },
        probeData, [](gpointer data) { delete static_cast<ProbeData*>(data); });
    gst_object_unref(pad);
    gst_object_unref(meter);

    GstBus* bus = gst_element_get_bus(pipeline);
    made->busWatch = gst_bus_add_watch(bus,
        [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
            auto* owner = static_cast<SpeechRecognizer*>(data);
            if (!owner->m_pipeline)
                return G_SOURCE_REMOVE;
            // A copy, because a callback may call stop(), which destroys the Pipeline and the
            // functions stored in it while one of them is running.
            auto callbacks = owner->m_pipeline->callbacks;
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ELEMENT: {
                const GstStructure* structure = gst_message_get_structure(message);
                if (structure && gst_structure_has_name(structure, "pocketsphinx")) {
                    const gchar* hypothesis = gst_structure_get_string(structure, "hypothesis");
                    gboolean final = FALSE;
                    gst_structure_get_boolean(structure, "final", &final);
                    if (hypothesis && callbacks.result)
                        callbacks.result(hypothesis, final);
                }
                break;
            }
            case GST_MESSAGE_ERROR: {
                GstElement* source = gst_bin_get_by_name(GST_BIN(owner->m_pipeline->pipeline), "source");
                GstObject* origin = GST_MESSAGE_SRC(message);
                // autoaudiosrc is a bin around the real device element, so an error from a child
                // of the source counts as the source's own.
                bool fromSource = source && origin && (origin == GST_OBJECT(source) || gst_object_has_as_ancestor(origin, GST_OBJECT(source)));
                if (source)
                    gst_object_unref(source);
                if (fromSource && callbacks.sourceFailed)
                    callbacks.sourceFailed();
                else if (callbacks.error)
                    callbacks.error();
                break;
            }
            case GST_MESSAGE_EOS:
                if (callbacks.error)
                    callbacks.error();
                break;
            default:
                break;
            }
            return G_SOURCE_CONTINUE;
        },
        this);
    gst_object_unref(bus);

    // The run is stored only once the state change is accepted. On failure `made` goes out of
    // scope, its destructor removes the watch and the pipeline, and isRunning() stays false.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    m_pipeline = std::move(made);
    return true;
}

void SpeechRecognizer::stop()
{
    m_pipeline.reset();
}

}
