// A tab's navigations as the runtime follows them for chrome.webNavigation:
// where the main frame's navigation stands, the frames inside its page, the
// script every document runs in a world of the runtime's own to report
// them, and the readings of a navigation's cause and ids.
#pragma once

#include "web/WebTabController.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace vantrel::pageNavigation {

enum class Phase { none, started, committed, documentReady, completed, failed };

// A frame inside the page, by the key its document's note gave.
struct Frame {
    int frameID { 0 };
    int parentFrameID { 0 };
    std::string path;
    std::string address;
    std::string documentID;
    Phase phase { Phase::committed };
};

struct Navigation {
    Phase phase { Phase::none };
    std::string address;
    // The main frame's document: its address now (which the history
    // and fragment navigations move) and identifier.
    std::string documentAddress;
    std::string documentID;
    std::map<std::string, Frame> frames;
    // A frame keeps its id across its documents: by its place in the
    // tree of frames ("0", "0.1"…), with the documents it has had.
    std::map<std::string, int> framesByPath;
    int nextFrame { 1 };
};

// The world and channel of the documents' notes, and the script that sends
// them.
extern const char* const readyWorld;
extern const char* const readyChannel;
extern const char* const readyScript;

double nowMilliseconds();
// What a navigation's origin reads as in onCommitted.
nlohmann::json transitionOf(const WebTabController::NavigationOrigin& origin);
// A random identifier of 32 hexadecimal digits, as Chrome's document ids.
std::string documentIdentifier();
// Whether two addresses differ only in their fragment.
bool onlyFragmentDiffers(const std::string& before, const std::string& after);

}
