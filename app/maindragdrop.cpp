// Files dropped on the entry list (UOTextTarget1Drop): the drop dialog
// asks whether the first one is opened as an archive, all are added to the
// open archive through the Add Files dialog, or nothing is done. Dragging
// entries out of the list is TListDragDrop's.
#include "mainunit.h"

#include "Addunit.h"
#include "DDrop.h"
#include "EnterPassw.h"

#include <QLineEdit>

namespace movrel {

void TMainform::DropFiles(const QStringList& names, bool ask)
{
    if (names.isEmpty() || EngineBusy())
        return;
    TDragDrop::TChoice choice = TDragDrop::StoredChoice();
    const bool takeStored =
        !ask && TDragDrop::StoredDontAsk() && !(choice == TDragDrop::AddSelected && CurrentArchive.isEmpty());
    if (!takeStored) {
        TDragDrop dialog(!CurrentArchive.isEmpty(), this);
        dialog.exec();
        choice = dialog.Choice();
    }  // the dialog keeps its choice as it goes

    Guarded([&] {
        switch (choice) {
        case TDragDrop::OpenFirst:
            CurrentArchive = names.first();
            KestroZip1.Password.clear();
            EnterPwd->Edit1->clear();
            OpenIT();
            break;
        case TDragDrop::AddSelected:
            // listed after what the Add Files dialog already holds; without
            // an archive AddButClick says so and the names stay listed
            AddForm->AddDroppedPaths(names);
            AddButClick();
            break;
        case TDragDrop::Ignore:
            break;
        }
    });
}

}  // namespace movrel
