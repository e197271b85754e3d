// Not a test: shows the main window on the sample shop database, with lists filled and the
// progress label showing, and saves a picture of it to the PNG file named by the first
// argument. Under Xvfb (QT_QPA_PLATFORM=xcb) it stays up for a second, so that the whole screen
// can be captured as well.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "WindowTestSupport.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_screenshot OUT.png\n");
        return 2;
    }
    ds::MainWindowWorld world(R"json({
      "logins": [{"name": "sa", "password": "pw"}],
      "databases": [{"name": "Shop", "tables": [
        {"name": "Customers", "columns": [{"name": "Id", "type": "int"}]},
        {"name": "Orders", "columns": [{"name": "Id", "type": "int"},
                                       {"name": "CustomerId", "type": "int"}],
         "foreignKeys": [{"name": "FK1", "columns": ["CustomerId"], "references": "Customers",
                          "referencedColumns": ["Id"]}]},
        {"name": "OrderLines", "columns": [{"name": "OrderId", "type": "int"}],
         "foreignKeys": [{"name": "FK2", "columns": ["OrderId"], "references": "Orders",
                          "referencedColumns": ["Id"]}]},
        {"name": "Parts", "columns": [{"name": "Id", "type": "int"}]},
        {"name": "Staff", "columns": [{"name": "Id", "type": "int"}]},
        {"name": "订单明细", "columns": [{"name": "Id", "type": "int"}]},
        {"name": "A very long table name that does not fit the list", "columns": [{"name": "Id", "type": "int"}]}
      ]}]
    })json");
    world.writeConnIni(ds::LoginConnectionString("sa", "pw", "Shop"));
    world.writeList("TablesList.ini", {"OrderLines", "Staff", "订单明细"});
    ds::MainWindow& form = world.showWindow();
    form.buildInsertOrderButton->click();
    form.buildDeleteOrderButton->click();
    ds::SelectRows(*form.databaseTables, {1, 3});
    ds::SelectRows(*form.chosenTables, {1});
    form.progressLabel->setText(
        QStringLiteral("正在生成表[OrderLines]的数据脚本，以及一段很长的文字被截断"));
    form.progressLabel->show();
    form.activateWindow();
    form.changeConnectionButton->setFocus();

    QTimer::singleShot(1000, [&] {
        form.grab().save(QString::fromLocal8Bit(argv[1]));
        app.quit();
    });
    return QApplication::exec();
}
