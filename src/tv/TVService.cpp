/*
 * Turns a constant table of services into a list on first use and looks entries up in it by id.
 * Row order matters beyond display: TVStore enables the first ten when it seeds its channels, so
 * youtube to appletv start enabled and max to molotov start disabled.
 */
#include "tv/TVService.h"

namespace vantrel {

const std::vector<TVService>& TVService::all()
{
    // A function-local static is filled once, on the first call, and not changed afterwards, so
    // references and pointers into it stay valid between calls.
    static const std::vector<TVService> services = [] {
        struct Row {
            const char* id;
            const char* name;
            const char* url;
            const char* start;
            const char* end;
        };
        // Every home page is an https address on the service's own host, with
        // an empty path except Arte's French section; Spotify opens its web
        // player and Apple TV+ its web app.
        static const Row rows[] = {
            { "youtube", "YouTube", "https://www.youtube.com", "#FF3B30", "#7A0010" },
            { "netflix", "Netflix", "https://www.netflix.com", "#E50914", "#2A0003" },
            { "prime", "Prime Video", "https://www.primevideo.com", "#1FA2FF", "#06204F" },
            { "disney", "Disney+", "https://www.disneyplus.com", "#1E3C8C", "#060B26" },
            { "canal", "Canal+", "https://www.canalplus.com", "#3A3A3A", "#000000" },
            { "arte", "Arte", "https://www.arte.tv/fr/", "#FF6B2C", "#5A1A05" },
            { "francetv", "france.tv", "https://www.france.tv", "#2563EB", "#0E0B33" },
            { "twitch", "Twitch", "https://www.twitch.tv", "#9146FF", "#24104F" },
            { "spotify", "Spotify", "https://open.spotify.com", "#1ED760", "#05301A" },
            { "appletv", "Apple TV+", "https://tv.apple.com", "#4B5563", "#0B0F17" },
            { "max", "Max", "https://www.max.com", "#002BE7", "#000A3D" },
            { "crunchyroll", "Crunchyroll", "https://www.crunchyroll.com", "#F47521", "#4A1C02" },
            { "deezer", "Deezer", "https://www.deezer.com", "#A238FF", "#24083F" },
            { "tf1", "TF1+", "https://www.tf1.fr", "#0050FF", "#001033" },
            { "m6", "M6+", "https://www.m6.fr", "#3B82F6", "#0E0B33" },
            { "molotov", "Molotov", "https://www.molotov.tv", "#F59E0B", "#3D1407" },
        };
        std::vector<TVService> list;
        list.reserve(std::size(rows));
        // The parsed address is dereferenced directly, so a row added to the table must hold an
        // address that Url::parse accepts.
        for (const auto& row : rows)
            list.push_back({ row.id, row.name, *Url::parse(row.url), { row.start, row.end } });
        return list;
    }();
    return services;
}

const TVService* TVService::find(const std::string& id)
{
    // Ids are compared exactly, case included: "max" finds its row, "Max" gives null. The pointer
    // returned is into the shared list and is not the caller's to free.
    for (const auto& service : all()) {
        if (service.id == id)
            return &service;
    }
    return nullptr;
}

}
