#include "platform/Localize.h"

#include "platform/Defaults.h"
#include "platform/Resources.h"
#include "platform/UserLanguages.h"

#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <cstring>

namespace vantrel {

namespace {
constexpr const char* domain = "vantrel";
bool bound = false;
}

void initLocalization()
{
    if (bound)
        return;
    // The programs the browser starts (file managers, mail programs, a
    // relaunch of itself) get the person's language list, not this one.
    keepUserLanguageVariable();
    // The language chosen in the settings applies from the next launch on.
    // The languages the person asked for are kept before French is set
    // for the toolkit's texts.
    auto chosen = Defaults::standard().stringArray("AppleLanguages");
    bool hasChoice = chosen && !chosen->empty() && !chosen->front().empty();
    if (hasChoice)
        g_setenv("LANGUAGE", chosen->front().c_str(), TRUE);
    keepUserLanguageNames();
    // The toolkit's own texts (the menus of text fields and selectable
    // labels, its dialogs) come from its catalogues in the language list:
    // French, unless another language was chosen.
    if (!hasChoice)
        g_setenv("LANGUAGE", "fr", TRUE);
    std::setlocale(LC_ALL, "");
    // Under the "C" locale gettext reads no language list and leaves every
    // catalogue out; C.UTF-8, which every system has, keeps the C
    // conventions and reads it.
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    bindtextdomain(domain, (Resources::directory() + "/locale").c_str());
    bind_textdomain_codeset(domain, "UTF-8");
    bound = true;
}

const char* L(const char* french)
{
    // gettext answers the empty text with the catalogue's header, and data
    // looked up as text (hosts, titles) can be empty.
    if (!bound || !french || !*french)
        return french ? french : "";
    return dgettext(domain, french);
}

std::string L(const std::string& french)
{
    return L(french.c_str());
}

std::string formatL(const char* french, std::initializer_list<std::string> arguments)
{
    std::string text = L(french);
    std::string result;
    auto argument = arguments.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '@' || text[i + 1] == 'd') && argument != arguments.end()) {
            result += *argument++;
            ++i;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

}
