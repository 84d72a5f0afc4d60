#include "shell/SessionJournal.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

std::vector<std::string> nonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

bool writeAll(int descriptor, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

}

SessionJournal& SessionJournal::shared()
{
    static auto* journal = new SessionJournal(Dependencies { applicationFolder(), Defaults::standard(), journalQueue() });
    return *journal;
}

SerialQueue& SessionJournal::journalQueue()
{
    // Never destroyed: the quit path drains it before the process ends.
    static auto* queue = new SerialQueue("zelth.log");
    return *queue;
}

SessionJournal::SessionJournal(Dependencies dependencies)
    : m_folder(std::move(dependencies.folder))
    , m_defaults(dependencies.defaults)
    , m_queue(dependencies.queue)
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
{
}

std::string SessionJournal::filePath() const
{
    // The application's folder, which a person may have linked elsewhere.
    ensurePrivateDirectory(m_folder, FinalLink::follow);
    return joinPath(m_folder, fileName);
}

bool SessionJournal::start(const std::string& launchText, std::function<void()> crashNotice, double noticeDelay)
{
    bool previousStillRunning = m_defaults.boolForKey(runningKey);
    m_defaults.setBool(runningKey, true);
    // On disk before anything else can go wrong, or a crash right after
    // launch would go unnoticed at the next one.
    m_defaults.synchronize();
    log(launchText);
    if (!previousStillRunning)
        return false;
    log(L("La session précédente s'est arrêtée brutalement."));
    if (crashNotice)
        MainQueue::postAfter(noticeDelay, std::move(crashNotice));
    return true;
}

void SessionJournal::markNormalQuit()
{
    m_defaults.setBool(runningKey, false);
    log(L("Fermeture normale."));
}

void SessionJournal::log(const std::string& text)
{
    std::string line = formatLine(m_clock(), text);
    // The folder is made here, on the caller's thread, like every other
    // question for the journal's address.
    std::string path = filePath();
    m_queue.submit([path = std::move(path), line = std::move(line)] { append(path, line); });
}

bool SessionJournal::drain(double timeoutSeconds) const
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    m_queue.submit([done] { done->set_value(); });
    return finished.wait_for(std::chrono::duration<double>(timeoutSeconds)) == std::future_status::ready;
}

std::string SessionJournal::tail(size_t count) const
{
    auto text = readStoreFile(filePath(), maximumFileBytes, now(), FinalLink::refuse);
    if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
        return L("(journal vide)");
    auto lines = nonEmptyLines(*text);
    size_t first = lines.size() > count ? lines.size() - count : 0;
    std::string result;
    for (size_t index = first; index < lines.size(); ++index) {
        if (index > first)
            result += '\n';
        result += lines[index];
    }
    return result;
}

std::string SessionJournal::formatLine(Date date, const std::string& text)
{
    std::string line;
    line.reserve(text.size() + 24);
    line += '[';
    appendIso8601(line, date);
    line += "] ";
    line += text;
    line += '\n';
    return line;
}

void SessionJournal::append(const std::string& path, const std::string& line)
{
    // After a factory reset began, nothing may bring the folder back.
    if (writesRefused())
        return;
    // What is there now, read through the checked reader: something that is
    // not a journal the program wrote (a link, a pipe, a folder, a file past
    // any journal's size) is moved aside before anything is written, so a
    // new journal starts in its place. A link is never followed: the file it
    // leads to is not the journal and stays as it is.
    std::string text = readStoreFile(path, maximumFileBytes, now(), FinalLink::refuse).value_or(std::string());
    // Appending only: an existing journal is never replaced by a new line.
    int descriptor = openOwnFileForWriting(path, O_APPEND);
    if (descriptor < 0)
        return;
    bool written = writeAll(descriptor, line);
    ::close(descriptor);
    if (!written)
        return;

    text += line;
    auto lines = nonEmptyLines(text);
    if (lines.size() <= maximumLines)
        return;
    std::string kept;
    for (size_t index = lines.size() - keptLines; index < lines.size(); ++index) {
        kept += lines[index];
        kept += '\n';
    }
    writeAtomically(kept, path);
}

std::string SessionJournal::versionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build)
{
    return shortVersion.value_or("?") + " (" + build.value_or("?") + ")";
}

std::string SessionJournal::appVersionString()
{
    return versionText(Resources::version(), Resources::buildNumber());
}

std::string SessionJournal::systemName(const std::string& osReleasePath)
{
    // The system's description is a few lines; anything larger is not one.
    auto text = readRegularFile(osReleasePath, 64 * 1024);
    if (!text)
        return "Linux";
    auto valueOf = [&](const std::string& key) -> std::optional<std::string> {
        for (const auto& line : nonEmptyLines(*text)) {
            if (line.rfind(key + "=", 0) != 0)
                continue;
            std::string value = line.substr(key.size() + 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty() && g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
                return value;
        }
        return std::nullopt;
    };
    if (auto pretty = valueOf("PRETTY_NAME"))
        return *pretty;
    return valueOf("NAME").value_or("Linux");
}

std::string SessionJournal::launchLine(const std::string& version, const std::string& system)
{
    return L("Lancement de Vantrel ") + version + " · " + system;
}

}
