// Help menu and the dialogs' Help buttons: the help window of our own at the
// page of each context number, and the project's web page.
#include "mainunit.h"

#include "HelpWindow.h"

#include <QApplication>

namespace movrel {

void TMainform::ShowHelp(int context)
{
    // A Help button asks while its dialog is modal: the help window then
    // belongs to that dialog, or the dialog would keep it from any input.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = this;
    if (!HelpWindow)
        HelpWindow = new THelpWindow(owner);
    else if (HelpWindow->parentWidget() != owner)
        HelpWindow->setParent(owner, HelpWindow->windowFlags());
    HelpWindow->ShowContext(context);
}

void TMainform::HomePageClick()
{
    OpenHomePage(StartProgram);  // a browser that cannot be started says nothing
}

}  // namespace movrel
