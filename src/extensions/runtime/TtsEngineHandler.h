// chrome.ttsEngine: an extension with the "ttsEngine" permission offers
// voices (its manifest's "tts_engine.voices", or those it gives
// ttsEngine.updateVoices); tts.getVoices lists them after the program's,
// and a text whose options choose one is said by that extension: it hears
// ttsEngine.onSpeak with the text's request id (the queue's serial of the
// text), tells how the saying goes through ttsEngine.sendTtsEvent, and
// hears onStop, onPause and onResume. Only the extension saying a text is
// heard about it. The queue is the tts handler's.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class SpeechQueue;

class TtsEngineHandler final : public NamespaceHandler {
public:
    TtsEngineHandler(ExtensionCore& core, SpeechQueue& queue);

    std::string name() const override { return "ttsEngine"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    // The voices of its manifest, read as it loads; they go with it.
    void extensionLoaded(Loaded& loaded) override;
    void extensionUnloaded(Loaded& loaded) override;

private:
    void sendTtsEvent(const ExtensionCall& call, Reply reply);
    void updateVoices(const ExtensionCall& call, Reply reply);
    void updateLanguage(const ExtensionCall& call, Reply reply);

    SpeechQueue& m_queue;
};

}
