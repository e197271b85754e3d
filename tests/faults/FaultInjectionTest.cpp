// Every write step of the script export and of the configuration save failed in turn: the k-th
// create, mode change, write, fsync and rename, for every k that the command reaches. Each
// failure must leave the target as it was, no temporary file behind, and show the command's
// message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ConfigFiles.h"
#include "ConfigTestSupport.h"
#include "FaultyFileCalls.h"
#include "FixedFileChooser.h"
#include "LineFile.h"
#include "ScriptExport.h"
#include "SpillFile.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using testing::AllFileSteps;
using testing::FileStep;
using testing::FileStepName;
using testing::FolderEntries;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Names = std::vector<std::string>;

// Orders, and Big: enough rows for a script of several write buffers whose statements are made
// on a thread of their own while the rows are read.
std::string Fixture() {
    nlohmann::json big = nlohmann::json::array();
    for (int i = 1; i <= 60000; ++i) {
        big.push_back({i, "row number " + std::to_string(i)});
    }
    return OneDatabaseFixture(
        {{{"name", "Orders"},
          {"columns",
           {{{"name", "Id"}, {"type", "int"}, {"identity", true}},
            {{"name", "Note"}, {"type", "nvarchar(50)"}}}},
          {"rows", {{1, "It's"}, {2, nullptr}}}},
         {{"name", "Big"},
          {"columns",
           {{{"name", "Id"}, {"type", "int"}}, {{"name", "Note"}, {"type", "varchar(30)"}}}},
          {"rows", big}}});
}

const std::string Old = "old\r\n";

// The calls of each kind that a successful run makes.
std::vector<int> CountedCalls() {
    std::vector<int> counts;
    for (FileStep step : AllFileSteps) {
        counts.push_back(testing::FileCalls(step));
    }
    return counts;
}

std::string Where(FileStep step, int k) {
    return std::string(FileStepName(step)) + " call " + std::to_string(k);
}

struct ExportCase {
    const char* name;
    bool insert;
    std::vector<std::string> list;
    int leastWrites;
};

// A small insert script, an insert script and a delete script of several buffers, whose writes
// are made by the writer's helper thread, and a small delete script.
std::vector<ExportCase> ExportCases() {
    std::vector<std::string> many;
    for (int i = 0; i < 60000; ++i) {
        many.push_back("a table with a long name number " + std::to_string(i));
    }
    return {{"insert", true, {"Orders", std::string(GroupSeparator)}, 1},
            {"large insert", true, {"Orders", "Big"}, 3},
            {"delete", false, {"Orders", "Order Lines"}, 1},
            {"large delete", false, many, 3}};
}

TEST(FaultInjection, EveryFailedStepOfAnExportLeavesTheTargetAsItWas) {
    auto engine = LoadFixture(Fixture());
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    int injected = 0;
    for (const ExportCase& c : ExportCases()) {
        TempFolder folder;
        const auto target = folder / "out.sql";
        const auto run = [&](RecordingMessageSink& messages) {
            FixedFileChooser chooser(target);
            RecordingProgressSink progress;
            if (c.insert) {
                ExportInsertScript(c.list, dm, chooser, progress, messages, folder.path());
            } else {
                ExportDeleteScript(c.list, dm, chooser, progress, messages, folder.path());
            }
        };
        const std::string failure =
            c.insert ? "导出数据到脚本文件失败" : "导出删除脚本到脚本文件失败";

        WriteBytes(target, Old);
        testing::CountFileCalls();
        RecordingMessageSink counting;
        run(counting);
        ASSERT_EQ(counting.messages.size(), 1u) << c.name;
        ASSERT_NE(counting.messages[0].text, failure) << c.name;
        const std::string written = ReadBytes(target);
        const std::vector<int> counts = CountedCalls();
        EXPECT_GE(counts[static_cast<std::size_t>(FileStep::Write)], c.leastWrites) << c.name;

        for (std::size_t s = 0; s < AllFileSteps.size(); ++s) {
            for (int k = 1; k <= counts[s]; ++k) {
                const FileStep step = AllFileSteps[s];
                WriteBytes(target, Old);
                testing::InjectFault(step, k);
                RecordingMessageSink messages;
                run(messages);
                ASSERT_TRUE(testing::FaultInjected()) << c.name << ", " << Where(step, k);
                ++injected;
                ASSERT_EQ(messages.messages.size(), 1u) << c.name << ", " << Where(step, k);
                EXPECT_EQ(messages.messages[0].kind, MessageKind::Information);
                EXPECT_EQ(messages.messages[0].text, failure) << c.name << ", " << Where(step, k);
                EXPECT_EQ(ReadBytes(target), Old) << c.name << ", " << Where(step, k);
                EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"})
                    << c.name << ", " << Where(step, k);
            }
        }
        // And without a fault the same export writes the whole script again.
        testing::CountFileCalls();
        RecordingMessageSink again;
        run(again);
        EXPECT_EQ(ReadBytes(target), written) << c.name;
    }
    ::testing::Test::RecordProperty("injected_faults", injected);
}

