// The frame of every end-to-end test: a fixture file served by the protocol test server and
// reached through the real data module on the ODBC engine and FreeTDS, beside the same fixture
// on the in-process test double.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataModule.h"
#include "DoubleEngine.h"
#include "FixedFileChooser.h"
#include "OdbcEngine.h"
#include "ScriptExport.h"
#include "TdsTestServer.h"
#include "TestFixtures.h"

namespace ds::e2e {

// The test server process and the FreeTDS setup, as every end-to-end test names them.
using testserver::FreeTdsDriverLibrary;
using testserver::TdsTestServer;
using testserver::TempFolder;
using testserver::UseOwnFreeTdsSetup;

// The whole file as bytes.
std::string ReadFile(const std::filesystem::path& file);

// The names in `folder`, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder);

// Makes the process's FreeTDS setup once; the tests skip when the driver is not installed.
class FreeTdsEnvironment final : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // Empty when the FreeTDS ODBC driver library was not found.
    static const std::filesystem::path& driver();

private:
    std::unique_ptr<TempFolder> folder_;
};

// One fixture, served over the protocol; the data module `dm` on the ODBC engine and `doubleDm`
// on the in-process double of the same fixture.
class ServedFixtureTest : public ::testing::Test {
protected:
    // Writes `json` to a file of the test's folder and starts the server on it, passing
    // `serverArguments`. Skips the test when FreeTDS is missing.
    void serve(const std::string& json, std::vector<std::string> serverArguments = {});
    void TearDown() override;

    // The tool's login form of connection string (as the settings dialog builds it) for the
    // served server and for the double.
    std::string servedConnectionString(const std::string& user, const std::string& password,
                                       const std::string& database) const;
    std::string doubleConnectionString(const std::string& user, const std::string& password,
                                       const std::string& database) const;
    // Both data modules given their connection strings.
    void connectBoth(const std::string& user, const std::string& password,
                     const std::string& database);

    const std::filesystem::path& folder() const { return folder_.path(); }
    TdsTestServer& server() { return *server_; }

    TempFolder folder_;
    std::unique_ptr<TdsTestServer> server_;
    OdbcEngine odbc;
    std::unique_ptr<DataModule> dm;
    std::shared_ptr<DoubleEngine> doubleEngine;
    std::unique_ptr<DataModule> doubleDm;
};

}  // namespace ds::e2e
