// The files of downloads as chrome.downloads reaches them: whether one is
// there, the names an extension may give, and the icons of their types.
#pragma once

#include <string>

namespace vantrel::downloadFiles {

bool regularFileThere(const std::string& path);
// A name an extension gives its file: relative, inside the downloads
// folder, of ordinary components.
bool isSafeRelativeName(const std::string& name);
// The desktop's icon of the file's type at `size`, else the plain one, as
// PNG.
std::string fileIconPNG(const std::string& path, int size);
std::string base64(const std::string& bytes);

}
