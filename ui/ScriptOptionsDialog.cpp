#include "ScriptOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <limits>

namespace ds {

namespace {

struct Switch {
    const char* name;
    const char* caption;
    const char* summary;
    bool ScriptOptions::*member;
};
// The switches of ScriptOptions, in the order shown.
constexpr Switch Switches[] = {
    {"disableTriggersBox", "导入时关闭触发器（DISABLE TRIGGER ALL）", "关闭触发器",
     &ScriptOptions::disableTriggers},
    {"noCheckBox", "导入时关闭外键和约束检查（NOCHECK CONSTRAINT ALL，导入后全部重新检查）",
     "关闭约束检查", &ScriptOptions::noCheck},
};

int ClampedInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

}  // namespace

ScriptOptionsDialog::ScriptOptionsDialog(const ScriptOptions& options, QWidget* parent)
    : QDialog(parent), given_(options) {
    setObjectName(QStringLiteral("scriptOptionsDialog"));
    setWindowTitle(QStringLiteral("脚本选项"));

    auto* form = new QFormLayout;
    rowsPerInsertBox = new QSpinBox(this);
    rowsPerInsertBox->setObjectName(QStringLiteral("rowsPerInsertBox"));
    rowsPerInsertBox->setRange(1, static_cast<int>(MaxRowsPerInsert));
    rowsPerInsertBox->setToolTip(
        QStringLiteral("每条 INSERT 语句写入的行数（1 到 1000）；只用于新增脚本"));
    form->addRow(QStringLiteral("每条 INSERT 的行数："), rowsPerInsertBox);
    batchBox = new QSpinBox(this);
    batchBox->setObjectName(QStringLiteral("batchBox"));
    batchBox->setRange(0, ClampedInt(MaxBatchSize));
    batchBox->setSpecialValueText(QStringLiteral("不加 GO"));
    batchBox->setToolTip(
        QStringLiteral("每隔这么多条语句、并在每个表之后加一行 GO，让脚本分批执行；0 为不加"));
    form->addRow(QStringLiteral("每隔多少条语句加 GO："), batchBox);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (const Switch& option : Switches) {
        auto* box = new QCheckBox(QString::fromUtf8(option.caption), this);
        box->setObjectName(QString::fromLatin1(option.name));
        layout->addWidget(box);
        switches_.emplace_back(box, option.member);
    }
    disableTriggersBox = switches_[0].first;
    noCheckBox = switches_[1].first;

    auto* note = new QLabel(QStringLiteral("全部为默认值时，脚本与不设选项时完全相同。\n"
                                           "选项用于“生成新增脚本”和“生成删除脚本”，"
                                           "“保存配置”把它们保存到 ScriptOptions.ini。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QPushButton* defaults =
        buttons->addButton(QStringLiteral("恢复默认"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("defaultsButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, [this] { showOptions(ScriptOptions{}); });
    layout->addWidget(buttons);

    showOptions(options);
}

void ScriptOptionsDialog::showOptions(const ScriptOptions& options) {
    rowsPerInsertBox->setValue(ClampedInt(options.rowsPerInsert));
    batchBox->setValue(ClampedInt(options.batchSize));
    for (const auto& [box, member] : switches_) {
        box->setChecked(options.*member);
    }
}

ScriptOptions ScriptOptionsDialog::options() const {
    ScriptOptions options = given_;
    options.rowsPerInsert = static_cast<std::size_t>(rowsPerInsertBox->value());
    options.batchSize = static_cast<std::size_t>(batchBox->value());
    for (const auto& [box, member] : switches_) {
        options.*member = box->isChecked();
    }
    return options;
}

QString ScriptOptionsSummary(const ScriptOptions& options) {
    QStringList lines;
    if (options.rowsPerInsert != 1) {
        lines << QStringLiteral("每条 INSERT %1 行").arg(options.rowsPerInsert);
    }
    if (options.batchSize != 0) {
        lines << QStringLiteral("每 %1 条语句加 GO").arg(options.batchSize);
    }
    for (const Switch& option : Switches) {
        if (options.*option.member) {
            lines << QString::fromUtf8(option.summary);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace ds
