/*
 * Gives each window test a private settings and data folder by pointing the XDG variables into a
 * temporary directory, and writes crafted archives or raw bytes into it. Modal windows are
 * answered by polling: TModalAnswer and TModalScript each own a parentless QTimer that ticks every
 * 10 ms, so they act only while an event loop runs, such as the one a modal window starts. Their
 * results live in shared_ptrs that the timer lambda captures by value, so the lambda and the
 * accessors read the same values. The free functions fill and accept file dialogs or click
 * message-box buttons, and are meant to be called from those answers.
 */
#include "AppTestSupport.h"

#include "Settings.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

namespace movrel::test {

TAppEnv::TAppEnv(bool quietAssociation)
{
    // Kept so that the destructor can put the caller's values back.
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    oldData_ = qgetenv("XDG_DATA_HOME");
    QDir(dir_.path()).mkpath("config");
    QDir(dir_.path()).mkpath("data");
    qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
    // Pins the C locale so that sizes and numbers formatted by the window compare the same on any
    // host.
    QLocale::setDefault(QLocale::c());
    if (quietAssociation)
        WriteText(CURRENT_USER, kProductKey, QStringLiteral("ShowAssocDialog"), QStringLiteral("1"));
}

TAppEnv::~TAppEnv()
{
    // This runs before dir_ is destroyed, because members are destroyed after this body, so the
    // temporary folder is never the current directory when it is removed.
    QDir::setCurrent(QDir::tempPath());  // the main window moves into archives' folders
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("XDG_DATA_HOME", oldData_);
}

QString TAppEnv::Path(const QString& name) const
{
    // An empty name gives the folder itself; for example, "a/b.zip" gives the folder path followed
    // by "/a/b.zip".
    return name.isEmpty() ? dir_.path() : dir_.filePath(name);
}

QString TAppEnv::WriteZip(const QString& name, const std::vector<CraftEntry>& entries, const std::string& comment)
{
    CraftOptions options;
    options.comment = comment;
    std::string bytes = CraftZip(entries, options);
    // The explicit size keeps any zero bytes inside the crafted archive.
    return WriteFile(name, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

QString TAppEnv::WriteFile(const QString& name, const QByteArray& bytes)
{
    QString path = Path(name);
    // Parent folders are made first, so that names such as "elsewhere/other.zip" work. If the file
    // cannot be opened, nothing is written and the path is still returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

TModalAnswer::TModalAnswer(std::function<void(QWidget*)> answer)
    : answered_(std::make_shared<bool>(false)),
      text_(std::make_shared<QString>()),
      title_(std::make_shared<QString>())
{
    auto answered = answered_;
    auto text = text_, title = title_;
    // The timer has no parent; the destructor deletes it through timer_.
    auto* timer = new QTimer;
    timer_ = timer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (++*tries > 3000) {  // about 30 s: give up, do not hang the test
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            timer->stop();
            return;
        }
        if (!modal)
            return;
        timer->stop();
        // The text and title are read before the answer runs, because the answer closes the box.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            *text = box->text();
            *title = box->windowTitle();
        }
        *answered = true;
        answer(modal);
    });
    timer->start(10);
}

TModalAnswer::~TModalAnswer()
{
    // After the timer is deleted, data() is null and deleting null does nothing. Deleting the
    // timer also drops the lambda together with its copies of the shared values.
    delete timer_.data();  // an answer no longer wanted never fires
}

TModalScript::TModalScript(std::function<void(QWidget*, int)> answer)
    : count_(std::make_shared<int>(0)), boxes_(std::make_shared<QStringList>())
{
    auto count = count_;
    auto boxes = boxes_;
    // This is a QPointer, so it turns null if the answered window is destroyed.
    auto last = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<QElapsedTimer>();
    auto* timer = new QTimer;
    timer_ = timer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (*last && !(*last)->isVisible())
            *last = nullptr;  // the window answered before has closed: it may come again
        QWidget* modal = QApplication::activeModalWidget();
        // The timer is not stopped here, so later windows are still answered.
        if (modal && modal == last->data() && since->elapsed() > 20000) {
            // an answer that did not close its window: close it, do not hang the test
            qWarning("TModalScript: %s was not closed by its answer", qPrintable(modal->metaObject()->className()));
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            return;
        }
        // Either no modal window is showing, or the one already answered is still closing: wait
        // for the next tick.
        if (!modal || modal == last->data())
            return;
        *last = modal;
        since->start();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            *boxes << box->windowTitle() + ": " + box->text();
        // Numbering is post-increment, so the first window gets 0 and Count() gives the number
        // answered so far.
        answer(modal, (*count)++);
    });
    timer->start(10);
}

TModalScript::~TModalScript()
{
    delete timer_.data();
}

void TypeIntoFileDialog(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    // typed as a whole: the dialog's list may not know the file yet
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
}

void AnswerFileDialog(QWidget* dialog, const QString& path)
{
    auto* fd = qobject_cast<QFileDialog*>(dialog);
    // If the window is not a file dialog, it is rejected (when it is a QDialog) so that the script
    // is not held up.
    if (!fd) {
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        return;
    }
    TypeIntoFileDialog(fd, path);
    // Virtual dispatch still reaches QFileDialog::accept. That call may open its own question box,
    // which needs a TModalAnswer set up by the caller.
    static_cast<QDialog*>(fd)->accept();  // as the dialog's own button does
}

void ClickButton(QWidget* box, QMessageBox::StandardButton button)
{
    auto* mb = qobject_cast<QMessageBox*>(box);
    // If the window is not a message box, or the box lacks that button, nothing is clicked and the
    // window stays open.
    if (!mb)
        return;
    if (QAbstractButton* b = mb->button(button))
        b->click();
}

}  // namespace movrel::test
