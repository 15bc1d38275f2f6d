// Movrel: starts the main window, optionally on the archive named by the
// arguments (all of them, joined by single spaces). The file managers'
// actions: "--extract-here ARCHIVE..." extracts without the window,
// "--add-to ARCHIVE FILE..." opens the Add Files dialog with the files.
#include "mainunit.h"

#include "AppIcons.h"
#include "FileManagerActions.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movrel"));
    QApplication::setOrganizationName(QStringLiteral("Brenhold"));
    movrel::InstallIconFallback();

    QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == QStringLiteral("--extract-here"))
        return movrel::ExtractHere(args.mid(1));

    movrel::TMainform form;
    if (args.size() >= 3 && args.first() == QStringLiteral("--add-to")) {
        form.show();
        movrel::AddTo(form, args.at(1), args.mid(2));
        return app.exec();
    }
    form.SetCommandLine(args);
    form.show();
    return app.exec();
}
