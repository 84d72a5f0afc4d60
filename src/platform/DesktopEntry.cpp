#include "platform/DesktopEntry.h"

#include "platform/FileSystem.h"

#include <glib.h>

#include <cerrno>
#include <sstream>

namespace vantrel::DesktopEntry {

namespace {

// The value of a desktop entry's string key: backslashes doubled.
std::string escapedString(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '\\')
            result += "\\\\";
        else
            result += c;
    }
    return result;
}

// The Exec= value after its program: everything past the first argument,
// which may be quoted.
std::string argumentsAfterProgram(const std::string& value)
{
    size_t position = 0;
    if (!value.empty() && value.front() == '"') {
        position = 1;
        while (position < value.size() && value[position] != '"') {
            if (value[position] == '\\')
                ++position;
            ++position;
        }
        if (position < value.size())
            ++position;
    } else {
        position = value.find(' ');
        if (position == std::string::npos)
            position = value.size();
    }
    return value.substr(position);
}

bool hasControlCharacter(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// Enough for the desktop to start the program with an address and to offer
// it as a browser, when the shipped entry is missing.
// A desktop entry is a few hundred bytes; a larger file is not one.
constexpr uint64_t maximumDesktopEntryBytes = 256 * 1024;

constexpr const char* minimalEntry = "[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Vantrel\n"
                                     "GenericName=Navigateur web\n"
                                     "Exec=vantrel %U\n"
                                     "Icon=web-browser\n"
                                     "Terminal=false\n"
                                     "StartupWMClass=studio.quilm.Vantrel\n"
                                     "Categories=Network;WebBrowser;\n"
                                     "MimeType=text/html;application/xhtml+xml;x-scheme-handler/http;x-scheme-handler/https;\n";

}

std::string quotedExecProgram(const std::string& path)
{
    // Inside double quotes the Exec= value escapes ", `, $ and \ with a
    // backslash; "%" is a field code unless doubled. The whole value is then
    // a string of the entry, whose backslashes are doubled once more.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapedString(quoted);
}

std::string pointed(const std::string& entry, const std::string& executable)
{
    std::istringstream lines(entry);
    std::string line;
    std::string result;
    while (std::getline(lines, line)) {
        if (line.rfind("Exec=", 0) == 0)
            line = "Exec=" + quotedExecProgram(executable) + argumentsAfterProgram(line.substr(5));
        else if (line.rfind("TryExec=", 0) == 0)
            line = "TryExec=" + escapedString(executable);
        result += line + "\n";
    }
    return result;
}

std::string userEntryPath(const std::string& desktopID)
{
    return joinPath(joinPath(g_get_user_data_dir(), "applications"), desktopID);
}

std::optional<std::string> writeUserEntry(const std::string& desktopID, const std::string& executable, const std::string& shippedEntryPath)
{
    if (executable.empty() || hasControlCharacter(executable) || desktopID.empty() || desktopID.find('/') != std::string::npos)
        return std::string("invalid");
    std::optional<std::string> entry;
    if (!shippedEntryPath.empty())
        entry = readRegularFile(shippedEntryPath, maximumDesktopEntryBytes);
    if (!entry || entry->find("[Desktop Entry]") == std::string::npos)
        entry = minimalEntry;
    std::string path = userEntryPath(desktopID);
    std::string folder = joinPath(g_get_user_data_dir(), "applications");
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
        return std::string(g_strerror(errno));
    if (!writeAtomically(pointed(*entry, executable), path, FileAccess::shared))
        return std::string(g_strerror(errno ? errno : EIO));
    return std::nullopt;
}

}
