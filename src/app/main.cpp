/*
 * Answers the command line first, and builds the Qt application and its panel only when no status
 * comes back.
 */
#include "base/language.h"
#include "app/application.h"
#include "app/commandline.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const auto status = handleCommandLine(argc, argv))
        return *status;

    QApplication qtApp(argc, argv);
    Language::install(qtApp);
    Application app;
    app.start();
    return QApplication::exec();
}
