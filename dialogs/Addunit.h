// TAddForm ("Add Files"): collects what is to be added to the open archive
// and how. It adds nothing itself: the main window shows it modally, reads
// Confirmed and Request(), and runs the writer. One instance lives for the
// whole run, so the list, the tree's folder and the options keep their
// state between showings; the seven options (the cipher of a password
// among them) are kept as persisted properties, written on "&Add" only.
//
// Entries are absolute: a file's path, a folder as "folder/*.*", or a
// wildcard as "folder/mask". Folder prefixes are built by AppendSlash. No
// entry is added twice (compared without regard to ASCII letter case).
#pragma once

#include "AddRequest.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTreeView;

namespace movrel {

class TFolderTree;
class TFolderTreeActions;

class TEnterPwd;
class TIniOut;
class TRadioGroup;

class TAddForm : public QDialog {
    Q_OBJECT
public:
    // enterPwd: the password dialog of the run (may be null); addUseLast:
    // the Options dialog's "Last Folder" choice for adding. Loads the
    // options and moves the tree to its starting folder.
    TAddForm(TEnterPwd* enterPwd, bool addUseLast, QWidget* parent = nullptr);
    ~TAddForm() override;

    // "" stays ""; a text not ending in "/" gets one; else unchanged.
    static QString AppendSlash(const QString& s);

    // F: the folder the tree shows, "" when none.
    QString CurrentFolder() const;
    // Moves the tree (and the file list) to folder; false, and nothing
    // moves, when it is not an existing folder.
    bool MoveTree(const QString& folder);

    // Adds entry unless an equal one is present; kept in order while
    // "Sort" is down. Answers whether it was added.
    bool AddEntry(const QString& entry);
    QStringList Entries() const;
    void ClearEntries();

    // ---- commands ----
    void Edit2KeyDown();          // the mask becomes the file list's filter
    void AddDirButClick();        // "Add Folder", "Select All Files"
    void AddFileButClick();       // "Add Files": the files selected in the list
    void BitBtn6Click();          // "Add &Wildcard"
    void RemoveButClick();        // the entry at the focus position
    void SortButClick(bool down);
    void Button1Click();          // "Password..."
    void SelectedListDblClick();  // "&Execute": the selected entries, opened by the desktop
    void Button2Click();          // "..." beside Edit1
    void OKButClick();            // "&Add"
    // Dropped files and folders: a file as it is, anything else as a folder.
    void AddDroppedPaths(const QStringList& paths);

    // Set by "&Add" (the caller clears it before showing).
    bool Confirmed = false;
    // The entries and options as the controls stand (after "&Add": as added).
    TAddRequest Request() const;

    QTabWidget* PageControl1;
    TFolderTree* DirTree1;
    TFolderTreeActions* TreeActions;  // the tree's context menu and drops
    QLineEdit* Edit2;  // mask
    QPushButton* SelectAllBut;
    QTreeView* FileListBox1;
    QPushButton* BitBtn6;  // Add &Wildcard
    QPushButton* AddDirBut;
    QPushButton* AddFileBut;
    QPushButton* RemoveBut;
    QPushButton* SortBut;
    QPushButton* Button1;  // Password...
    // The cipher of a password: 0 traditional (every unzipper reads it),
    // 1 AES-256. Kept with the other options.
    QComboBox* EncryptionCombo;
    QListWidget* SelectedList;
    QSpinBox* LMDSpinEdit1;
    QCheckBox* CheckBox1;  // 8.3 names
    TRadioGroup* RadioGroup1;
    QLineEdit* Edit1;      // root folder for wildcards
    QPushButton* Button2;  // ...
    QCheckBox* DirNameCB;
    QCheckBox* Recurse;
    QCheckBox* CheckBox2;  // volume label
    QPushButton* OKBut;
    QPushButton* CancelBut;
    QPushButton* ButtonHelp;

signals:
    // The dialog's help topic was asked for.
    void HelpRequested(int context);
    // "Password..." was confirmed with this text (the writer's Password).
    void PasswordEntered(const QString& password);

protected:
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // the "Standard" page: the folder tree and its files, the list's
    // buttons, the password row, the entries
    QWidget* MakeStandardPage();
    QWidget* MakeFolderPanes();
    QWidget* MakeEntriesPane();
    QHBoxLayout* MakePasswordRow();
    QListWidget* MakeSelectedList();
    QWidget* MakeAdvancedPage();
    void DirTree1Change();
    void ScrollToEnd();

    TEnterPwd* enterPwd_;
    TIniOut* iniOut_;
    QFileSystemModel* files_;
};

}  // namespace movrel
