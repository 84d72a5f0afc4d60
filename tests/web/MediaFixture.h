// Media for the Media Pin tests: a WebM clip made once per test program with
// GStreamer's test source (gst-launch-1.0 videotestsrc … vp8enc ! webmmux),
// served with byte ranges as a real server does, and scripts run in any web
// view (the Media Pin window's own).
#pragma once

#include "TestServer.h"

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace vantrel::test {

// The clip's bytes: 30 s of 160 × 90 video at 25 frames a second, without
// sound. None when GStreamer's tools or encoders are missing.
const std::optional<std::string>& webmClip();

// Answers byte-range requests for `bytes` (206 with Content-Range), and the
// whole body otherwise, with Accept-Ranges.
TestServer::Handler rangedFile(std::string bytes, std::string contentType);

// A page holding one 640 × 360 muted video of `clipPath`.
std::string videoPage(const std::string& clipPath, const std::string& title = "Vidéo");

// Runs `script` in the page world of `view` and answers its value as JSON
// (a string quoted), or none.
std::optional<std::string> evaluateJSON(WebKitWebView* view, const std::string& script, double timeout = 30);

}
