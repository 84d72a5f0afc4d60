// A native messaging host for the extension runtime's tests: reads Chrome's
// frames on its standard input and answers each with
// {"echo": <message>, "origin": <its first argument>, "pid": <its pid>}. A message
// {"command": "oversized"} makes it announce a frame far over the limit;
// {"command": "garbled"} makes it send a frame that is not JSON;
// {"command": "stderr"} makes it write a line on its standard error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

bool readExactly(void* buffer, size_t size)
{
    return std::fread(buffer, 1, size, stdin) == size;
}

void writeFrame(const std::string& text)
{
    auto length = static_cast<uint32_t>(text.size());
    std::fwrite(&length, sizeof length, 1, stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    std::string origin = argc > 1 ? argv[1] : "";
    for (;;) {
        uint32_t length = 0;
        if (!readExactly(&length, sizeof length) || length > (64u << 20))
            return 0;
        std::string message(length, '\0');
        if (!readExactly(message.data(), length))
            return 0;
        if (message.find("\"command\":\"oversized\"") != std::string::npos) {
            uint32_t huge = 512u << 20;
            std::fwrite(&huge, sizeof huge, 1, stdout);
            std::fwrite("{\"a\":", 1, 5, stdout);
            std::fflush(stdout);
            continue;
        }
        if (message.find("\"command\":\"garbled\"") != std::string::npos) {
            writeFrame("{not json");
            continue;
        }
        if (message.find("\"command\":\"stderr\"") != std::string::npos)
            std::fprintf(stderr, "echo host: a line for the log\n");
        std::string quoted;
        for (char c : origin) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        writeFrame("{\"echo\":" + message + ",\"origin\":\"" + quoted + "\",\"pid\":" + std::to_string(getpid()) + "}");
    }
}
