// The texts the agents send to a model, built afresh for every request from
// the settings (and, for the team, the current date and time), and the
// router that decides whether a question needs the tool-using team.
#pragma once

#include "platform/Date.h"

#include <string>
#include <string_view>

namespace vantrel {

class SettingsStore;

// The system text of the step loop: who the team is, the one-object step
// format, the tools (search and read only when web search is allowed), the
// manner, the safety rules and the method. The date is written in French in
// `timeZone` (an Olson id; empty means the system's zone).
std::string teamSystemPrompt(const SettingsStore& settings, Date now, const std::string& timeZone = {});

// "mardi 3 mars 2026 à 14:05": weekday, day, month, year, hour and minute.
std::string frenchDateAndTime(Date date, const std::string& timeZone = {});

// The system text of a direct reply from Ivra.
std::string chatSystemPrompt(const SettingsStore& settings);

enum class QuestionRoute { page, chat, agents };

// An action word sends the question to the team; a page word, with a web
// page open, to a reply about the page; a web word, when web search is
// allowed, to the team; anything else to a direct reply. Case and accents
// do not matter.
QuestionRoute routeQuestion(std::string_view question, bool webPageOpen, bool canSearchWeb);

}
