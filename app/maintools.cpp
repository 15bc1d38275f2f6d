// The main window's tools that hand the open archive to other programs:
// Virus Scan (Ctrl+V) extracts it into a folder of the work folder and runs
// the user's scanner on that folder, UUEncode (Ctrl+U) writes a uuencoded
// copy beside it, Mail ZIP attaches it to a new message of the desktop's
// mail client (xdg-email), and Make EXE File (Ctrl+K) opens the window that
// turns it into a self-extracting program. None of them changes the archive.
#include "mainunit.h"

#include "EngineErrors.h"
#include "HelpWindow.h"
#include "OptFrm.h"
#include "ShellWords.h"
#include "UUEncode.h"
#include "ZipExe.h"
#include "msgunit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>

namespace movrel {

namespace {

QString WithSlash(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

}  // namespace

void TMainform::ReleaseArchive()
{
    TEngineRun run(*this);
    KestroZip1.SetZipName(std::string());  // a pending comment is written first
    KestroZip1.ClearDirectory();
}

void TMainform::RereadArchive()
{
    TEngineRun run(*this);
    KestroZip1.SetZipName(CurrentArchive.toStdString());
    try {
        KestroZip1.ReadDirectory();
    } catch (const EIncompleteZip&) {
        // a multi-volume set is read again when an operation needs it
    }
}

// ---- UUEncode ----

void TMainform::UUEncode1Click()
{
    QString failure;
    {
        TBusyCursor busy;
        ReleaseArchive();
        const QString output = UUEncodedName(CurrentArchive);
        bool write = true;
        if (QFileInfo::exists(output)) {
            QMessageBox ask(QMessageBox::Question, QStringLiteral("Movrel"),
                            "Replace Existing File: \"" + output + "\"?", QMessageBox::Yes | QMessageBox::No, this);
            ask.setObjectName(QStringLiteral("ReplaceUUE"));
            write = ExecNormalCursor(ask) == QMessageBox::Yes;
        }
        if (write) {
            QFile in(CurrentArchive);
            QSaveFile out(output);  // an existing copy stays whole until the new one is complete
            if (!in.open(QIODevice::ReadOnly))
                failure = "Cannot read " + CurrentArchive + ": " + in.errorString();
            else {
                const QByteArray data = in.readAll();
                if (in.error() != QFileDevice::NoError)
                    failure = "Cannot read " + CurrentArchive + ": " + in.errorString();
                else if (!out.open(QIODevice::WriteOnly) ||
                         out.write(UUEncode(data, QFileInfo(CurrentArchive).fileName())) < 0 || !out.commit())
                    failure = "Cannot write " + output + ": " + out.errorString();
            }
            if (failure.isEmpty()) {
                QMessageBox done(QMessageBox::Information, QStringLiteral("Movrel"),
                                 "ZIP File Encoded as: \"" + output + "\"", QMessageBox::Ok, this);
                done.setObjectName(QStringLiteral("EncodedAs"));
                ExecNormalCursor(done);
            }
        }
    }
    RereadArchive();
    if (!failure.isEmpty())
        ShowError(failure);
}

// ---- Mail ZIP ----

void TMainform::MailZIP1Click()
{
    // xdg-email opens the desktop's mail client with a new message; the
    // person completes and sends it there. It answers once the client has
    // the message, so it runs without blocking the window.
    auto* mail = new QProcess(this);
    mail->setObjectName(QStringLiteral("MailProcess"));
    mail->setProcessChannelMode(QProcess::MergedChannels);
    connect(mail, &QProcess::finished, this, [this, mail](int code, QProcess::ExitStatus status) {
        mail->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return;
        const QString said = QString::fromLocal8Bit(mail->readAll()).trimmed();
        ShowError("Error - the mail client could not be started (xdg-email, exit status " + QString::number(code) +
                  ")" + (said.isEmpty() ? QString() : ":\n" + said));
    });
    connect(mail, &QProcess::errorOccurred, this, [this, mail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        mail->deleteLater();
        ShowError(QStringLiteral("Error - xdg-email was not found; install xdg-utils to mail archives"));
    });
    mail->start(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), CurrentArchive});
}

// ---- Virus Scan ----

QString TMainform::ScanFolderFor(const QString& archive) const
{
    const QString base = WithSlash(ExpDir) + QFileInfo(archive).fileName();
    QString folder = base;
    for (int n = 1; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = base + '.' + QString::number(n);  // never into what an earlier scan or the person left
    return folder;
}

void TMainform::VirusScan1Click()
{
    const QString program = OptionsForm->ScannerProgram();
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        OptionsClick(TOptionsForm::AntiVirusPage);
        return;
    }
    const QString folder = ScanFolderFor(CurrentArchive);
    if (!QDir().mkpath(folder)) {
        ShowError("Error - cannot create the folder " + folder);
        return;
    }
    try {
        TBusyCursor busy;
        TEngineRun run(*this);
        const std::string root = KestroZip1.RootDir();
        try {
            KestroZip1.SetZipName(CurrentArchive.toStdString());
            KestroZip1.FilesList.clear();
            KestroZip1.DoAll = true;
            KestroZip1.SetRootDir({});
            KestroZip1.SetDestDir(folder.toStdString());
            KestroZip1.RecreateDirs = true;
            try {
                KestroZip1.ExtractFiles();
            } catch (const EIncompleteZip&) {
            }
        } catch (...) {
            KestroZip1.DoAll = false;
            KestroZip1.SetRootDir(root);
            throw;
        }
        KestroZip1.DoAll = false;
        KestroZip1.SetRootDir(root);
    } catch (...) {
        ShowProgress(false);
        QDir(folder).removeRecursively();
        throw;  // shown by the command's guard; the scanner is not started
    }
    ShowProgress(false);

    // The parameters are split as a shell splits them; the folder is one
    // argument whatever it holds.
    QStringList arguments{folder};
    arguments += ShellWords(OptionsForm->ScannerParameters());
    auto* scanner = new QProcess(this);
    scanner->setObjectName(QStringLiteral("ScannerProcess"));
    scanner->setProcessChannelMode(QProcess::MergedChannels);
    Msgform->OpenForOperation(this);
    Msgform->Log("Scanning " + folder + " with " + program);
    connect(scanner, &QProcess::readyRead, this, [this, scanner] {
        for (const QString& line : QString::fromLocal8Bit(scanner->readAll()).split('\n', Qt::SkipEmptyParts))
            Msgform->Log(line.trimmed());
    });
    // the folder goes with the process object: after the scanner ended,
    // and also when the window closes while it still runs (it is stopped)
    connect(scanner, &QObject::destroyed, [folder] { QDir(folder).removeRecursively(); });
    auto finish = [this, scanner](const QString& text) {
        scanner->deleteLater();
        Msgform->Finish(text, true);
    };
    connect(scanner, &QProcess::finished, this, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit ? "Virus scan finished, exit status " + QString::number(code)
                                              : QStringLiteral("Virus scan ended abnormally"));
    });
    connect(scanner, &QProcess::errorOccurred, this, [finish, program](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish("Error - cannot start " + program);
    });
    scanner->start(program, arguments);
}

// ---- Make EXE File ----

void TMainform::MakeEXEFile1Click()
{
    ReleaseArchive();
    {
        TZIPEXE dialog(CurrentArchive, &EngineUi, this);
        connect(&dialog, &TZIPEXE::HelpRequested, this, [this] { ShowHelp(kHelpMakeExe); });
        dialog.exec();
    }
    RereadArchive();
}

}  // namespace movrel
