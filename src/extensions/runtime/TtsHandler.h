// chrome.tts: texts the extensions give, said in the one queue of texts
// (SpeechQueue, which this handler owns and chrome.ttsEngine shares) by the
// program's voices or an extension's own.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "extensions/runtime/SpeechQueue.h"

namespace vantrel {

class TtsHandler final : public NamespaceHandler {
public:
    explicit TtsHandler(ExtensionCore& core);

    std::string name() const override { return "tts"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionUnloaded(Loaded& loaded) override;

    SpeechQueue& queue() { return *m_queue; }

private:
    void speak(const ExtensionCall& call, Reply reply);
    void stop(const ExtensionCall& call, Reply reply);
    void pause(const ExtensionCall& call, Reply reply);
    void resume(const ExtensionCall& call, Reply reply);
    // tts.pause and tts.resume.
    void pauseOrResume(bool pausing, Reply reply);
    void isSpeaking(const ExtensionCall& call, Reply reply);
    void getVoices(const ExtensionCall& call, Reply reply);

    std::unique_ptr<SpeechQueue> m_queue;
};

}
