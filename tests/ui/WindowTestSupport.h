// What the window tests share: a world of their own for the main window (a test double loaded
// from a fixture, the data module, a temporary configuration folder, recorded message boxes),
// list-box helpers, and answering the modal dialogs that a click opens.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataModule.h"
#include "FixedFileChooser.h"
#include "MainWindow.h"
#include "ScopedEnvironment.h"
#include "ScriptExport.h"
#include "TestFixtures.h"
#include "WindowSteps.h"

namespace ds {

// Database Db: B references A, C references B; A has an identity column and two rows, B one
// row, C none. Database Other holds X and Y; database Empty holds no table.
inline constexpr const char* ChainFixtureJson = R"json({
  "server": "localhost",
  "integratedSecurity": true,
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{
    "name": "Db",
    "tables": [
      {"name": "A",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Name", "type": "nvarchar(20)"}],
       "rows": [[1, "a"], [2, "It's"]]},
      {"name": "B",
       "columns": [{"name": "Id", "type": "int"}, {"name": "AId", "type": "int"}],
       "rows": [[10, 1]],
       "foreignKeys": [{"name": "FK_B_A", "columns": ["AId"],
                        "references": "A", "referencedColumns": ["Id"]}]},
      {"name": "C",
       "columns": [{"name": "Id", "type": "int"}, {"name": "BId", "type": "int"}],
       "foreignKeys": [{"name": "FK_C_B", "columns": ["BId"],
                        "references": "B", "referencedColumns": ["Id"]}]}
    ]
  }, {
    "name": "Other",
    "tables": [{"name": "Y", "columns": [{"name": "Id", "type": "int"}]},
               {"name": "X", "columns": [{"name": "Id", "type": "int"}]}]
  }, {
    "name": "Empty"
  }]
})json";

inline std::string ChainConnectionString(std::string_view database = "Db") {
    return LoginConnectionString("sa", "pw", database);
}

// One main window's world. The configuration folder is a fresh temporary folder; the user's
// home and configuration folders, where the secret key goes, are below it for the world's
// lifetime.
class MainWindowWorld {
public:
    explicit MainWindowWorld(std::string_view fixtureJson = ChainFixtureJson)
        : engine(LoadFixture(fixtureJson)), dm(*engine) {}
    MainWindowWorld(const MainWindowWorld&) = delete;
    MainWindowWorld& operator=(const MainWindowWorld&) = delete;
    ~MainWindowWorld() { form.reset(); }

    std::filesystem::path directory() const { return folder_.path().toStdString(); }
    std::filesystem::path path(std::string_view name) const { return directory() / name; }

    void writeFile(std::string_view name, std::string_view bytes) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string readFile(std::string_view name) const { return ReadBytes(path(name)); }
    static std::string ReadBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(std::string_view name) const { return std::filesystem::exists(path(name)); }

    // Conn.ini with one line and the three list files, each entry followed by CR LF.
    void writeConnIni(std::string_view connectionString) const {
        writeFile("Conn.ini", std::string(connectionString) + "\r\n");
    }
    void writeList(std::string_view name, const std::vector<std::string>& entries) const {
        std::string bytes;
        for (const std::string& entry : entries) {
            bytes += entry + "\r\n";
        }
        writeFile(name, bytes);
    }

    // Creates the window (loadConnection runs) in `configurationDirectory` (default: the world's
    // folder) with the fixed chooser as its file choice.
    MainWindow& createWindow(std::optional<std::filesystem::path> configurationDirectory = {}) {
        form = std::make_unique<MainWindow>(dm, messages,
                                            configurationDirectory.value_or(directory()));
        form->setFileChooser(chooser);
        return *form;
    }
    // Creates and shows the window (refreshLists runs with the window as caller).
    MainWindow& showWindow(std::optional<std::filesystem::path> configurationDirectory = {}) {
        createWindow(std::move(configurationDirectory));
        form->show();
        return *form;
    }

    std::unique_ptr<DoubleEngine> engine;
    DataModule dm;
    RecordingMessageSink messages;
    FixedFileChooser chooser;
    std::unique_ptr<MainWindow> form;

private:
    QTemporaryDir folder_;
    ScopedUserFolders user_{folder_.path().toStdString() + "/user"};
};

inline std::vector<std::string> ListTexts(const QListWidget& listBox) {
    std::vector<std::string> texts;
    for (int row = 0; row < listBox.count(); ++row) {
        texts.push_back(listBox.item(row)->text().toStdString());
    }
    return texts;
}

inline void SetTexts(QListWidget& listBox, const std::vector<std::string>& texts) {
    listBox.clear();
    for (const std::string& text : texts) {
        listBox.addItem(QString::fromStdString(text));
    }
}

inline std::vector<int> SelectedRows(const QListWidget& listBox) {
    std::vector<int> rows;
    for (int row = 0; row < listBox.count(); ++row) {
        if (listBox.item(row)->isSelected()) {
            rows.push_back(row);
        }
    }
    return rows;
}

inline void SelectRows(QListWidget& listBox, const std::vector<int>& rows) {
    listBox.clearSelection();
    for (int row : rows) {
        listBox.item(row)->setSelected(true);
    }
}

inline const std::string Separator(GroupSeparator);

}  // namespace ds
