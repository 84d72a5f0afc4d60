// The database side of the import: private read-only copies, the fixed
// history statements and the three browsers' clocks.
#include "library/ImportReaders.h"

#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "storage/StoredLimits.h"

#include <glib.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::BrowserImporter {

namespace {

// Seconds between 1601-01-01 (Chromium's clock) and 1970-01-01.
constexpr double chromiumEpochOffset = 11644473600.0;
// Seconds between 1970-01-01 and 2001-01-01 (Safari's clock).
constexpr double safariEpochOffset = 978307200.0;

std::string baseName(const std::string& path)
{
    gchar* name = g_path_get_basename(path.c_str());
    std::string result(name);
    g_free(name);
    return result;
}

const char* reasonFor(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "accès refusé";
    case ENOENT:
        return "fichier introuvable";
    case EISDIR:
        return "c'est un dossier";
    case EINVAL:
        return "ce n'est pas un fichier ordinaire";
    case ENOSPC:
    case EDQUOT:
        return "disque plein";
    case EIO:
        return "erreur d'entrée-sortie";
    case ENOMEM:
        return "mémoire insuffisante";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case ELOOP:
        return "trop de liens symboliques";
    case ENAMETOOLONG:
        return "nom trop long";
    case EROFS:
        return "disque en lecture seule";
    case EFBIG:
        return "fichier trop volumineux";
    case EEXIST:
        return "le fichier existe déjà";
    default:
        return nullptr;
    }
}

std::string reasonText(int error)
{
    if (const char* reason = reasonFor(error))
        return L(reason);
    return formatL("erreur système %d", { std::to_string(error) });
}

// A failure on the reading side is worded exactly as one of readWholeFile, through systemError;
// the other side speaks of the copy.
Error copyError(const FileCopyFailure& failure, const std::string& path)
{
    if (failure.side == FileCopyFailure::Side::reading)
        return systemError(failure.error, path);
    return Error { systemErrorDomain, failure.error,
        formatL("Copie impossible de « %@ » : %@", { baseName(path), reasonText(failure.error) }) };
}

// The private folder of one query, removed with what it holds when the
// holder goes.
class QueryFolder {
public:
    QueryFolder() = default;
    // The path stays empty until make succeeds, so a holder whose folder was never made removes
    // nothing.
    ~QueryFolder()
    {
        if (!m_path.empty())
            removeRecursively(m_path);
    }
    QueryFolder(const QueryFolder&) = delete;
    QueryFolder& operator=(const QueryFolder&) = delete;

