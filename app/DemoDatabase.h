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

    bool quiet = true;

protected:
    void showErrorBox(const std::string& text, const std::string& detail) override {
        target_.errorBox(text, detail);
    }
    void showPlainBox(const std::string& text, const std::string& detail) override;
    void showInformationBox(const std::string& text, const std::string& detail) override {
        target_.informationBox(text, detail);
    }
    void showErrorReport(const std::string& text, const std::string& detail) override {
        target_.errorReport(text, detail);
    }

private:
    MessageSink& target_;
};

}  // namespace ds
