// Gives the TV's assistant dock the shared dictation and microphone button.
#pragma once

namespace vantrel {

void installTVSpeech();

}
