// The main window's commands of this stage: Open, ZIP Information, the view
// styles, the font, View Toolbar, About, and the plain message for commands
// that are not built yet. Engine failures are shown as messages.
#include "mainunit.h"
#include "AesField.h"

#include "EnterPassw.h"
#include "EntryList.h"
#include "IncZip.h"
#include "Info.h"
#include "Settings.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolBar>

namespace movrel {

// Runs f and turns any std::exception it throws into an error box showing e.what(); anything else
// thrown is not caught here and passes on to the caller.
void TMainform::Guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TMainform::ShowError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Movrel"), text, QMessageBox::Ok, this);
    box.exec();
}

void TMainform::OpenClick()
{
    // The folder stored at the end of the last Open, kept with a trailing slash.
    QString initial = ReadString("InitDir");
    QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Edit translations"), initial,
                                                QtFileFilter(QStringLiteral("ZIP Files (*.ZIP)|*.ZIP|SFX Files (*.EXE)|*.EXE")));
    if (name.isEmpty())
        return;
    CurrentArchive = name;
    // The password and its edit field are cleared before OpenIT, so a password typed for the
    // previous archive is not tried on this one.
    KestroZip1.Password.clear();
    EnterPwd->Edit1->clear();
    OpenIT();
    QString folder = QFileInfo(name).absolutePath();
    // Stored with a trailing slash, e.g. "/data/a.zip" gives "/data/".
    WriteString("InitDir", folder.endsWith('/') ? folder : folder + '/');
}

void TMainform::ZipInformationClick()
{
    int64_t packed = 0, size = 0;
    bool encrypted = false;
    QStringList methods;  // each once, in the order the entries show them
    int count = KestroZip1.EntryCount();
    for (int i = 0; i < count; ++i) {
        packed += KestroZip1.EntryCompressedSize(i);
        size += KestroZip1.EntryUncompressedSize(i);
        // Stays true once any entry is encrypted.
        encrypted = encrypted || KestroZip1.EntryEncrypted(i);
        const TZipHeaderInfo& e = KestroZip1.Entry(i);
        // One text per combination of data method and encryption name; a text already in the list
        // is skipped.
        QString method = TInfoForm::MethodText(EntryDataMethod(e), QString::fromStdString(EntryEncryptionName(e)));
        if (!methods.contains(method))
            methods << method;
    }
    TInfoForm info(this);
    info.Fill(CurrentArchive, packed, size, count, KestroZip1.PackLevel, encrypted);
    info.SetMethods(methods);
    info.exec();
}

void TMainform::SetViewStyleClick(int style)
{
    LMDListBox1->SetViewStyle(TEntryList::TViewStyle(style));
    // The checked action is picked by position: 0 LargeIcons1, 1 SmallIcons1, 2 List1, 3 Details1.
    QAction* marks[] = {A.LargeIcons1, A.SmallIcons1, A.List1, A.Details1};
    marks[style]->setChecked(true);
}

void TMainform::FontClick()
{
    QFontDialog dialog(LMDListBox1->font(), this);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    dialog.setWindowTitle(QStringLiteral("Font"));
    if (dialog.exec() == QDialog::Accepted)
        LMDListBox1->setFont(dialog.selectedFont());
}

void TMainform::ViewToolbarClick(bool checked)
{
    Toolbar971->setVisible(checked);
    // Saved, so the toolbar's visibility is kept in the settings.
    WriteBool("ShowToolbars", checked);
}

void TMainform::AboutClick()
{
    QMessageBox::about(this, QStringLiteral("About Movrel"),
                       QStringLiteral("<b>Movrel</b><p>Movrel, compression technology you can use.</p><p>Version 4</p>"));
}

void TMainform::KestroZip1InCompleteZip(TIncompleteZipMode& mode)
{
    TIncompleteZipDlg dialog(this);
    // Accepting the dialog makes the engine assume a bad archive; closing or rejecting it makes
    // the engine assume a multi-part set.
    mode = dialog.exec() == QDialog::Accepted ? izAssumeBad : izAssumeMulti;
}

}  // namespace movrel
