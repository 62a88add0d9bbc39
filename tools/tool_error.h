#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/sys/system_error.h"

// The one error of every file-tools operation. The window's tool threads show its text as
// it stands.
namespace quillon::tools {

// The outcome text of a tool operation stopped by its job or its caller.
inline constexpr std::string_view kStoppedText = "Stopped";

struct ToolError {
    enum class Kind : std::uint8_t {
        Stopped,      // the caller's cancel flag was raised
        Unsupported,  // this system cannot do it, or not for this kind of file
        Failed,       // the content could not be read or written
        Io,           // the operating system refused
    };

    Kind kind = Kind::Failed;
    std::string message;  // Unsupported and Failed
    SystemError io;       // Io

    static ToolError stopped() { return {Kind::Stopped, {}, {}}; }
    static ToolError unsupported(std::string text) { return {Kind::Unsupported, std::move(text), {}}; }
    static ToolError failed(std::string text) { return {Kind::Failed, std::move(text), {}}; }
    static ToolError from_io(SystemError error) { return {Kind::Io, {}, std::move(error)}; }

    // "Stopped", the message, or the system's own text.
    std::string_view text() const {
        switch (kind) {
            case Kind::Stopped:
                return kStoppedText;
            case Kind::Io:
                return io.text;
            default:
                return message;
        }
    }

    bool operator==(const ToolError&) const = default;
};

}  // namespace quillon::tools
