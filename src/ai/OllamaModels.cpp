// The model side of the local server: its list of models and the streamed
// download of one.
#include "ai/OllamaBackend.h"

#include "platform/Http.h"
#include "platform/Localize.h"

#include <memory>

namespace vantrel {

namespace {

// One hour, in seconds.
constexpr double pullTimeout = 3600;

// An absent key or a value that is not a number reads as 0, so parsePullLine can do its arithmetic
// without testing for presence.
double number(const nlohmann::json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return 0;
    return found->get<double>();
}

}

// Parsing is asked not to throw: text that is not JSON, a root that is not an object and a missing
// "models" array each give an empty list.
std::vector<std::string> OllamaBackend::parseModelList(std::string_view body)
{
    std::vector<std::string> names;
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return names;
    auto models = json.find("models");
    if (models == json.end() || !models->is_array())
        return names;
    // This pass runs before any name is collected, so one entry that is not an object voids the
    // whole list. An entry that is an object but has no string "name" is merely skipped by the
    // next loop.
    for (const auto& model : *models) {
        if (!model.is_object())
            return {};
    }
    for (const auto& model : *models) {
        auto name = model.find("name");
        if (name != model.end() && name->is_string())
            names.push_back(name->get<std::string>());
    }
    return names;
}

// A failed request and a server without models both reach done as an empty list, so a caller
// cannot tell them apart here.
Cancellation OllamaBackend::installedModels(std::function<void(std::vector<std::string> names)> done)
{
    Cancellation cancellation;
    HttpRequest request;
    request.url = endpoint("api/tags");
    Http::send(std::move(request), [done = std::move(done)](Expected<HttpResponse> reply) {
        if (!reply) {
            done({});
            return;
        }
        done(parseModelList(reply->body));
    }, cancellation);
    return cancellation;
}

// Returns nothing for a line that is not a JSON object, which pull skips. A string "error" wins
// over everything else: status and fraction then keep their defaults.
std::optional<OllamaBackend::PullLine> OllamaBackend::parsePullLine(std::string_view line)
{
    auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    PullLine parsed;
    auto error = json.find("error");
    if (error != json.end() && error->is_string()) {
        parsed.error = error->get<std::string>();
        return parsed;
    }
    auto status = json.find("status");
    if (status != json.end() && status->is_string())
        parsed.status = status->get<std::string>();
    double total = number(json, "total");
    double completed = number(json, "completed");
    // With total 2000 and completed 500 the fraction is 0.25. A line without a total, or with a
    // total of 0, gives 0 instead of dividing by zero, so the fraction can drop back to 0 between
    // lines; it is not capped at 1 either.
    parsed.fraction = total > 0 ? completed / total : 0;
    return parsed;
}

// The three handlers share one State: the response handler records the HTTP status, the line
// handler notes a server error or the final "success", and the end handler turns these into a
// single outcome. A null progress is allowed; done is called without a check and gets no failure
// when the model is there.
Cancellation OllamaBackend::pull(const std::string& model, std::function<void(double fraction, const std::string& status)> progress,
    std::function<void(std::optional<AIFailure> failure)> done)
{
    Cancellation cancellation;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = model;
    body["stream"] = true;
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint("api/pull");
    request.headers = { { "Content-Type", "application/json" } };
    request.body = body.dump();
    request.timeoutSeconds = pullTimeout;

    struct State {
        int status { 0 };
        bool succeeded { false };
        std::optional<std::string> serverError;
    };
    auto state = std::make_shared<State>();
    Http::LineHandlers handlers;
    handlers.response = [state](int status) { state->status = status; };
    handlers.line = [state, progress](const std::string& line) {
        // A refused request's body is not progress.
        if (state->status != 200)
            return false;
        auto parsed = parsePullLine(line);
        if (!parsed)
            return true;
        if (parsed->error) {
            // Kept for the end handler, which does the reporting; done is not called from here, so
            // that it is not told twice.
            state->serverError = *parsed->error;
            return false;
        }
        if (parsed->status == "success")
            state->succeeded = true;
        if (progress)
            progress(parsed->fraction, parsed->status);
        return true;
    };
    // The order of the tests decides which failure is shown: the server's own message first, then
    // the transport error, then a status other than 200. The "success" line counts only once these
    // are ruled out.
    handlers.end = [state, model, done, cancellation](std::optional<Error> error) {
        if (state->serverError) {
            std::string text = state->serverError->empty() ? L("Le serveur local a signalé une erreur.") : *state->serverError;
            done(AIError::unavailable(text));
            return;
        }
        if (error) {
            done(*error);
            return;
        }
        if (state->status != 200) {
            done(AIError::unavailable(formatL("Le serveur local a refusé le téléchargement (HTTP %@).", { std::to_string(state->status) })));
            return;
        }
        if (state->succeeded) {
            done(std::nullopt);
            return;
        }
        // The stream ended without its last word: the model counts as
        // there only when the server now lists it.
        installedModels([model, done, cancellation](std::vector<std::string> names) {
            // The list request has a Cancellation of its own, so cancelling the pull does not stop
            // it; this test keeps done from being called after such a cancel.
            if (cancellation.isCancelled())
                return;
            for (const auto& name : names) {
                // A name given without a tag may be listed with the default one: "mistral" matches
                // "mistral:latest", while "qwen3:8b" matches as it stands.
                if (name == model || name == model + ":latest") {
                    done(std::nullopt);
                    return;
                }
            }
            done(AIError::unavailable(L("Le téléchargement du modèle s'est interrompu avant la fin.")));
        });
    };
    Http::streamLines(std::move(request), std::move(handlers), cancellation);
    return cancellation;
}

}
