// The cloud model providers, stored in the setting "cloudProvider" by raw
// value. Anthropic speaks its messages interface; the others speak chat
// completions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class CloudProvider { openai, anthropic, gemini, mistral, openrouter, custom };

inline constexpr std::array allCloudProviders { CloudProvider::openai, CloudProvider::anthropic, CloudProvider::gemini, CloudProvider::mistral, CloudProvider::openrouter, CloudProvider::custom };

std::string_view rawValue(CloudProvider provider);
// Exact, case-sensitive match of the six raw values.
std::optional<CloudProvider> cloudProviderFromRawValue(std::string_view raw);
// "OpenAI (GPT)", "Anthropic (Claude)", …
std::string displayName(CloudProvider provider);

// The base address of the provider's chat interface: the fixed public base,
// or for custom the address the user gave.
std::string chatBaseAddress(CloudProvider provider, const std::string& customBaseURL);

// Whether a base address may receive the key: it parses, and it is https or
// this computer's loopback.
bool isAcceptedProviderAddress(const std::string& address);

}
