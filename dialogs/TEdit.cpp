/*
 * A dialog that edits one text file in a QsciScintilla widget. The file is read on the first
 * showing. Saving writes it back and then hands its name to OnPutBack; when OnPutBack returns a
 * reason, the text still counts as modified. Closing asks about unsaved changes, then deletes the
 * file and stores the window's geometry, and the destructor deletes the file too if that has not
 * happened. Find Next, Replace and Replace All from the two dialogs all end in Search. The status
 * bar shows the hovered action's tip, NUM, CAPS and the caret's row and column in display rows.
 */
#include "TEdit.h"

#include "FindDialog.h"
#include "GoToLine.h"
#include "IniOut.h"
#include "KeyLocks.h"
#include "ReplaceDialog.h"
#include "Settings.h"
#include "TextCase.h"
#include "textinfo.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringDecoder>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace movrel {

namespace {

// The line-number margin's width in pixels, set in the constructor and again after each lexer
// change.
constexpr int kGutterWidth = 30;

// Hourglass and a disabled window for the life of a scope.
class TBusyWindow {
public:
    explicit TBusyWindow(QWidget* w) : w_(w)
    {
        w_->setEnabled(false);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyWindow()
    {
        QGuiApplication::restoreOverrideCursor();
        w_->setEnabled(true);
    }
    TBusyWindow(const TBusyWindow&) = delete;
    TBusyWindow& operator=(const TBusyWindow&) = delete;

private:
    QWidget* w_;
};

// One stateless pass over all the bytes; any invalid sequence sets hasError. An empty file counts
// as UTF-8.
bool IsUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

}  // namespace

TTextEdit::TTextEdit(const QString& fileName, QWidget* parent) : QDialog(parent), fileName_(fileName)
{
    setObjectName(QStringLiteral("TextEdit"));
    setWindowTitle(QStringLiteral("Movrel Edit"));
    setSizeGripEnabled(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    RichEdit1 = new QsciScintilla(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setMarginType(0, QsciScintilla::NumberMargin);
    RichEdit1->setMarginLineNumbers(0, true);
    RichEdit1->setMarginWidth(0, kGutterWidth);
    RichEdit1->setMarginWidth(1, 0);
    RichEdit1->setCaretWidth(2);
    RichEdit1->setOverwriteMode(false);
    // The horizontal scroll width starts at 1 and grows to the widest line that has been shown,
    // instead of a fixed width.
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    FindDialog1 = new TFindDialog(this);
    ReplaceDialog1 = new TReplaceDialog(this);
    connect(FindDialog1, &TFindDialog::FindNextClicked, this, [this] { NRFind(false); });
    connect(ReplaceDialog1, &TReplaceDialog::FindNextClicked, this, [this] { NRFind(true); });
    connect(ReplaceDialog1, &TReplaceDialog::ReplaceClicked, this, [this] { NRReplace(false); });
    connect(ReplaceDialog1, &TReplaceDialog::ReplaceAllClicked, this, [this] { NRReplace(true); });
    // A QPrinter is not a QObject child, so the destructor deletes it.
    Printer1 = new QsciPrinter(QPrinter::HighResolution);

    // The actions must exist before the menus and toolbar that list them.
    CreateActions();
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    CreateMenus(bar);

    ToolBar1 = new QToolBar(QStringLiteral("Toolbar"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar971"));
    ToolBar1->addActions({A.UndoBtn, A.RedoBtn, A.CutBtn, A.CopyBtn, A.PasteBtn});
    ToolBar1->addSeparator();
    ToolBar1->addActions({A.FindBtn, A.ReplaceBtn});

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    // the panes share the bar's width 70 : 8 : 8 : 14, whatever their texts
    const int shares[] = {70, 8, 8, 14};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(this);
        Panels[i]->setObjectName("Panel" + QString::number(i));
        Panels[i]->setTextFormat(Qt::PlainText);
        Panels[i]->setFrameShape(QFrame::StyledPanel);
        Panels[i]->setFrameShadow(QFrame::Sunken);
        Panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        StatusBar1->addWidget(Panels[i], shares[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(bar);
    layout->addWidget(ToolBar1);
    layout->addWidget(RichEdit1, 1);
    layout->addWidget(StatusBar1);

    connect(RichEdit1, &QsciScintilla::cursorPositionChanged, this, [this] { UpdateCaretPane(); });
    connect(RichEdit1, &QsciScintilla::selectionChanged, this, [this] { UpdateCaretPane(); });
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(RichEdit1->mapToGlobal(at)); });
    // Num Lock and Caps Lock are polled every second, because nothing here signals when they
    // change.
    lockTimer_ = new QTimer(this);
    lockTimer_->setInterval(1000);
    connect(lockTimer_, &QTimer::timeout, this, [this] { UpdateLockPanes(); });
    lockTimer_->start();

    // FormCreate: the preferences, then the font and word wrap from them
    iniOut_ = new TIniOut(this);
    iniOut_->SetRegistryRoot(LOCAL_MACHINE);
    iniOut_->SetItems(ItemLines("TextEdit"));
    iniOut_->Load();
    SetEditorFont(font_);
    RichEdit1->setWrapMode(A.WordWrap1->isChecked() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    ToolBar1->setVisible(A.Toolbar1->isChecked());

    resize(546, 375);
    // If no saved geometry can be restored, the window keeps 546 x 375 and is centred on the
    // primary screen.
    if (!restoreGeometry(ReadBytes("TextEdit"))) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    UpdateCaretPane();
    UpdateLockPanes();
}

// The preferences are saved on every destruction. The file is deleted here only if FormClose never
// ran, so it goes in either case.
TTextEdit::~TTextEdit()
{
    iniOut_->Save();
    if (!closed_)
        QFile::remove(fileName_);
    delete Printer1;
}

// With an empty hint, the tooltip is the caption without '&': "&Undo" gives "Undo". A null handler
// connects nothing, so the caller can connect its own.
QAction* TTextEdit::MakeAction(const char* name, const QString& caption, const QKeySequence& key, const QString& hint,
                               const std::function<void()>& handler)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setStatusTip(hint);
    action->setToolTip(hint.isEmpty() ? QString(caption).remove('&') : hint);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

void TTextEdit::CreateActions()
{
    using K = QKeySequence;
    A.Save1 = MakeAction("Save1", "&Save", K("Ctrl+S"), "Save changes to Text File", [this] { Save1Click(); });
    A.Print1 = MakeAction("Print1", "&Print", {}, "Print Text File...", [this] { Print1Click(); });
    A.PrintSetup1 = MakeAction("PrintSetup1", "Print &Setup", {}, "Print Setup...", [this] { PrintSetup1Click(); });
    A.Send1 = MakeAction("Send1", "Send...", {}, "Send...", [this] { Send1Click(); });
    A.Close1 = MakeAction("Close1", "&Close", {}, "Exit", [this] { close(); });

    A.Undo1 = MakeAction("Undo1", "&Undo", K("Ctrl+Z"), "Undo", [this] { RichEdit1->undo(); });
    A.Redo1 = MakeAction("Redo1", "Redo", K("Ctrl+Y"), QString(), [this] { RichEdit1->redo(); });
    A.Cut1 = MakeAction("Cut1", "C&ut", K("Ctrl+X"), "Cut Selection to Clipboard", [this] { RichEdit1->cut(); });
    A.Copy1 = MakeAction("Copy1", "&Copy", K("Ctrl+C"), "Copy Selection to Clipboard", [this] { RichEdit1->copy(); });
    A.Paste1 = MakeAction("Paste1", "&Paste", K("Ctrl+V"), "Paste from Clipboard", [this] { RichEdit1->paste(); });
    A.SelectAll1 = MakeAction("SelectAll1", "&Select All", {}, "Select All", [this] { RichEdit1->selectAll(); });
    A.UpperCase1 = MakeAction("UpperCase1", "Upper Case", {}, QString(), [this] { UpperCase1Click(); });
    A.LowerCase1 = MakeAction("LowerCase1", "Lower Case", {}, QString(), [this] { LowerCase1Click(); });
    A.TitleCase1 = MakeAction("TitleCase1", "Title Case", {}, QString(), [this] { TitleCase1Click(); });
    A.WordWrap1 = MakeAction("WordWrap1", "&WordWrap", {}, "Set Wordwrap", nullptr);
    A.WordWrap1->setCheckable(true);
    A.WordWrap1->setChecked(true);
    // triggered fires after the check state flips, so WordWrap1Click reads the new state.
    connect(A.WordWrap1, &QAction::triggered, this, [this] { WordWrap1Click(); });

    A.Find2 = MakeAction("Find2", "&Find...", K("Ctrl+F"), "Find...", [this] { Find2Click(); });
    A.FindNext1 = MakeAction("FindNext1", "Find &Next...", K(Qt::Key_F3), "Find Next...", [this] { FindNext1Click(); });
    A.Replace1 = MakeAction("Replace1", "&Replace...", K("Ctrl+R"), "Replace...", [this] { Replace1Click(); });
    A.GoToLine1 = MakeAction("GoToLine1", "Go To Line...", K("Ctrl+F5"), "Go To Line...", [this] { GoToLine1Click(); });

    A.Font1 = MakeAction("Font1", "&Font...", {}, "Font...", [this] { Font1Click(); });
    A.FileInfo1 = MakeAction("FileInfo1", "File Info...", {}, "File Info...", [this] { FileInfo1Click(); });
    A.Toolbar1 = MakeAction("Toolbar1", "Toolbar", {}, QString(), nullptr);
    A.Toolbar1->setCheckable(true);
    A.Toolbar1->setChecked(true);
    connect(A.Toolbar1, &QAction::triggered, this, [this] { Toolbar1Click(); });

    // the toolbar's buttons are always enabled: actions of their own
    A.UndoBtn = MakeAction("UndoBtn", "Undo", {}, "Undo", [this] { RichEdit1->undo(); });
    A.RedoBtn = MakeAction("RedoBtn", "Redo", {}, "Redo", [this] { RichEdit1->redo(); });
    A.CutBtn = MakeAction("CutBtn", "Cut", {}, "Cut", [this] { RichEdit1->cut(); });
    A.CopyBtn = MakeAction("CopyBtn", "Copy", {}, "Copy", [this] { RichEdit1->copy(); });
    A.PasteBtn = MakeAction("PasteBtn", "Paste", {}, "Paste", [this] { RichEdit1->paste(); });
    A.FindBtn = MakeAction("FindBtn", "Find", {}, "Find", [this] { Find2Click(); });
    A.ReplaceBtn = MakeAction("ReplaceBtn", "Replace", {}, "Replace", [this] { Replace1Click(); });
    A.UndoBtn->setIcon(ThemeIcon("edit-undo", QStyle::SP_ArrowBack));
    A.RedoBtn->setIcon(ThemeIcon("edit-redo", QStyle::SP_ArrowForward));
    A.CutBtn->setIcon(ThemeIcon("edit-cut", QStyle::SP_DialogDiscardButton));
    A.CopyBtn->setIcon(ThemeIcon("edit-copy", QStyle::SP_FileIcon));
    A.PasteBtn->setIcon(ThemeIcon("edit-paste", QStyle::SP_DialogSaveButton));
    A.FindBtn->setIcon(ThemeIcon("edit-find", QStyle::SP_FileDialogContentsView));
    A.ReplaceBtn->setIcon(ThemeIcon("edit-find-replace", QStyle::SP_BrowserReload));

    // the text area's pop-up menu
    A.Undo2 = MakeAction("Undo2", "&Undo", {}, QString(), [this] { RichEdit1->undo(); });
    A.Redo2 = MakeAction("Redo2", "Redo", {}, QString(), [this] { RichEdit1->redo(); });
    A.Cut2 = MakeAction("Cut2", "Cut", {}, QString(), [this] { RichEdit1->cut(); });
    A.Copy2 = MakeAction("Copy2", "Copy", {}, QString(), [this] { RichEdit1->copy(); });
    A.Paste2 = MakeAction("Paste2", "Paste", {}, QString(), [this] { RichEdit1->paste(); });
}

void TTextEdit::CreateMenus(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addActions({A.Save1, A.Print1, A.PrintSetup1, A.Send1});
    file->addSeparator();
    file->addAction(A.Close1);

    EditMenu = bar->addMenu(QStringLiteral("&Edit"));
    EditMenu->setObjectName(QStringLiteral("Edit1"));
    EditMenu->addActions({A.Undo1, A.Redo1});
    EditMenu->addSeparator();
    EditMenu->addActions({A.Cut1, A.Copy1, A.Paste1});
    EditMenu->addSeparator();
    EditMenu->addAction(A.SelectAll1);
    QMenu* cases = EditMenu->addMenu(QStringLiteral("Change Text Case"));
    cases->setObjectName(QStringLiteral("ChangeTextCase1"));
    cases->addActions({A.UpperCase1, A.LowerCase1, A.TitleCase1});
    EditMenu->addSeparator();
    EditMenu->addAction(A.WordWrap1);
    // Undo, Redo, Cut, Copy and Paste in the Edit menu are re-enabled from the current state each
    // time the menu opens.
    connect(EditMenu, &QMenu::aboutToShow, this, [this] { Edit1Click(); });

    QMenu* find = bar->addMenu(QStringLiteral("&Find"));
    find->setObjectName(QStringLiteral("Find1"));
    find->addActions({A.Find2, A.FindNext1, A.Replace1});
    find->addSeparator();
    find->addAction(A.GoToLine1);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    view->addActions({A.Font1, A.FileInfo1});
    view->addSeparator();
    view->addAction(A.Toolbar1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({A.Undo2, A.Redo2});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({A.Cut2, A.Copy2, A.Paste2});
}

// ---- showing and closing ----

void TTextEdit::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Loading happens on the first showing only; hiding and showing the window again does not
    // reload the file.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TTextEdit::FormShow()
{
    QString error;
    if (!LoadFile(&error)) {
        ShowError("Error - cannot read " + fileName_ + ": " + error);
        // The closing is deferred to the event loop, so it runs after the showing has finished. It
        // skips FormCloseQuery, because there is nothing to save.
        QTimer::singleShot(0, this, [this] {
            FormClose();
            QDialog::reject();
        });
        return;
    }
    setWindowTitle("Movrel Edit - [" + QFileInfo(fileName_).fileName() + "]");
    ApplyHighlighting();
    UpdateCaretPane();
}

bool TTextEdit::LoadFile(QString* error)
{
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    // readAll gives no error of its own, so the file's error state is checked after it.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    // Bytes that are not valid UTF-8 are shown one byte per character instead.
    RichEdit1->setUtf8(IsUtf8(bytes));
    int eol = QsciScintillaBase::SC_EOL_LF;
    // The first '\r' decides the line ending: followed by '\n' ("a\r\nb") it is CRLF, otherwise
    // CR, and with no '\r' it is LF. The mode sets what Enter inserts; loading converts nothing.
    if (qsizetype cr = bytes.indexOf('\r'); cr >= 0)
        eol = bytes.mid(cr + 1, 1) == "\n" ? QsciScintillaBase::SC_EOL_CRLF : QsciScintillaBase::SC_EOL_CR;
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, eol);
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // The raw bytes are appended unconverted, so the file's encoding and line endings pass
    // through.
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                             bytes.constData());
    // Emptying the undo history stops Undo from taking back the load itself, and the modified flag
    // is then cleared.
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
    RichEdit1->setModified(false);
    return true;
}

QByteArray TTextEdit::TextBytes() const
{
    long length = RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // SCI_GETTEXT writes the text plus a closing NUL, hence one more byte, which chop then drops:
    // 5 characters of length use 6 bytes, and 5 come back.
    QByteArray bytes(length + 1, '\0');
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                             bytes.data());
    bytes.chop(1);
    return bytes;
}

bool TTextEdit::Modified() const
{
    // Also true after a save that reached the disk but that OnPutBack refused.
    return RichEdit1->isModified() || notInArchive_;
}

// Escape and Close both end here. A refusal from FormCloseQuery keeps the window open.
void TTextEdit::reject()
{
    if (!FormCloseQuery())
        return;
    FormClose();
    QDialog::reject();
}

bool TTextEdit::FormCloseQuery()
{
    if (!Modified())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Changes"),
                    "Save changes to " + QFileInfo(fileName_).fileName() + "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("ChangesBox"));
    // Yes closes only if the save succeeds, No closes without saving, and Cancel or the box's
    // close button keeps editing.
    switch (box.exec()) {
    case QMessageBox::Yes: return Save1Click();  // a failed save keeps the window open
    case QMessageBox::No: return true;
    default: return false;
    }
}

void TTextEdit::FormClose()
{
    FindDialog1->close();
    ReplaceDialog1->close();
    QFile::remove(fileName_);
    // Marks the file as already deleted for the destructor.
    closed_ = true;
    WriteBytes("TextEdit", saveGeometry());
}

void TTextEdit::ShowError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Movrel"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

// ---- saving ----

bool TTextEdit::Save1Click()
{
    QString failure;
    {
        // The busy scope ends before any error box, so the box appears with the window enabled and
        // the normal cursor back.
        TBusyWindow busy(this);
        QByteArray bytes = TextBytes();
        QFile file(fileName_);
        // An open failure, a short write or a failed flush each counts as failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            failure = "Error - cannot write " + fileName_ + ": " + file.errorString();
        } else {
            file.close();
            // The disk copy now matches the text. Whether the archive does too is tracked
            // separately in notInArchive_.
            RichEdit1->setModified(false);
            if (OnPutBack) {
                QString why = OnPutBack(fileName_);
                // the archive still holds the old text: the change is not saved
                notInArchive_ = !why.isEmpty();
                if (!why.isEmpty()) {
                    failure = "Error - the changes were not saved into the archive: " + why;
                }
            }
        }
    }
    if (!failure.isEmpty()) {
        ShowError(failure);
        return false;
    }
    RichEdit1->setModified(false);
    return true;
}

// ---- printing and mail ----

void TTextEdit::Print1Click()
{
    QPrintDialog dialog(Printer1, this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(*Printer1);
}

void TTextEdit::PrintTo(QsciPrinter& printer)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Printed lines wrap like the screen does, at 0 magnification, as dark text on white.
    printer.setWrapMode(A.WordWrap1->isChecked() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    printer.setMagnification(0);
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, QsciScintillaBase::SC_PRINT_COLOURONWHITE);
    // With no range given, the whole document is printed.
    printer.printRange(RichEdit1);
    QGuiApplication::restoreOverrideCursor();
}

void TTextEdit::PrintSetup1Click()
{
    QPageSetupDialog dialog(Printer1, this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.exec();
}

void TTextEdit::Send1Click()
{
    // Does nothing when no sender is set. The wait cursor stays up for as long as OnSend runs.
    if (!OnSend)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    OnSend();
    QGuiApplication::restoreOverrideCursor();
}

// ---- edit menu, view ----

void TTextEdit::Edit1Click()
{
    A.Undo1->setEnabled(RichEdit1->isUndoAvailable());
    A.Redo1->setEnabled(RichEdit1->isRedoAvailable());
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // Paste needs text on the clipboard; Cut and Copy need a selection.
    A.Paste1->setEnabled(clip && clip->hasText());
    bool selection = RichEdit1->hasSelectedText();
    A.Cut1->setEnabled(selection);
    A.Copy1->setEnabled(selection);
}

void TTextEdit::WordWrap1Click()
{
    RichEdit1->setWrapMode(A.WordWrap1->isChecked() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    UpdateCaretPane();
}

void TTextEdit::Toolbar1Click()
{
    ToolBar1->setVisible(A.Toolbar1->isChecked());
}

void TTextEdit::Font1Click()
{
    QFontDialog dialog(font_, this);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    dialog.setWindowTitle(QStringLiteral("Font"));
    if (dialog.exec() == QDialog::Accepted)
        SetEditorFont(dialog.selectedFont());
}

void TTextEdit::SetEditorFont(const QFont& font)
{
    font_ = font;
    RichEdit1->setFont(font);
    RichEdit1->setMarginsFont(font);
    // The lexer governs the text's look while it is set, so it gets the font too.
    if (html_)
        html_->setFont(font);
}

bool TTextEdit::HtmlHighlighting() const
{
    return RichEdit1->lexer() != nullptr;
}

void TTextEdit::ApplyHighlighting()
{
    // names keep their case: ".htm", ".HTML", ".Htm" are all HTML
    QString name = QFileInfo(fileName_).fileName();
    qsizetype dot = name.lastIndexOf('.');
    // The part from the last dot onwards must contain "htm" in any case: "page.HTML" and "a.xhtml"
    // match, while "htm" with no dot and "notes.txt" do not.
    bool html = dot >= 0 && name.mid(dot).contains(QLatin1String("HTM"), Qt::CaseInsensitive);
    RichEdit1->setLexer(nullptr);
    if (html) {
        // The lexer is made once, with colours taken from the palette, and is reused on every
        // later call.
        if (!html_) {
            html_ = new QsciLexerHTML(this);
            using L = QsciLexerHTML;
            const QColor text = palette().color(QPalette::WindowText), window = palette().color(QPalette::Base);
            html_->setDefaultPaper(window);
            html_->setPaper(window);
            html_->setColor(text);
            html_->setFont(font_);
            auto style = [this](int s, const QColor& c, bool bold = false, bool italic = false) {
                html_->setColor(c, s);
                QFont f = font_;
                f.setBold(bold);
                f.setItalic(italic);
                html_->setFont(f, s);
            };
            style(L::Default, text);
            style(L::Tag, QColor(Qt::darkBlue), true);  // known tags: the HTML keywords
            style(L::XMLTagEnd, QColor(Qt::blue), true);
            style(L::UnknownTag, QColor(Qt::red));
            style(L::Attribute, QColor(Qt::darkGreen));
            style(L::UnknownAttribute, QColor(Qt::darkGreen), false, true);
            // Numbers, quoted strings and other text inside tags all get the same purple.
            for (int s : {L::HTMLNumber, L::HTMLDoubleQuotedString, L::HTMLSingleQuotedString, L::OtherInTag})
                style(s, QColor(128, 0, 128));
            style(L::HTMLComment, QColor(Qt::gray));
            style(L::Script, QColor(128, 0, 128), true);
            html_->setPaper(window, L::Script);
            // Every JavaScript style, from the first to the regex style, is plain text colour.
            for (int s = L::JavaScriptStart; s <= L::JavaScriptRegex; ++s)
                style(s, text);
            // Server-script openings are bold black on yellow.
            for (int s : {L::ASPAtStart, L::ASPStart, L::ASPXCComment, L::PHPStart, L::PHPDefault}) {
                style(s, QColor(Qt::black), true);
                html_->setPaper(QColor(Qt::yellow), s);
            }
        }
        RichEdit1->setLexer(html_);
    } else {
        RichEdit1->setFont(font_);
    }
    // After any lexer change, the margin's font and width are applied again, and the word
    // characters are applied last so that they are the ones in force.
    RichEdit1->setMarginsFont(font_);
    RichEdit1->setMarginWidth(0, kGutterWidth);
    ApplyWordChars();
}

void TTextEdit::ApplyWordChars()
{
    // words end at blanks, line breaks and " ,.:;"
    QByteArray chars;
    // Words are bytes 0x21 to 0xFF except ",.:;" and 0x7F, so space, tabs, line breaks and other
    // control bytes end them too. "a-b" is one word and "a.b" is two. Whole-word search uses
    // these.
    for (int c = 0x21; c < 0x100; ++c)
        if (c != ',' && c != '.' && c != ':' && c != ';' && c != 0x7F)
            chars.append(char(c));
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_SETWORDCHARS, 0UL, chars.constData());
}

// ---- case commands ----

void TTextEdit::ReplaceSelection(const QString& text)
{
    // After the swap, the new text is selected from the old start to the caret, so that "abc"
    // selected at 10 leaves 10..13 selected.
    long start = RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    RichEdit1->replaceSelectedText(text);
    long end = RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    RichEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, end);
}

void TTextEdit::UpperCase1Click()
{
    // Without a selection, the case commands do nothing.
    if (RichEdit1->hasSelectedText())
        ReplaceSelection(UpperCaseAscii(RichEdit1->selectedText()));
}

void TTextEdit::LowerCase1Click()
{
    if (RichEdit1->hasSelectedText())
        ReplaceSelection(LowerCaseAscii(RichEdit1->selectedText()));
}

void TTextEdit::TitleCase1Click()
{
    if (RichEdit1->hasSelectedText())
        ReplaceSelection(TitleCase(RichEdit1->selectedText()));
}

// ---- find, replace, go to line, file info ----

void TTextEdit::Find2Click()
{
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
}

void TTextEdit::FindNext1Click()
{
    NRFind(false);
}

void TTextEdit::Replace1Click()
{
    ReplaceDialog1->show();
    ReplaceDialog1->raise();
    ReplaceDialog1->activateWindow();
}

bool TTextEdit::Search(const QString& text, bool matchCase, bool wholeWord, bool forward)
{
    // An empty text finds nothing.
    if (text.isEmpty())
        return false;
    // forwards from the selection's end (the caret), backwards from its start,
    // so that the match just found is not found again
    int l1, i1, l2, i2;
    RichEdit1->getSelection(&l1, &i1, &l2, &i2);
    // getSelection gives -1 when nothing is selected; the caret then serves as both ends.
    if (l1 < 0) {
        RichEdit1->getCursorPosition(&l1, &i1);
        l2 = l1;
        i2 = i1;
    }
    // The search does not wrap, so it stops at the start or end of the document. A match is
    // selected and scrolled into view.
    return RichEdit1->findFirst(text, false, matchCase, wholeWord, false, forward, forward ? l2 : l1,
                                forward ? i2 : i1, true);
}

void TTextEdit::NRFind(bool fromReplace)
{
    // Copying the Replace dialog's text and options into the Find dialog lets a later F3 continue
    // the same search.
    if (fromReplace) {
        FindDialog1->SetFindText(ReplaceDialog1->FindText());
        FindDialog1->SetOptions(ReplaceDialog1->MatchCase(), ReplaceDialog1->WholeWord());
    }
    // The direction always comes from the Find dialog. When nothing more is found, the Find dialog
    // closes.
    if (!Search(FindDialog1->FindText(), FindDialog1->MatchCase(), FindDialog1->WholeWord(), FindDialog1->Down()) &&
        FindDialog1->isVisible())
        FindDialog1->close();
}

bool TTextEdit::SelectionEquals(const QString& text, bool matchCase) const
{
    QString selected = RichEdit1->selectedText();
    if (matchCase)
        return selected == text;
    // Without case matching, both sides are compared in ASCII upper case, so "ABC" matches "abc".
    return UpperCaseAscii(selected) == UpperCaseAscii(text);
}

void TTextEdit::NRReplace(bool all)
{
    const QString what = ReplaceDialog1->FindText(), with = ReplaceDialog1->ReplaceText();
    const bool matchCase = ReplaceDialog1->MatchCase(), wholeWord = ReplaceDialog1->WholeWord();
    TBusyWindow busy(this);
    RichEdit1->setUpdatesEnabled(false);
    // The whole run of replacements is one undo step.
    RichEdit1->beginUndoAction();
    FindDialog1->SetFindText(what);
    for (;;) {
        // A selection that already equals the text is replaced without searching again, so that
        // Find Next followed by Replace replaces the match just found.
        bool found = SelectionEquals(what, matchCase);
        if (!found)
            found = Search(what, matchCase, wholeWord, true);
        // When nothing more is found, the Replace dialog closes and the loop ends.
        if (!found || !RichEdit1->hasSelectedText()) {
            ReplaceDialog1->close();
            break;
        }
        // After the replacement the caret sits after the new text, and the next search starts
        // there: replacing "a" with "aa" never meets its own output.
        RichEdit1->replaceSelectedText(with);
        if (!all)
            break;
        // Events are handled between replacements of a Replace All, and the loop stops if the
        // application is closing.
        QCoreApplication::processEvents();
        if (QCoreApplication::closingDown())
            break;
    }
    RichEdit1->endUndoAction();
    RichEdit1->setUpdatesEnabled(true);
    RichEdit1->update();
}

void TTextEdit::GoToLine1Click()
{
    TGTLine dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        GoToLine(dialog.Line());
}

int TTextEdit::DisplayLineCount() const
{
    using B = QsciScintillaBase;
    // The row count includes wrapped pieces: the last document line's first display row plus its
    // piece count. Lines of 1, 3 and 1 rows give 4 + 1 = 5.
    long last = RichEdit1->SendScintilla(B::SCI_GETLINECOUNT) - 1;
    return int(RichEdit1->SendScintilla(B::SCI_VISIBLEFROMDOCLINE, last) +
               RichEdit1->SendScintilla(B::SCI_WRAPCOUNT, last));
}

void TTextEdit::GoToLine(int line)
{
    using B = QsciScintillaBase;
    // The line is a 1-based display row, clamped to the rows that exist.
    line = std::clamp(line, 1, std::max(1, DisplayLineCount()));
    long docLine = RichEdit1->SendScintilla(B::SCI_DOCLINEFROMVISIBLE, line - 1);
    long piece = (line - 1) - RichEdit1->SendScintilla(B::SCI_VISIBLEFROMDOCLINE, docLine);
    RichEdit1->SendScintilla(B::SCI_GOTOLINE, docLine);
    // LINEDOWN steps one display row, and HOMEDISPLAY then puts the caret at that row's start.
    for (long i = 0; i < piece; ++i)
        RichEdit1->SendScintilla(B::SCI_LINEDOWN);
    if (piece > 0)
        RichEdit1->SendScintilla(B::SCI_HOMEDISPLAY);
    RichEdit1->SendScintilla(B::SCI_SCROLLCARET);
    UpdateCaretPane();
}

void TTextEdit::FileInfo1Click()
{
    TInfoTextFrm info(fileName_, this);
    info.exec();
}

// ---- status bar ----

QString TTextEdit::CaretText() const
{
    using B = QsciScintillaBase;
    long pos = RichEdit1->SendScintilla(B::SCI_GETCURRENTPOS);
    long docLine = RichEdit1->SendScintilla(B::SCI_LINEFROMPOSITION, pos);
    long lineStart = RichEdit1->SendScintilla(B::SCI_POSITIONFROMLINE, docLine);
    long line = RichEdit1->SendScintilla(B::SCI_VISIBLEFROMDOCLINE, docLine);
    long start = lineStart;
    // For a line wrapped into more than one piece, the caret's row is its y offset from the line's
    // top divided by the line height. The piece's start is found by stepping back while the y
    // stays the same.
    if (RichEdit1->SendScintilla(B::SCI_WRAPCOUNT, docLine) > 1) {
        // the wrapped piece that holds the caret: where its row begins
        long y = RichEdit1->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, pos);
        long height = RichEdit1->SendScintilla(B::SCI_TEXTHEIGHT, docLine);
        long y0 = RichEdit1->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, lineStart);
        if (height > 0)
            line += (y - y0) / height;
        start = pos;
        while (start > lineStart) {
            long before = RichEdit1->SendScintilla(B::SCI_POSITIONBEFORE, start);
            if (RichEdit1->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, before) != y)
                break;
            start = before;
        }
    }
    // Counting characters rather than bytes, so that a multibyte UTF-8 character counts once.
    long column = RichEdit1->SendScintilla(B::SCI_COUNTCHARACTERS, start, pos);
    return QString::number(line + 1) + ',' + QString::number(column + 1);
}

void TTextEdit::UpdateCaretPane()
{
    Panels[3]->setText(CaretText());
}

void TTextEdit::UpdateLockPanes()
{
    // Pane 1 shows NUM and pane 2 shows CAPS; each is empty when its key is off.
    Panels[1]->setText(NumLockOn() ? QStringLiteral("NUM") : QString());
    Panels[2]->setText(CapsLockOn() ? QStringLiteral("CAPS") : QString());
}

void TTextEdit::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    UpdateCaretPane();  // wrapped lines move with the width
}

bool TTextEdit::event(QEvent* e)
{
    // Action status tips, including the empty tip sent when the pointer leaves an item, go to pane
    // 0. Returning true stops the event here.
    if (e->type() == QEvent::StatusTip) {
        Panels[0]->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QDialog::event(e);
}

}  // namespace movrel
