// TTextEdit ("Movrel Edit"): shows one file extracted from the archive as
// plain text and lets the user change it. "&Save" writes the file and puts
// it back into the archive through OnPutBack (the main window's engine).
// The file is the editor's only document; it is deleted when the window
// closes, whatever happened (a cancelled question, a failed save).
//
// The text keeps its bytes: a file that is valid UTF-8 is edited as UTF-8,
// any other as 8-bit text, and what is not changed is written back as it
// was (line ends and NUL bytes included).
//
// Lines in the status bar, in Go To Line and in printing are lines as laid
// out on the screen: with word wrap on, each wrapped piece counts.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QsciLexerHTML;
class QsciPrinter;
class QsciScintilla;

namespace movrel {

class TFindDialog;
class TIniOut;
class TReplaceDialog;

class TTextEdit : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QFont EditorFont READ EditorFont WRITE SetEditorFont)
public:
    explicit TTextEdit(const QString& fileName, QWidget* parent = nullptr);
    // Stores the preferences; deletes the file if it is still there.
    ~TTextEdit() override;

    QString FileName() const { return fileName_; }

    // Puts the saved file back into the archive; answers "" or why it
    // could not. Unset: Save only writes the file.
    std::function<QString(const QString& path)> OnPutBack;
    // "Send...": mails the archive.
    std::function<void()> OnSend;

    QFont EditorFont() const { return font_; }
    void SetEditorFont(const QFont& font);

    // The text as bytes, as Save writes it.
    QByteArray TextBytes() const;
    bool Modified() const;
    bool HtmlHighlighting() const;
    // The caret's line and column as the status bar shows them ("12,5").
    QString CaretText() const;
    // The number of lines as laid out.
    int DisplayLineCount() const;

    // Escape, "&Close" and the close box: the close question first.
    void reject() override;

    // ---- commands ----
    bool Save1Click();  // true when the file was written and put back
    void Print1Click();
    void PrintTo(QsciPrinter& printer);
    void PrintSetup1Click();
    void Send1Click();
    void Edit1Click();  // the "&Edit" menu opens
    void WordWrap1Click();
    void Toolbar1Click();
    void Font1Click();
    void UpperCase1Click();
    void LowerCase1Click();
    void TitleCase1Click();
    void Find2Click();
    void FindNext1Click();  // F3
    void Replace1Click();
    void GoToLine1Click();
    void GoToLine(int line);
    void FileInfo1Click();
    // The dialogs' buttons.
    void NRFind(bool fromReplace);
    void NRReplace(bool all);

    QsciScintilla* RichEdit1;
    QToolBar* ToolBar1;
    QStatusBar* StatusBar1;
    QLabel* Panels[4];
    TFindDialog* FindDialog1;
    TReplaceDialog* ReplaceDialog1;
    QsciPrinter* Printer1;
    QMenu* EditMenu;
    QMenu* PopupMenu1;
    struct TActions {
        QAction *Save1, *Print1, *PrintSetup1, *Send1, *Close1;
        QAction *Undo1, *Redo1, *Cut1, *Copy1, *Paste1, *SelectAll1, *UpperCase1, *LowerCase1, *TitleCase1,
            *WordWrap1;
        QAction *Find2, *FindNext1, *Replace1, *GoToLine1;
        QAction *Font1, *FileInfo1, *Toolbar1;
        QAction *UndoBtn, *RedoBtn, *CutBtn, *CopyBtn, *PasteBtn, *FindBtn, *ReplaceBtn;
        QAction *Undo2, *Redo2, *Cut2, *Copy2, *Paste2;
    } A{};

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QAction* MakeAction(const char* name, const QString& caption, const QKeySequence& key, const QString& hint,
                        const std::function<void()>& handler);
    void CreateActions();
    void CreateMenus(QMenuBar* bar);
    void FormShow();
    bool LoadFile(QString* error);
    bool FormCloseQuery();
    void FormClose();
    void ApplyHighlighting();
    void ApplyWordChars();
    void ReplaceSelection(const QString& text);
    bool Search(const QString& text, bool matchCase, bool wholeWord, bool forward);
    bool SelectionEquals(const QString& text, bool matchCase) const;
    void UpdateCaretPane();
    void UpdateLockPanes();
    void ShowError(const QString& text);

    QString fileName_;
    QFont font_;
    QsciLexerHTML* html_ = nullptr;
    TIniOut* iniOut_;
    QTimer* lockTimer_;
    bool shown_ = false;
    bool closed_ = false;
    bool notInArchive_ = false;  // written to the file, but putting it back failed
};

}  // namespace movrel