// Tables read in parallel, their blocks waiting in spill files: a spill write that fails (a
// full folder) or a spill read that fails fails the run with its own cause, naming the folder,
// its errno kept; nothing is renamed on the way ("Stream write error" for a failed read).
TEST(FaultInjection, AFailedSpillWriteOrReadNamesTheFolderAndItsCause) {
    auto engine = LoadFixture(Fixture());
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    TempFolder folder;
    std::vector<std::unique_ptr<DataModule>> modules;
    const auto run = [&](VectorLineSink& out) {
        modules.clear();
        ParallelReading parallel;
        parallel.jobs = 2;
        parallel.spillFolder = folder.path();
        parallel.openModule = [&]() -> DataModule& {
            modules.push_back(std::make_unique<DataModule>(*engine));
            modules.back()->connection.setConnectionString(dm.connection.connectionString());
            return *modules.back();
        };
        RecordingProgressSink progress;
        WriteInsertScriptLines({"Big", "Orders", "Big"}, dm, out, progress, {}, parallel);
    };
    testing::CountFileCalls();
    VectorLineSink whole;
    run(whole);
    const std::vector<int> counts = CountedCalls();
    const struct {
        FileStep step;
        std::string message;
        int error;
    } steps[] = {
        {FileStep::WriteAt, "Cannot write a temporary file in " + folder.path().string(), ENOSPC},
        {FileStep::ReadAt, "Cannot read a temporary file in " + folder.path().string(), EIO},
    };
    // How many calls a run makes depends on how far each block got before its turn; the first
    // call of each kind always comes: the first block made ahead of its turn, written out.
    for (const auto& c : steps) {
        EXPECT_GT(counts[static_cast<std::size_t>(c.step)], 0) << FileStepName(c.step);
        for (const int k : {1}) {
            // A full folder refuses every write from then on.
            testing::InjectFault(c.step, k, c.step == FileStep::WriteAt);
            VectorLineSink out;
            try {
                run(out);
                ADD_FAILURE() << Where(c.step, k) << ": the run succeeded";
            } catch (const FileError& e) {
                EXPECT_EQ(e.what(), c.message) << Where(c.step, k);
                EXPECT_EQ(e.systemError(), c.error) << Where(c.step, k);
            }
            EXPECT_TRUE(testing::FaultInjected()) << Where(c.step, k);
            // What was written is a start of the script.
            EXPECT_LE(out.lines.size(), whole.lines.size());
            EXPECT_TRUE(std::equal(out.lines.begin(), out.lines.end(), whole.lines.begin()))
                << Where(c.step, k);
        }
    }
    testing::CountFileCalls();
    VectorLineSink again;
    run(again);
    EXPECT_TRUE(again.lines == whole.lines);
}

// The temporary file that will replace an existing one is private from the moment it exists:
// nobody else may open it and read the lines it will take, whatever the umask; it takes the old
// file's mode only after. A file made anew gets the ordinary mode under the umask.
TEST(FaultInjection, AReplacingTemporaryFileIsPrivateFromItsCreation) {
    TempFolder folder;
    const mode_t umask = ::umask(0);
    const auto existing = folder / "existing.sql";
    WriteBytes(existing, Old);
    ::chmod(existing.c_str(), 0644);
    {
        testing::CountFileCalls();
        AtomicLineFile file(existing);
        EXPECT_EQ(testing::LastCreatedMode(), 0600u);
        file.append("new");
        file.commit();
    }
    {
        AtomicLineFile file(folder / "new.sql");
        EXPECT_EQ(testing::LastCreatedMode(), 0666u);
        file.commit();
    }
    ::umask(umask);
    EXPECT_EQ(ReadBytes(existing), "new\r\n");
}

// A spill file whose folder is full keeps what it holds readable: its end is the end of the
// lines it could write, so a block read back after the failure reads no further than that.
TEST(FaultInjection, AFullSpillFolderLeavesTheWrittenLinesReadable) {
    TempFolder folder;
    SpillFile spill(folder.path());
    spill.append("written");
    spill.flush();
    const SpillFile::Mark written = spill.end();
    testing::InjectFault(FileStep::WriteAt, 1, true);
    spill.append("lost");
    try {
        spill.flush();
        ADD_FAILURE() << "the write succeeded";
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), "Cannot write a temporary file in " + folder.path().string());
        EXPECT_EQ(e.systemError(), ENOSPC);
    }
    EXPECT_EQ(spill.end(), written);
    VectorLineSink out;
    spill.stored(SpillFile::Mark{}, spill.end()).replay(out);
    EXPECT_EQ(out.lines, Names{"written"});
    testing::CountFileCalls();
}

