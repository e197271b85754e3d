// The bundled demo database: when there is no Conn.ini beside the program, scripts/run.sh starts
// the demo server and hands this run its connection string in DATASCRIPT_DEMO_CONNECTION. A
// Conn.ini of the user's always wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "MessageSink.h"

namespace ds {

inline constexpr const char* DemoConnectionVariable = "DATASCRIPT_DEMO_CONNECTION";
// Appended to the main window's caption while the demo database is used.
inline constexpr std::string_view DemoCaptionSuffix = "（演示数据库）";

// The demo connection string, when the variable holds one and `configurationDirectory` has no
// Conn.ini.
std::optional<std::string> DemoConnectionString(
    const std::filesystem::path& configurationDirectory);

// Passes every box on, except, while `quiet` is set, the report that Conn.ini could not be loaded:
// a demo run has no Conn.ini and does not need one.
class DemoMessageSink final : public MessageSink {
public:
    explicit DemoMessageSink(MessageSink& target) : target_(target) {}

    void errorBox(const std::string& text) override { target_.errorBox(text); }
    void plainBox(const std::string& text) override;
    void informationBox(const std::string& text) override { target_.informationBox(text); }
    void errorReport(const std::string& text) override { target_.errorReport(text); }

    bool quiet = true;

private:
    MessageSink& target_;
};

}  // namespace ds
