// Helpers of the configuration tests: temporary folders, environment variables set for one test,
// raw file contents, and recorded message boxes.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LineFile.h"
#include "MessageSink.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

namespace ds::testing {

using TempFolder = ::ds::TemporaryFolder;

using ::ds::ScopedEnv;
using ::ds::ScopedUserFolders;

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline unsigned ModeOf(const std::filesystem::path& file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return status.st_mode & 07777;
}

// Runs `action` in a child process, as the unprivileged user "nobody" when this process is root
// (root may write anywhere). Returns the text of the FileError the action threw, "" when it threw
// none (or threw another error: "another error"), or nullopt when the rights cannot be dropped.
inline std::optional<std::string> RunAsOrdinaryUser(const std::function<void()>& action) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        std::string result;
        try {
            action();
        } catch (const FileError& error) {
            result = error.what();
        } catch (...) {
            result = "another error";
        }
        (void)!::write(ends[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string result;
    char chunk[512];
    ssize_t got;
    while ((got = ::read(ends[0], chunk, sizeof chunk)) > 0) {
        result.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

struct RecordedMessage {
    std::string kind;  // "error", "plain", "information" or "report"
    std::string text;
    bool operator==(const RecordedMessage&) const = default;
};

class RecordingMessages final : public MessageSink {
public:
    std::vector<RecordedMessage> shown;
    // The detail of each box, in the order of `shown`.
    std::vector<std::string> details;

protected:
    void showErrorBox(const std::string& text, const std::string& detail) override {
        add("error", text, detail);
    }
    void showPlainBox(const std::string& text, const std::string& detail) override {
        add("plain", text, detail);
    }
    void showInformationBox(const std::string& text, const std::string& detail) override {
        add("information", text, detail);
    }
    void showErrorReport(const std::string& text, const std::string& detail) override {
        add("report", text, detail);
    }

private:
    void add(const char* kind, const std::string& text, const std::string& detail) {
        shown.push_back({kind, text});
        details.push_back(detail);
    }
};

}  // namespace ds::testing
