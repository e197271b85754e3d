// The script options of the window ("选项"): rows per INSERT, a GO line every N statements, and
// triggers and constraint checks switched off around the load, as the command line's options
// shape the script. All are off by default, which gives the window's own scripts; "保存配置"
// keeps them in ScriptOptions.ini.
#pragma once

#include <QDialog>
#include <vector>

#include "ScriptOptions.h"

class QCheckBox;
class QSpinBox;

namespace ds {

class ScriptOptionsDialog final : public QDialog {
    Q_OBJECT

public:
    ScriptOptionsDialog(const ScriptOptions& options, QWidget* parent = nullptr);

    // The options as the boxes show them (row filters are kept from the given ones).
    ScriptOptions options() const;
    void showOptions(const ScriptOptions& options);

    QSpinBox* rowsPerInsertBox;
    QSpinBox* batchBox;
    QCheckBox* disableTriggersBox;
    QCheckBox* noCheckBox;

private:
    ScriptOptions given_;
    // The switches of ScriptOptions, one check box each (a further switch, such as a
    // transaction around the whole load, gets its row in Switches in the .cpp).
    std::vector<std::pair<QCheckBox*, bool ScriptOptions::*>> switches_;
};

// A line for each option that differs from the default, for the options button's tooltip; ""
// for the defaults.
QString ScriptOptionsSummary(const ScriptOptions& options);

}  // namespace ds