// The configuration save in a folder of its own, the user's key below it.
class SaveFaults : public ::testing::Test {
protected:
    // In the order the save writes them.
    const std::vector<std::string> files{"TablesList.ini", "InsertTablesList.ini",
                                         "DeleteTablesList.ini", "Conn.ini"};

    SaveFaults() { std::filesystem::create_directory(folder); }

    // Saves as the save button does, its failure shown as the general error report.
    std::vector<RecordedMessage> save() {
        RecordingMessageSink messages;
        try {
            SaveConfiguration(folder, {"A"}, {"B", std::string(GroupSeparator)}, {"C"},
                              LoginConnectionString("sa", "s3cr3t", "Shop", "srv"), messages);
        } catch (const std::exception& failure) {
            ReportFailure(messages, failure);
        }
        return messages.messages;
    }
    void writeOld() const {
        for (const auto& name : files) {
            WriteBytes(folder / name, Old);
        }
    }
    std::vector<std::string> contents() const {
        std::vector<std::string> out;
        for (const auto& name : files) {
            out.push_back(ReadBytes(folder / name));
        }
        return out;
    }
    std::filesystem::path keyFolder() const { return root / "config" / "datascript"; }

    TempFolder root;
    const ScopedUserFolders user{root.path()};
    const std::filesystem::path folder = root / "app";
};

TEST_F(SaveFaults, EveryFailedStepKeepsThatFileAndTheLaterOnes) {
    writeOld();
    ASSERT_EQ(save().size(), 1u);  // makes the key: the steps below are the four files'
    writeOld();
    testing::CountFileCalls();
    const std::vector<RecordedMessage> saved = save();
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].kind, MessageKind::Plain);
    const std::vector<std::string> written = contents();
    // Each file takes one call of every kind of the writer, so the k-th call belongs to the
    // k-th file.
    const std::vector<int> counts = CountedCalls();

    int injected = 0;
    for (std::size_t s = 0; s < AllFileSteps.size(); ++s) {
        const FileStep step = AllFileSteps[s];
        // The key file's steps and the spill files' are none of a save's.
        const bool otherStep = step == FileStep::MakeTemporary || step == FileStep::Link ||
                               step == FileStep::WriteAt || step == FileStep::ReadAt;
        ASSERT_EQ(counts[s], otherStep ? 0 : static_cast<int>(files.size())) << FileStepName(step);
        for (int k = 1; k <= counts[s]; ++k) {
            writeOld();
            testing::InjectFault(step, k);
            const std::vector<RecordedMessage> shown = save();
            ASSERT_TRUE(testing::FaultInjected()) << Where(step, k);
            ++injected;
            const std::string& failing = files[static_cast<std::size_t>(k - 1)];
            const bool namesFile =
                step == FileStep::Create || step == FileStep::SetMode || step == FileStep::Rename;
            const std::string text = namesFile ? "Cannot create file " + (folder / failing).string()
                                               : std::string("Stream write error");
            ASSERT_EQ(shown.size(), 1u) << Where(step, k);
            EXPECT_EQ(shown[0].kind, MessageKind::Report) << Where(step, k);
            EXPECT_EQ(shown[0].text, ErrorReportText(text)) << Where(step, k);
            const std::vector<std::string> now = contents();
            for (std::size_t i = 0; i < files.size(); ++i) {
                const bool before = static_cast<int>(i) < k - 1;
                EXPECT_EQ(now[i], before ? written[i] : Old) << files[i] << ", " << Where(step, k);
            }
            EXPECT_EQ(FolderEntries(folder), (Names{"Conn.ini", "DeleteTablesList.ini",
                                                    "InsertTablesList.ini", "TablesList.ini"}))
                << Where(step, k);
        }
    }
    ::testing::Test::RecordProperty("injected_faults", injected);
}

