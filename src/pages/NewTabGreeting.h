// The words of the new-tab page: the greeting for the hour and the name, and
// the line under it that changes with the weekday and the hour. Pure.
#pragma once

#include <string>

namespace vantrel {

struct NewTabGreeting {
    // "Bonjour" from 5 h to 17 h, "Bonsoir" otherwise.
    static std::string word(int hour);
    // The word, then ", " and the name when there is one.
    static std::string text(int hour, const std::string& name);
    // The name greeted: the user's name on the default profile, else the
    // current profile's own name.
    static std::string name(bool defaultProfile, const std::string& userName, const std::string& profileName);
    // The line of the day; weekday 1 is Sunday, 2 Monday, 6 Friday.
    static std::string subtitle(int hour, int weekday, bool privateMode);
};

}