    // Makes the folder (0700); the errno of a failure.
    int make()
    {
        std::string pattern = std::string(queryFolderPrefix) + "XXXXXX";
        // Cleared first so a stale errno is not taken for this failure. A failure that leaves it
        // at 0 is reported as EIO, because 0 means success to the caller.
        errno = 0;
        gchar* made = g_dir_make_tmp(pattern.c_str(), nullptr);
        if (!made)
            return errno ? errno : EIO;
        m_path = made;
        g_free(made);
        return 0;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Expects address, title and time in that order, as the three history statements select them. Rows
// whose address is refused are dropped after the SQL limit, so 4,000 rows can give fewer entries
// and no others take their place.
std::vector<HistoryEntry> entriesFromRows(const Rows& rows, Date (*date)(std::string_view))
{
    std::vector<HistoryEntry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        if (row.size() < 3)
            continue;
        auto address = importableAddress(row[0]);
        if (!address)
            continue;
        entries.push_back(HistoryEntry { Uuid::random(), std::move(*address), storableText(row[1], StoredLimits::title), date(row[2]) });
    }
    return entries;
}

Expected<std::vector<HistoryEntry>> readHistory(const std::string& path, const char* statement, Date (*date)(std::string_view))
{
    auto rows = queryDatabase(path, statement);
    if (!rows)
        return rows.error();
    return entriesFromRows(*rows, date);
}

// Made once and kept for the life of the process. Passing it to strtod_l keeps the decimal point a
// "." even where the user's locale writes a comma, without touching the process-wide locale.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}

Error systemError(int error, const std::string& path)
{
    return Error { systemErrorDomain, error, formatL("Lecture impossible de « %@ » : %@", { baseName(path), reasonText(error) }) };
}

Expected<std::string> readWholeFile(const std::string& path, uint64_t maximumBytes)
{
    auto read = readFileChecked(path, maximumBytes);
    if (read.outcome != FileRead::Outcome::read)
        return systemError(read.error ? read.error : EIO, path);
    return std::move(read.contents);
}

Expected<Rows> queryDatabase(const std::string& databasePath, const std::string& statement)
{
    // Declared first so it is destroyed last: the statement is finalized, then the connection
    // closed, then the folder and its copies removed. sqlite3_close refuses a connection with a
    // statement still open, so the order of the declarations matters.
    QueryFolder folder;
    if (int error = folder.make())
        return Error { systemErrorDomain, error, formatL("Dossier temporaire impossible à créer : %@", { reasonText(error) }) };
    std::string copy = joinPath(folder.path(), baseName(databasePath));
    // Bounded: a database past any browser's history is refused before a
    // byte of it is copied, and one that grows meanwhile stops at the bound.
    if (auto failure = copyRegularFile(databasePath, copy, maximumDatabaseBytes))
        return copyError(*failure, databasePath);
    // The log holds what the browser has not yet written into the main
    // file; without it the copy is read as it stands.
    for (const char* suffix : { "-wal", "-shm" }) {
        // SQLite finds the log by adding "-wal" to the database's name, so the companions must be
        // named after the copy: "History" and "History-wal".
        std::string companion = databasePath + suffix;
        if (fileExists(companion))
            copyRegularFile(companion, copy + suffix, maximumDatabaseBytes);
    }

    sqlite3* opened = nullptr;
    int result = sqlite3_open_v2(copy.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // Taken over before the result is tested, since SQLite usually hands out a connection even
    // when opening fails, and it must be closed.
    std::unique_ptr<sqlite3, ConnectionCloser> connection(opened);
    // SQLite puts off reading the file, so one that is no database usually passes here and fails
    // at the prepare below, with the other code.
    if (result != SQLITE_OK)
        return Error::make(databaseUnreadableCode, L("Base illisible"));
    // The file comes from elsewhere: its schema may not run functions with
    // side effects, and nothing may write to it by a side door.
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);

    sqlite3_stmt* prepared = nullptr;
    result = sqlite3_prepare_v2(connection.get(), statement.c_str(), -1, &prepared, nullptr);
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> query(prepared);
    if (result != SQLITE_OK)
        return Error::make(statementFailedCode, sqlite3_errmsg(connection.get()));

    Rows rows;
    while (sqlite3_step(query.get()) == SQLITE_ROW) {
        int columns = sqlite3_column_count(query.get());
        std::vector<std::string> row;
        row.reserve(static_cast<size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            // The text is asked for before its length: sqlite3_column_text converts the value to
            // UTF-8, and sqlite3_column_bytes then counts that form. Numbers come out as digits,
            // which is why the clocks take text; a NULL gives a null pointer and becomes "".
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), column));
            int length = sqlite3_column_bytes(query.get(), column);
            row.emplace_back(text ? std::string(text, static_cast<size_t>(length)) : std::string());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Expected<std::vector<HistoryEntry>> readSafariHistory(const std::string& databasePath)
{
    // One row per page: with a single MAX, SQLite takes the bare v.title from the visit that holds
    // the maximum, so the title is that of the latest visit. ORDER BY 3 sorts on that time.
    return readHistory(databasePath,
        "SELECT i.url, v.title, MAX(v.visit_time) FROM history_items i JOIN history_visits v ON v.history_item = i.id "
        "GROUP BY i.id ORDER BY 3 DESC LIMIT 4000",
        safariDate);
}

Expected<std::vector<HistoryEntry>> readChromiumHistory(const std::string& databasePath)
{
    return readHistory(databasePath, "SELECT url, title, last_visit_time FROM urls WHERE hidden = 0 ORDER BY last_visit_time DESC LIMIT 4000",
        chromiumDate);
}

Expected<std::vector<HistoryEntry>> readFirefoxHistory(const std::string& databasePath)
{
    // Places without a visit are left out; their NULL would read as "" and firefoxDate would date
    // them 1970.
    return readHistory(databasePath,
        "SELECT url, title, last_visit_date FROM moz_places WHERE last_visit_date IS NOT NULL ORDER BY last_visit_date DESC LIMIT 4000",
        firefoxDate);
}

std::optional<double> parseDouble(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // strtod skips leading white space itself, so it is refused here by hand to keep " 12" from
    // passing as 12.
    switch (text.front()) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
        return std::nullopt;
    default:
        break;
    }
    std::string copy(text);
    // A NUL inside the text would end strtod's reading early.
    if (copy.find('\0') != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    // The reading must consume something and reach the end: "12abc" stops at "a" and is refused.
    // "inf" and "nan" are numbers to strtod and pass; finiteOr turns them into the origin.
    if (end == copy.c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

Date storableDate(double secondsSince1970)
{
    using namespace std::chrono;
    // Whole seconds at both ends, so a stored date reads back in range.
    static const double earliest = static_cast<double>(ceil<seconds>(Date::min()).time_since_epoch().count());
    static const double latest = static_cast<double>(floor<seconds>(Date::max()).time_since_epoch().count());
    // NaN compares false with both bounds and would reach the cast, so it is replaced first; the
    // bounds then keep the conversion within Date's range.
    if (std::isnan(secondsSince1970))
        secondsSince1970 = 0;
    if (secondsSince1970 <= earliest)
        return Date(seconds(static_cast<int64_t>(earliest)));
    if (secondsSince1970 >= latest)
        return Date(seconds(static_cast<int64_t>(latest)));
    return Date(duration_cast<Date::duration>(duration<double>(secondsSince1970)));
}

namespace {

// A time that parses to a finite number; anything else takes the origin.
double finiteOr(std::string_view text, double origin, double (*convert)(double))
{
    auto value = parseDouble(text);
    // origin is already in seconds since 1970 and bypasses convert, which takes the browser's own
    // units.
    if (!value || !std::isfinite(*value))
        return origin;
    return convert(*value);
}

}

// Safari counts seconds from 2001: "0" gives 978307200, and so does an unreadable text.
Date safariDate(std::string_view text)
{
    return storableDate(finiteOr(text, safariEpochOffset, [](double value) { return value + safariEpochOffset; }));
}

// Chromium counts microseconds from 1601: "13300000000000000" is 13300000000 s, and taking off
// 11644473600 gives 1655526400 s since 1970.
Date chromiumDate(std::string_view text)
{
    return storableDate(finiteOr(text, -chromiumEpochOffset, [](double value) { return value / 1000000.0 - chromiumEpochOffset; }));
}

// Firefox counts microseconds from 1970: "1655526400000000" gives 1655526400 s.
Date firefoxDate(std::string_view text)
{
    return storableDate(finiteOr(text, 0, [](double value) { return value / 1000000.0; }));
}

}
