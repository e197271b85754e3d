#include "E2eSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ConnectionForm.h"

namespace ds::e2e {

namespace {

std::filesystem::path& DriverPath() {
    static std::filesystem::path path;
    return path;
}

}  // namespace

void FreeTdsEnvironment::SetUp() {
    DriverPath() = FreeTdsDriverLibrary();
    if (DriverPath().empty()) {
        return;
    }
    folder_ = std::make_unique<TempFolder>();
    UseOwnFreeTdsSetup(folder_->path(), DriverPath());
}

void FreeTdsEnvironment::TearDown() {
    folder_.reset();
}

const std::filesystem::path& FreeTdsEnvironment::driver() {
    return DriverPath();
}

void ServedFixtureTest::serve(const std::string& json, std::vector<std::string> serverArguments) {
    if (FreeTdsEnvironment::driver().empty()) {
        GTEST_SKIP() << "the FreeTDS ODBC driver (Debian tdsodbc) is not installed";
    }
    std::filesystem::path fixture = folder() / "fixture.json";
    {
        std::ofstream out(fixture, std::ios::binary);
        out << json;
    }
    server_ = std::make_unique<TdsTestServer>(fixture, folder() / "server.log",
                                              std::move(serverArguments));
    dm = std::make_unique<DataModule>(odbc);
    doubleEngine = std::make_shared<DoubleEngine>(ServerDouble::fromJsonText(json));
    doubleDm = std::make_unique<DataModule>(*doubleEngine);
}

void ServedFixtureTest::TearDown() {
    dm.reset();
    if (server_) {
        // A clean exit also means that the sanitizers of the test build found nothing.
        EXPECT_EQ(server_->stop(), 0) << "the test server did not stop cleanly";
        if (HasFailure()) {
            std::cout << "--- test server log ---\n" << server_->log() << "--- end ---\n";
        }
    }
}

std::string ServedFixtureTest::servedConnectionString(const std::string& user,
                                                      const std::string& password,
                                                      const std::string& database) const {
    return BuildConnectionString(
        {LoginMode::Login, server_->dataSource(), user, password, database});
}

std::string ServedFixtureTest::doubleConnectionString(const std::string& user,
                                                      const std::string& password,
                                                      const std::string& database) const {
    return BuildConnectionString(
        {LoginMode::Login, doubleEngine->server().serverName(), user, password, database});
}

void ServedFixtureTest::connectBoth(const std::string& user, const std::string& password,
                                    const std::string& database) {
    dm->connection.setConnectionString(servedConnectionString(user, password, database));
    doubleDm->connection.setConnectionString(doubleConnectionString(user, password, database));
}

std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace ds::e2e
