#include "platform/Localize.h"

#include "platform/Resources.h"

#include <libintl.h>

#include <clocale>

namespace vantrel {

namespace {
constexpr const char* domain = "vantrel";
bool bound = false;
}

void initLocalization()
{
    if (bound)
        return;
    std::setlocale(LC_ALL, "");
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
