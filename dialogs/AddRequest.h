// TAddRequest: what "Add Files" asks of the writer, as the dialog's
// controls stood when "&Add" was pressed. The main window copies it into
// its engine; nothing else of the dialog is read.
#pragma once

#include <QString>
#include <QStringList>

namespace movrel {

struct TAddRequest {
    // "Existing Components:", in the order of its items.
    enum class TAction { Replace, Update, Freshen };
    // How a password set by "Password..." encrypts the files.
    enum class TCipher { Traditional, Aes256 };

    QStringList Entries;  // files, "folder/*.*" and "folder/mask", in list order
    TAction Action = TAction::Update;
    int Level = 6;             // 1..9
    bool StorePaths = false;   // "Save Folder Information"
    bool Recurse = false;      // "Recurse Folders"
    bool Store83Names = false;
    bool StoreVolumes = false;  // "Save Volume Information"
    QString RootDir;           // root folder of wildcards given without a folder
    TCipher Cipher = TCipher::Traditional;
};

}  // namespace movrel
