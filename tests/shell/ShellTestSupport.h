// A fresh world for the shell's tests: a temporary data folder with its own
// user defaults, settings, browser store, history, journal and journal queue.
#pragma once

#include "TestSupport.h"

#include "browser/BrowserStore.h"
#include "library/HistoryStore.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/SystemAppearance.h"
#include "shell/MemoryMonitor.h"
#include "shell/SessionJournal.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace vantrel::test {

class ShellWorld {
public:
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    BrowserStore browser { { folder.path(), settings } };
    HistoryStore history { { folder.path() } };
    SerialQueue journalQueue { "zelth.log" };
    SessionJournal journal { { folder.file("app"), defaults, journalQueue } };
    MemoryMonitor memory;

    std::optional<std::string> dataFile(const std::string& name) const { return readFile(folder.file(name)); }
    std::string journalText()
    {
        journal.drain(5);
        return readFile(journal.filePath()).value_or("");
    }
};

}