// The first save makes the user's key after the lists, before it writes Conn.ini. A failure
// while the key is made leaves no key and no temporary file, and Conn.ini as it was; a failure
// after it keeps a whole key.
TEST_F(SaveFaults, FirstSaveThatMakesTheKey) {
    writeOld();
    testing::CountFileCalls();
    ASSERT_EQ(save().size(), 1u);
    const std::vector<std::string> written = contents();
    const std::vector<int> counts = CountedCalls();
    ASSERT_EQ(counts[static_cast<std::size_t>(FileStep::Link)], 1);

    int injected = 0;
    for (std::size_t s = 0; s < AllFileSteps.size(); ++s) {
        const FileStep step = AllFileSteps[s];
        for (int k = 1; k <= counts[s]; ++k) {
            std::filesystem::remove_all(keyFolder());
            writeOld();
            testing::InjectFault(step, k);
            const std::vector<RecordedMessage> shown = save();
            ASSERT_TRUE(testing::FaultInjected()) << Where(step, k);
            ++injected;
            ASSERT_EQ(shown.size(), 1u) << Where(step, k);
            EXPECT_EQ(shown[0].kind, MessageKind::Report) << Where(step, k);
            // The files written are a prefix of the four, the others as they were.
            const std::vector<std::string> now = contents();
            std::size_t done = 0;
            while (done < files.size() && now[done] == written[done]) {
                ++done;
            }
            ASSERT_LT(done, files.size()) << Where(step, k);
            for (std::size_t i = done; i < files.size(); ++i) {
                EXPECT_EQ(now[i], Old) << files[i] << ", " << Where(step, k);
            }
            const auto key = keyFolder() / "secret.key";
            const bool keyFailed =
                shown[0].text == ErrorReportText("Cannot create the key file " + key.string());
            if (keyFailed) {
                EXPECT_EQ(done, 3u) << Where(step, k);
            }
            Names keyEntries;
            if (std::filesystem::exists(keyFolder())) {
                keyEntries = FolderEntries(keyFolder());
            }
            // The key is made after the lists, just before Conn.ini is written.
            const bool keyMade = done == 3 && !keyFailed;
            EXPECT_EQ(keyEntries, keyMade ? Names{"secret.key"} : Names{}) << Where(step, k);
            if (keyMade) {
                EXPECT_EQ(std::filesystem::file_size(key), 32u) << Where(step, k);
            }
            EXPECT_EQ(FolderEntries(folder), (Names{"Conn.ini", "DeleteTablesList.ini",
                                                    "InsertTablesList.ini", "TablesList.ini"}))
                << Where(step, k);
        }
    }
    ::testing::Test::RecordProperty("injected_faults", injected);
}

// A compressed file is still replaced atomically: each failed create, write, sync or rename of
// a gzip or zstd file of several buffers leaves the target as it was, and no temporary file.
TEST(FaultInjection, EveryFailedStepOfACompressedFileLeavesTheTargetAsItWas) {
    // Text that compresses poorly enough to fill several of the writer's buffers.
    std::vector<std::string> lines;
    std::uint64_t state = 1;
    for (int i = 0; i < 40000; ++i) {
        std::string line = "INSERT [T] ([a]) VALUES (N'";
        for (int c = 0; c < 60; ++c) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            line += static_cast<char>('a' + (state >> 59));
        }
        lines.push_back(line + "')");
    }
    for (const Compression method : {Compression::Gzip, Compression::Zstd}) {
        SCOPED_TRACE(CompressionName(method));
        TempFolder folder;
        const auto target = folder / "out.sql.gz";
        const auto write = [&] {
            AtomicLineFile file(target, {method, 1});
            for (const std::string& line : lines) {
                file.append(line);
            }
            file.commit();
        };
        WriteBytes(target, Old);
        testing::CountFileCalls();
        write();
        const std::string whole = ReadBytes(target);
        const std::vector<int> counts = CountedCalls();
        // gzip writes every buffer's output as it comes; zstd's workers may hold theirs back.
        ASSERT_GE(counts[static_cast<std::size_t>(FileStep::Write)],
                  method == Compression::Gzip ? 2 : 1);
        // zstd's workers hand their output over as they finish, so its writes may come in
        // other pieces from run to run: a call that did not come leaves a complete file.
        for (FileStep step :
             {FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Rename}) {
            for (int k = 1; k <= counts[static_cast<std::size_t>(step)]; ++k) {
                WriteBytes(target, Old);
                testing::InjectFault(step, k);
                bool failed = false;
                try {
                    write();
                } catch (const FileError&) {
                    failed = true;
                }
                EXPECT_EQ(failed, testing::FaultInjected()) << Where(step, k);
                EXPECT_TRUE(failed || method == Compression::Zstd) << Where(step, k);
                EXPECT_TRUE(ReadBytes(target) == (failed ? Old : whole)) << Where(step, k);
                EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql.gz"}) << Where(step, k);
            }
        }
        testing::CountFileCalls();
    }
}

}  // namespace
}  // namespace ds
