// What the program's web processes may see. WebKit runs each of them under
// bubblewrap, which shows the system's folders and nothing of the person's
// home; the sandbox's folders are fixed when the first web process starts
// (a folder added later is ignored, and WebKit aborts on it). So before the
// first web view is made, prepare() hands WebKit the folder of the program's
// web process module and one folder of files the program passes to its web
// processes, both read-only, and names the module's folder.
#pragma once

#include <string>

namespace vantrel::WebProcessSandbox {

// Once per process, before any web view is made (every place that makes one
// calls it first); later calls do nothing.
void prepare();

// Whether prepare() has run.
bool prepared();

// The folder of libvantrel_web_process.so: "<prefix>/lib/vantrel/web-process"
// beside an installed program's "bin", else the build tree's.
std::string moduleFolder();

// The folder the web processes can read the program's files from (the
// compact form of an extension's rules while its lists compile), under the
// cache folder; nothing of the person's data goes there.
std::string carriedFolder();

}
