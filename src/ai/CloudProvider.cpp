/*
 * Maps each cloud provider to its stored raw value, its display name and its chat address, and
 * decides which addresses are acceptable. The three mappings are switches over the enumeration, so
 * a new provider needs a case in each of them as well as an entry in allCloudProviders.
 */
#include "ai/CloudProvider.h"

#include "ai/AIEndpoints.h"
#include "platform/LocalNetwork.h"
#include "platform/Localize.h"
#include "platform/Url.h"

namespace vantrel {

std::string_view rawValue(CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::openai:
        return "openai";
    case CloudProvider::anthropic:
        return "anthropic";
    case CloudProvider::gemini:
        return "gemini";
    case CloudProvider::mistral:
        return "mistral";
    case CloudProvider::openrouter:
        return "openrouter";
    case CloudProvider::custom:
        return "custom";
    }
    // Reached only by a value outside the enumeration, such as a cast integer. The switch has no
    // default, which lets a compiler warn about an unhandled provider.
    return "openai";
}

std::optional<CloudProvider> cloudProviderFromRawValue(std::string_view raw)
{
    // Searches through rawValue() itself, so both directions share one spelling. A provider left
    // out of allCloudProviders could be stored but not read back.
    for (auto provider : allCloudProviders) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

std::string displayName(CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::openai:
        return "OpenAI (GPT)";
    case CloudProvider::anthropic:
        return "Anthropic (Claude)";
    case CloudProvider::gemini:
        return "Google (Gemini)";
    case CloudProvider::mistral:
        return "Mistral AI";
    case CloudProvider::openrouter:
        return L("OpenRouter (tous les modèles)");
    case CloudProvider::custom:
        return L("Autre (compatible OpenAI)");
    }
    return "OpenAI (GPT)";
}

std::string chatBaseAddress(CloudProvider provider, const std::string& customBaseURL)
{
    const auto& endpoints = AIEndpoints::current();
    switch (provider) {
    case CloudProvider::openai:
        return endpoints.openai;
    case CloudProvider::anthropic:
        return endpoints.anthropic;
    case CloudProvider::gemini:
        return endpoints.gemini;
    case CloudProvider::mistral:
        return endpoints.mistral;
    case CloudProvider::openrouter:
        return endpoints.openrouter;
    case CloudProvider::custom:
        return customBaseURL;
    }
    return endpoints.openai;
}

bool isAcceptedProviderAddress(const std::string& address)
{
    auto url = Url::parse(address);
    if (!url)
        return false;
    // The scheme exactly as written: the parser lower-cases its copy.
    bool https = address.starts_with("https:");
    return https || isLoopbackURL(*url);
}

}
