// The fixed addresses of the model services: the local Ollama server and the
// cloud providers' public interfaces. Tests point them at servers of their
// own on this computer; nothing else changes them.
#pragma once

#include <string>

namespace vantrel {

struct AIEndpoints {
    std::string ollama { "http://127.0.0.1:11434" };
    std::string openai { "https://api.openai.com/v1" };
    std::string anthropic { "https://api.anthropic.com/v1" };
    std::string gemini { "https://generativelanguage.googleapis.com/v1beta/openai" };
    std::string mistral { "https://api.mistral.ai/v1" };
    std::string openrouter { "https://openrouter.ai/api/v1" };
    // Model lists that do not sit beside the chat interface.
    std::string anthropicModels { "https://api.anthropic.com/v1/models?limit=100" };
    std::string geminiModels { "https://generativelanguage.googleapis.com/v1beta/models?pageSize=200" };

    static const AIEndpoints& current();
    static void replaceForTesting(AIEndpoints endpoints);
};

}
