// The Windows file layer: atomic replacement with ReplaceFileW and MoveFileExW, the refusal of
// devices, folders and read-only files, input files, the spill file, UTF-8 paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "AtomicFile.h"
#include "ExecutableDirectory.h"
#include "InputFile.h"
#include "LineFile.h"
#include "SpillFile.h"
#include "Utf8Path.h"
#include "WindowsPaths.h"

namespace ds {
namespace {

class Folder {
public:
    Folder() {
        wchar_t name[MAX_PATH] = {};
        ::GetTempFileNameW(std::filesystem::temp_directory_path().c_str(), L"dsw", 0, name);
        path_ = name;
        std::filesystem::remove(path_);
        std::filesystem::create_directory(path_);
    }
    ~Folder() {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LineList final : LineSink {
    void append(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(PathToUtf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WindowsFiles, ReplacesAFileWholeAndKeepsItsAttributes) {
    Folder folder;
    const auto target = folder.path() / "seed.sql";
    { std::ofstream(target, std::ios::binary) << "old\r\n"; }
    ASSERT_TRUE(
        ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
    {
        AtomicLineFile file(target);
        file.append("a");
        file.append(std::string(3 << 20, 'x'));  // past the buffer: the write-behind thread
        file.append("订单");
        EXPECT_EQ(Bytes(target), "old\r\n") << "replaced before commit";
        file.commit();
    }
    EXPECT_EQ(Bytes(target), "a\r\n" + std::string(3 << 20, 'x') + "\r\n订单\r\n");
    EXPECT_NE(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"seed.sql"});

    // A new file, through MoveFileExW.
    WriteLines(folder.path() / "new.ini", {"x"});
    EXPECT_EQ(Bytes(folder.path() / "new.ini"), "x\r\n");
}

TEST(WindowsFiles, AFailedOrAbandonedWriteLeavesTheTargetAsItWas) {
    Folder folder;
    const auto target = folder.path() / "seed.sql";
    { std::ofstream(target, std::ios::binary) << "old\r\n"; }
    {
        AtomicLineFile file(target);
        file.append("never");
    }
    EXPECT_EQ(Bytes(target), "old\r\n");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"seed.sql"});
}

TEST(WindowsFiles, RemovesTheTemporaryFileAKilledRunLeft) {
    Folder folder;
    const auto target = folder.path() / "seed.sql";
    const auto leftover = folder.path() / ".seed.sql.datascript-0123456789ab.tmp";
    const auto other = folder.path() / ".seed.sql.datascript-notmine.tmp";
    { std::ofstream(leftover) << "half"; }
    { std::ofstream(other) << "kept"; }
    WriteLines(target, {"new"});
    EXPECT_EQ(Names(folder.path()),
              (std::vector<std::string>{".seed.sql.datascript-notmine.tmp", "seed.sql"}));
}

TEST(WindowsFiles, RefusesDevicesFoldersAndReadOnlyFiles) {
    Folder folder;
    std::filesystem::create_directory(folder.path() / "sub");
    const auto readOnly = folder.path() / "ro.sql";
    { std::ofstream(readOnly, std::ios::binary) << "kept\r\n"; }
    ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const struct {
        std::filesystem::path path;
        const char* reason;  // a piece of the details, empty for the system's own
    } cases[] = {
        {L"NUL", "is a device"},
        {L"con", "is a device"},
        {folder.path() / L"nul.txt", "is a device"},
        {folder.path() / L"COM1", "is a device"},
        {L"\\\\.\\PhysicalDrive0", "is a device"},
        {L"\\\\.\\pipe\\datascript", "is a device"},
        {folder.path() / "sub", "is a folder"},
        {readOnly, ""},
    };
    for (const auto& c : cases) {
        try {
            AtomicLineFile file(c.path);
            ADD_FAILURE() << PathToUtf8(c.path) << " was taken";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file " + PathToUtf8(c.path));
            EXPECT_NE(error.systemReason().find(c.reason), std::string::npos)
                << PathToUtf8(c.path) << ": " << error.systemReason();
            EXPECT_FALSE(error.systemReason().empty());
        }
    }
    EXPECT_EQ(Bytes(readOnly), "kept\r\n");
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"ro.sql", "sub"}));
}

TEST(WindowsFiles, ReadsInputFilesAndRefusesDevicesAndFolders) {
    Folder folder;
    const auto file = folder.path() / PathFromUtf8("列表.ini");
    WriteLines(file, {"a", "b"});
    EXPECT_EQ(ReadLines(file), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW((void)ReadInputFile(file, 4), FileError) << "a file larger than the limit";
    for (const std::filesystem::path& path :
         {std::filesystem::path(L"NUL"), std::filesystem::path(L"CONIN$"), folder.path(),
          folder.path() / L"aux.ini"}) {
        try {
            (void)ReadInputFile(path);
            ADD_FAILURE() << PathToUtf8(path) << " was read";
        } catch (const FileError& error) {
            EXPECT_NE(error.systemReason().find("is not a regular file"), std::string::npos)
                << PathToUtf8(path) << ": " << error.systemReason();
        }
    }
    EXPECT_THROW((void)ReadInputFile(folder.path() / "missing.ini"), FileError);
}

TEST(WindowsFiles, KnowsDeviceNamesInEveryForm) {
    for (const wchar_t* device : {L"NUL", L"nul.txt", L"C:\\x\\Con", L"COM9", L"lpt1.log",
                                  L"AUX .sql", L"\\\\.\\C:", L"CONOUT$"}) {
        EXPECT_TRUE(NamesADevice(device)) << device;
    }
    for (const wchar_t* file : {L"NULL", L"console.sql", L"COM10", L"C:\\nul\\a.sql", L"LPT"}) {
        EXPECT_FALSE(NamesADevice(file)) << file;
    }
}

TEST(WindowsFiles, MessagesAndPathsStayUtf8) {
    Folder folder;
    const auto target = folder.path() / PathFromUtf8("数据脚本.sql");
    WriteLines(target, {"x"});
    EXPECT_TRUE(std::filesystem::exists(folder.path() / L"\u6570\u636e\u811a\u672c.sql"));
    try {
        AtomicLineFile file(folder.path() / PathFromUtf8("缺少") / "a.sql");
        ADD_FAILURE() << "a file in a missing folder was made";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("缺少"), std::string::npos) << error.what();
    }
}

TEST(WindowsFiles, SpillFileVanishesWhenClosed) {
    Folder folder;
    {
        SpillFile spill(folder.path());
        spill.append("one");
        spill.append(std::string(300000, 'y'));
        spill.flush();
        spill.append("three");
        spill.flush();
        LineList out;
        spill.stored(SpillFile::Mark{}, spill.end()).replay(out);
        ASSERT_EQ(out.lines.size(), 3u);
        EXPECT_EQ(out.lines[2], "three");
    }
    EXPECT_TRUE(Names(folder.path()).empty());
}

TEST(WindowsFiles, FindsTheProgramsFolder) {
    const std::filesystem::path folder = ExecutableDirectory();
    EXPECT_TRUE(std::filesystem::exists(folder / "windows_platform_tests.exe"))
        << PathToUtf8(folder);
}

}  // namespace
}  // namespace ds
