// One thing on the Dropzone shelf: an image or a file (copied into the
// shelf's session folder), a text or a web address.
#pragma once

#include "platform/Date.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <variant>

namespace vantrel {

struct DropItem {
    // An image file inside the session folder.
    struct Image {
        Url url;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Link {
        Url url;
        friend bool operator==(const Link&, const Link&) = default;
    };
    // A file that is not an image, copied into the session folder.
    struct File {
        Url url;
        friend bool operator==(const File&, const File&) = default;
    };
    using Kind = std::variant<Image, Text, Link, File>;

    Uuid id;
    Kind kind;
    Date date;

    friend bool operator==(const DropItem&, const DropItem&) = default;

    // The local file of an image or file item.
    std::optional<std::string> filePath() const;
};

}
