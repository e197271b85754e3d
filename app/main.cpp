// datascript: writes INSERT and DELETE scripts for the tables of a SQL Server database.
#include "StartUp.h"

int main(int argc, char** argv) {
    return ds::RunDataScript(argc, argv);
}
