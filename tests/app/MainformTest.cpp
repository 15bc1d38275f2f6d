// The main window: listing, sorting, enabled states, recent archives,
// settings kept between runs, the create question, the command line.
#include "AesField.h"
#include "AppTestSupport.h"
#include "DosDateTime.h"
#include "EnterPassw.h"
#include "EntryList.h"
#include "EntryModel.h"
#include "EntryRow.h"
#include "EntrySortProxy.h"
#include "FileDialogState.h"
#include "IncZip.h"
#include "Info.h"
#include "RecentList.h"
#include "Settings.h"
#include "StatusPanes.h"
#include "TestSupport.h"
#include "mainunit.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QHelpEvent>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <cmath>

using namespace movrel;
using movrel::test::ClickButton;
using movrel::test::CraftEntry;
using movrel::test::TAppEnv;
using movrel::test::TModalAnswer;

namespace {

// data is packed bytes of 'x', so the packed size equals packed. When size is left at UINT32_MAX
// the tests expect the listed size to equal the packed size (stored.bin shows 500 and 500). Flag
// bit 0 marks the entry as encrypted. The default time has even seconds because DOS times keep
// two-second steps.
CraftEntry Entry(const std::string& name, size_t packed, uint32_t size = UINT32_MAX, uint16_t flags = 0,
                 TCalendar when = {2024, 3, 4, 5, 16, 8})
{
    CraftEntry e;
    e.name = name;
    e.data = std::string(packed, 'x');
    e.size = size;
    e.flags = flags;
    e.dosTime = CalendarToDos(when);
    return e;
}

// The texts of the row whose caption is caption (rows are found by name:
// the list is sorted).
QStringList RowTexts(const TMainform& form, const QString& caption)
{
    // Reads the display text of every column of the first view row whose caption matches, through
    // the sort proxy. It returns an empty list when no row matches.
    TEntryList* list = form.LMDListBox1;
    for (int r = 0; r < list->RowCount(); ++r) {
        if (list->CaptionAt(r) != caption)
            continue;
        QStringList texts;
        for (int c = 0; c < TEntryRow::ColumnCount; ++c)
            texts << list->Proxy()->index(r, c).data().toString();
        return texts;
    }
    return {};
}

// Captions come in view order, so they show the current sort.
QStringList Captions(const TMainform& form)
{
    QStringList out;
    for (int r = 0; r < form.LMDListBox1->RowCount(); ++r)
        out << form.LMDListBox1->CaptionAt(r);
    return out;
}

// OpenIT reads the path from CurrentArchive, so it has to be set first.
void Open(TMainform& form, const QString& path)
{
    form.CurrentArchive = path;
    form.OpenIT();
}

// Clicks the middle of the section in viewport coordinates. sectionViewportPosition follows moved
// sections, so the click hits the column and not the visual position.
void ClickHeader(TMainform& form, int column)
{
    QHeaderView* header = form.LMDListBox1->ReportView()->header();
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Clears the selection first, then selects whole rows whose caption is in the list. Captions that
// match no row are ignored.
void SelectCaptions(TMainform& form, const QStringList& captions)
{
    TEntryList* list = form.LMDListBox1;
    list->SelectNone();
    for (int r = 0; r < list->RowCount(); ++r)
        if (captions.contains(list->CaptionAt(r)))
            list->Selection()->select(list->Proxy()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}


}  // namespace

// Most slots make their own TAppEnv, so settings written by one slot are not read by the next.
class MainformTest : public QObject {
    Q_OBJECT
private slots:
    void ListsEntriesAsTheColumnsSay();
    void RatioRoundsHalvesToEven();
    void TotalSizeIsTruncatedKilobytes();
    void SortsByColumnTypeAndKeepsTheSortOnReopen();
    void EnabledStatesAfterOpenCloseAndTimer();
    void ViewImageFollowsTheLastSelectedRow();
    void SelectionCommands();
    void RecentListOrder();
    void RecentItemsOfDeletedArchivesAreHiddenButKept();
    void FirstStartWritesTheDefaults();
    void SettingsWrittenAtExitAreReadAtNextStart();
    void MissingArchiveAsksToCreateIt();
    void CommandLineArgumentsNameOneArchive();
    void CommentIndicatorFollowsTheComment();
    void IncompleteArchiveAsksHowToRead();
    void StatusPanesSplitSixtyForty();
    void ZipInformationShowsTheSums();
    void AesEntriesAreMarkedAndTheirMethodShown();
    void ViewStyleCommandsMoveTheCheckMark();
    void EveryViewShowsNamesAndTipsTheCutOnes();
    void LookOptionsWorkInEveryView();
    void WhatCouldNotBeReadIsSaid();
};

// Ratio is the share saved: readme.txt packs 1000 bytes into 300, giving 70%, and grown.dat packs
// 1000 into 1200, giving -20%. A trailing # marks the encrypted readme.txt. Folder entries show
// their folder in the path column.
void MainformTest::ListsEntriesAsTheColumnsSay()
{
    TAppEnv env;
    QString zip = env.WriteZip("list.zip", {
        Entry("docs/readme.txt", 300, 1000, 1),
        Entry("empty.txt", 0, 0),
        Entry("stored.bin", 500),
        Entry("grown.dat", 1200, 1000, 0, {1999, 12, 31, 23, 59, 58}),
        Entry("data.qqq", 10, 40),
        Entry("noext", 1, 1),
        Entry("Makefile", 1, 1),
    });
    TMainform form;
    Open(form, zip);
    QCOMPARE(form.LMDListBox1->RowCount(), 7);

    // Type texts come from the MIME database. An unknown extension such as .qqq becomes the
    // upper-case extension followed by "-Files". The stored.bin and grown.dat types are read back
    // from the list, since their text depends on the installed database.
    QString text = QMimeDatabase().mimeTypeForName("text/plain").comment();
    const QStringList rows[] = {
        {"readme.txt#", "4 Mar 2024", "05:16:08", text, "1000", "300", "docs/", "70%"},
        {"empty.txt", "4 Mar 2024", "05:16:08", text, "0", "0", "", "0%"},
        {"stored.bin", "4 Mar 2024", "05:16:08", RowTexts(form, "stored.bin").value(3), "500", "500", "", "0%"},
        {"grown.dat", "31 Dec 1999", "23:59:58", RowTexts(form, "grown.dat").value(3), "1000", "1200", "", "-20%"},
        {"data.qqq", "4 Mar 2024", "05:16:08", ".QQQ-Files", "40", "10", "", "75%"},
        // no extension: the database's name when it knows the name, else "-Files"
        {"noext", "4 Mar 2024", "05:16:08", "-Files", "1", "1", "", "0%"},
        {"Makefile", "4 Mar 2024", "05:16:08", QMimeDatabase().mimeTypeForName("text/x-makefile").comment(), "1", "1",
         "", "0%"},
    };
    for (const QStringList& expected : rows)
        QCOMPARE(RowTexts(form, expected[0]), expected);
    // StripEncryptedMark takes the # off the caption to give the name again.
    QCOMPARE(StripEncryptedMark("readme.txt#"), QString("readme.txt"));
    // The first row has a non-null icon in its decoration role.
    QVERIFY(!form.LMDListBox1->Proxy()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(form.windowTitle(), "Movrel - [" + zip + "]");
}

// RatioPercent rounds 100 * (size - packed) / size half to even: 5 of 8 is 37.5, giving 38; 3 of 8
// is 62.5, giving 62; 1 of 8 gives 88; 7 of 8 gives 12. A size of 0 gives 0. The last row shows
// that the result needs 64 bits: (1 - 4294967295) * 100 / 1.
void MainformTest::RatioRoundsHalvesToEven()
{
    const struct {
        int64_t packed, size, ratio;
    } rows[] = {
        {300, 1000, 70},           {1200, 1000, -20},         {0, 0, 0},        {500, 500, 0},
        {5, 8, 38},                {3, 8, 62},                {1, 8, 88},       {7, 8, 12},
        {30000000, 100000000, 70}, {1, 4294967295, 100},      {4294967295, 1, -429496729400},
    };
    for (const auto& r : rows)
        QCOMPARE(RatioPercent(r.packed, r.size), r.ratio);
    // RatioText formats the same rounded value with a percent sign.
    QCOMPARE(RatioText(3, 8), QString("62%"));
}

// The pane shows the total size divided by 1024 and cut off, not rounded: 1023 gives 0 and 4095
// gives 3.
void MainformTest::TotalSizeIsTruncatedKilobytes()
{
    TAppEnv env;
    TMainform form;
    const struct {
        uint32_t size;
        const char* text;
    } rows[] = {{1023, "Total Unzipped Size: 0 KB"}, {2048, "Total Unzipped Size: 2 KB"}, {4095, "Total Unzipped Size: 3 KB"}};
    for (const auto& r : rows) {
        Open(form, env.WriteZip(QString("t%1.zip").arg(r.size), {Entry("a", 0, r.size)}));
        QCOMPARE(form.StatusBar1->SizePane->text(), QString(r.text));
    }
    // An archive with no entries still shows a number, 0 KB. With no archive open the pane shows
    // only the label.
    Open(form, env.WriteZip("none.zip", {}));
    QCOMPARE(form.StatusBar1->SizePane->text(), QString("Total Unzipped Size: 0 KB"));
    form.CloseArchive();
    QCOMPARE(form.StatusBar1->SizePane->text(), QString("Total Unzipped Size:"));
}

// The window is shown and exposed so that the header has geometry for the clicks.
void MainformTest::SortsByColumnTypeAndKeepsTheSortOnReopen()
{
    TAppEnv env;
    QString zip = env.WriteZip("sort.zip", {
        Entry("b.txt", 1, 9, 0, {2020, 1, 9, 10, 0, 0}),
        Entry("C.txt", 1, 100, 0, {2021, 2, 10, 9, 0, 0}),
        Entry("a.txt", 1, 10, 0, {2019, 12, 24, 11, 0, 0}),
    });
    TMainform form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Open(form, zip);
    QHeaderView* header = form.LMDListBox1->ReportView()->header();

    // Sizes 9, 100 and 10 sort as numbers into b, a, C. A second click on the same column turns
    // the order round.
    ClickHeader(form, TEntryRow::Size);  // as numbers, not as texts ("10" < "100" < "9")
    QCOMPARE(Captions(form), (QStringList{"b.txt", "a.txt", "C.txt"}));
    QCOMPARE(header->sortIndicatorSection(), int(TEntryRow::Size));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    ClickHeader(form, TEntryRow::Size);
    QCOMPARE(Captions(form), (QStringList{"C.txt", "a.txt", "b.txt"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The dates 24 Dec 2019, 9 Jan 2020 and 10 Feb 2021 sort as dates into a, b, C. The times
    // 09:00 (C), 10:00 (b) and 11:00 (a) then sort ascending, which shows that a newly clicked
    // column starts ascending.
    ClickHeader(form, TEntryRow::Date);  // as dates ("10 Feb 2021" < "24 Dec 2019" as texts)
    QCOMPARE(Captions(form), (QStringList{"a.txt", "b.txt", "C.txt"}));
    ClickHeader(form, TEntryRow::Time);
    QCOMPARE(Captions(form), (QStringList{"C.txt", "b.txt", "a.txt"}));

    // Two clicks leave the list sorted by Size descending, and reopening the same archive must
    // keep that sort.
    ClickHeader(form, TEntryRow::Size);
    ClickHeader(form, TEntryRow::Size);
    Open(form, zip);
    QCOMPARE(Captions(form), (QStringList{"C.txt", "a.txt", "b.txt"}));
    QCOMPARE(header->sortIndicatorSection(), int(TEntryRow::Size));

    // names that are numbers compare as numbers; others as texts
    Open(form, env.WriteZip("numbers.zip", {Entry("10", 1), Entry("9", 1), Entry("100", 1), Entry("b.txt", 1)}));
    // The header may already show Filename from before, so one more click is made when needed to
    // make the order ascending.
    ClickHeader(form, TEntryRow::Filename);
    if (header->sortIndicatorOrder() != Qt::AscendingOrder)
        ClickHeader(form, TEntryRow::Filename);
    QStringList numbers = Captions(form);
    // b.txt is removed because the test only checks the order of the numeric names among
    // themselves.
    numbers.removeAll("b.txt");
    QCOMPARE(numbers, (QStringList{"9", "10", "100"}));
}

void MainformTest::EnabledStatesAfterOpenCloseAndTimer()
{
    TAppEnv env;
    TMainform form;
    auto& a = form.A;
    const QList<QAction*> archive = {a.ExtractBut, a.AddBut, a.EditBut, a.ExecuteBut, a.Close1, a.SaveAs1,
                                     a.CopyZIPFile1, a.MoveZIPFile1, a.DeleteZIPFile1, a.ZIPInformation1, a.FixZIP1,
                                     a.MailZIP1, a.AddFiles1, a.RemoveFiles1, a.ExtractFiles1, a.Execute1, a.Edit1,
                                     a.ViewImage1, a.VirusScan1, a.UUEncode1, a.MakeEXEFile1, a.ZIPComment1,
                                     a.Execute2, a.AddFiles2, a.RemoveFiles2, a.ExtractFiles2, a.ViewImage2, a.Edit2};
    // Returns the object name of the first action whose enabled state differs, so a failure names
    // the action; an empty string means every one matched.
    auto enabled = [](const QList<QAction*>& actions, bool on) {
        for (QAction* x : actions)
            if (x->isEnabled() != on)
                return x->objectName();
        return QString();
    };
    // start
    QCOMPARE(enabled(archive, false), QString());
    QCOMPARE(enabled({a.New1, a.Open1, a.Exit1, a.NewBut, a.OpenBut, a.SelectAll1, a.SelectNone1, a.InvertSelection1}, true),
             QString());
    // The context menu's selection commands start disabled; they follow the selection only once
    // that menu has opened.
    QCOMPARE(enabled({a.SelectAll2, a.SelectNone2, a.InvertSelection2}, false), QString());

    Open(form, env.WriteZip("one.zip", {Entry("a.txt", 3)}));
    QCOMPARE(enabled(archive, true), QString());
    // Timer1Timer is called directly so that its effect is checked without waiting for the timer.
    form.Timer1Timer();  // the list has an entry: the timer changes nothing
    QCOMPARE(enabled(archive, true), QString());

    // For the archive named selfext.exe, ZIP Comment and Make EXE File are off while adding and
    // closing still work.
    Open(form, env.WriteZip("selfext.exe", {Entry("a.txt", 3)}));
    QCOMPARE(enabled({a.ZIPComment1, a.MakeEXEFile1}, false), QString());
    QVERIFY(a.AddFiles1->isEnabled() && a.Close1->isEnabled());

    a.Close1->trigger();
    QCOMPARE(enabled(archive, false), QString());
    QVERIFY(form.CurrentArchive.isEmpty());
    QCOMPARE(form.windowTitle(), QString("Movrel"));

    // an open archive without entries: within 500 ms the entry commands go
    Open(form, env.WriteZip("empty.zip", {}));
    QCOMPARE(enabled(archive, true), QString());
    // The timer switches the entry commands off in the background, so QTRY waits up to 3 seconds
    // for it.
    QTRY_VERIFY_WITH_TIMEOUT(!a.ExtractBut->isEnabled(), 3000);
    QCOMPARE(enabled({a.EditBut, a.ExecuteBut, a.ExtractBut, a.Execute1, a.Execute2, a.Edit1, a.Edit2, a.ViewImage1,
                      a.ViewImage2, a.ZIPInformation1, a.RemoveFiles1, a.RemoveFiles2, a.ExtractFiles1, a.ExtractFiles2},
                     false),
             QString());
    QCOMPARE(enabled({a.AddBut, a.AddFiles1, a.AddFiles2, a.Close1, a.SaveAs1, a.ZIPComment1}, true), QString());
}

// The list sorts to image.tiff, photo.jpg, readme.txt, and View Image follows the image type of
// the last selected row in that order. Selecting photo.jpg and readme.txt in either order
// therefore leaves it off.
void MainformTest::ViewImageFollowsTheLastSelectedRow()
{
    TAppEnv env;
    TMainform form;
    Open(form, env.WriteZip("pics.zip", {Entry("photo.jpg", 1), Entry("readme.txt", 1), Entry("image.tiff", 1)}));
    const struct {
        QStringList selected;
        bool viewImage;
    } rows[] = {
        {{"image.tiff"}, true},
        {{"photo.jpg", "readme.txt"}, false},  // readme.txt comes last in the list
        {{"readme.txt", "photo.jpg"}, false},
        {{}, false},
        {{"photo.jpg"}, true},
    };
    for (const auto& r : rows) {
        SelectCaptions(form, r.selected);
        // Emitting aboutToShow runs each menu's update without opening the menu.
        emit form.ActionsMenu->aboutToShow();
        QCOMPARE(form.A.ViewImage1->isEnabled(), r.viewImage);
        emit form.ListPopup->aboutToShow();
        QCOMPARE(form.A.ViewImage2->isEnabled(), r.viewImage);
        QVERIFY(form.A.SelectAll1->isEnabled() && form.A.SelectAll2->isEnabled());
    }
    // once a menu has opened, F5 follows the selection without another opening
    SelectCaptions(form, {"readme.txt"});
    QVERIFY(!form.A.ViewImage1->isEnabled() && !form.A.ViewImage2->isEnabled());
    SelectCaptions(form, {"image.tiff"});
    QVERIFY(form.A.ViewImage1->isEnabled() && form.A.ViewImage2->isEnabled());

    // an empty list: the selection commands go, the menu's View Image keeps its state
    form.A.ViewImage1->setEnabled(true);
    Open(form, env.WriteZip("empty.zip", {}));
    emit form.ActionsMenu->aboutToShow();
    emit form.ListPopup->aboutToShow();
    QVERIFY(form.A.ViewImage1->isEnabled());
    QVERIFY(!form.A.ViewImage2->isEnabled());
    QVERIFY(!form.A.SelectAll1->isEnabled() && !form.A.InvertSelection2->isEnabled());
}

void MainformTest::SelectionCommands()
{
    TAppEnv env;
    TMainform form;
    Open(form, env.WriteZip("sel.zip", {Entry("a", 1), Entry("b", 1), Entry("c", 1)}));
    auto selected = [&] {
        QStringList out;
        for (int r : form.LMDListBox1->SelectedViewRows())
            out << form.LMDListBox1->CaptionAt(r);
        return out;
    };
    form.A.SelectAll1->trigger();
    QCOMPARE(selected(), (QStringList{"a", "b", "c"}));
    // Triggering a disabled action does nothing, so the selection is still all three rows.
    form.A.SelectNone2->trigger();  // disabled until the context menu first opens
    QCOMPARE(selected(), (QStringList{"a", "b", "c"}));
    emit form.ListPopup->aboutToShow();
    form.A.SelectNone2->trigger();
    QCOMPARE(selected(), QStringList());
    SelectCaptions(form, {"b"});
    form.A.InvertSelection1->trigger();
    QCOMPARE(selected(), (QStringList{"a", "c"}));
}

// The recent list keeps five slots. An existing name moves to the front, a new name pushes the
// last one out, and the comparison respects case, so A.ZIP and a.zip are both kept.
void MainformTest::RecentListOrder()
{
    const struct {
        QStringList before;
        QString name;
        QStringList after;
    } rows[] = {
        {{"C", "B", "A", "", ""}, "C", {"C", "B", "A", "", ""}},
        {{"C", "B", "A", "", ""}, "A", {"A", "C", "B", "", ""}},
        {{"E", "D", "C", "B", "A"}, "F", {"F", "E", "D", "C", "B"}},
        {{"E", "D", "C", "B", "A"}, "B", {"B", "E", "D", "C", "A"}},
        {{"a.zip", "", "", "", ""}, "A.ZIP", {"A.ZIP", "a.zip", "", "", ""}},
    };
    for (const auto& r : rows) {
        QStringList list = r.before;
        UpdateRecent(list, r.name);
        QCOMPARE(list, r.after);
    }
    // RecentName trims leading and trailing white space but keeps the spaces inside the path.
    QCOMPARE(RecentName(" \t/x/a b.zip \n"), QString("/x/a b.zip"));

    TAppEnv env;
    QStringList zips;
    for (const char* n : {"A.zip", "B.zip", "C.zip", "a.zip", "E.zip", "F.zip"})
        zips << env.WriteZip(n, {Entry("x", 1)});
    {
        TMainform form;
        for (int i : {0, 1, 2})
            Open(form, zips[i]);
        QCOMPARE(form.RecentArchives(), (QStringList{zips[2], zips[1], zips[0], "", ""}));
        // Opening the archive that is already first twice more leaves it first and adds no copy.
        Open(form, zips[0]);
        Open(form, zips[0]);
        QCOMPARE(form.RecentArchives(), (QStringList{zips[0], zips[2], zips[1], "", ""}));
        for (int i : {3, 4, 5})
            Open(form, zips[i]);
        QCOMPARE(form.RecentArchives(), (QStringList{zips[5], zips[4], zips[3], zips[0], zips[2]}));
        QCOMPARE(form.A.Recent[3]->text(), zips[0]);
        // The slots are stored as last1 to last5, with last1 the newest.
        QCOMPARE(ReadString("last1"), zips[5]);
        QCOMPARE(ReadString("last5"), zips[2]);

        // a recent item opens its archive and forgets the password
        form.KestroZip1.Password = "secret";
        form.EnterPwd->Edit1->setText("secret");
        form.A.Recent[4]->trigger();
        QCOMPARE(form.CurrentArchive, zips[2]);
        QVERIFY(form.KestroZip1.Password.empty());
        QVERIFY(form.EnterPwd->Edit1->text().isEmpty());
    }
    // A new form reads back the list written by the first one, with zips[2] moved to the front by
    // its recent item.
    TMainform next;
    QCOMPARE(next.RecentArchives(), (QStringList{zips[2], zips[5], zips[4], zips[3], zips[0]}));
}

// Qt reads & in menu text as a mnemonic marker, so the name shows with && in place of each &.
void MainformTest::RecentItemsOfDeletedArchivesAreHiddenButKept()
{
    TAppEnv env;
    QString a = env.WriteZip("a.zip", {Entry("x", 1)});
    QString b = env.WriteZip("b & c.zip", {Entry("x", 1)});
    TMainform form;
    Open(form, a);
    Open(form, b);
    QCOMPARE(form.A.Recent[0]->text(), QString(b).replace("&", "&&"));
    QFile::remove(a);
    // After a.zip is deleted, its item is hidden while the file menu opens; the third item is
    // hidden because its slot is empty. The stored list still holds a.zip in slot 2.
    emit form.FileMenu->aboutToShow();
    QVERIFY(form.A.Recent[0]->isVisible());
    QVERIFY(!form.A.Recent[1]->isVisible());
    QVERIFY(!form.A.Recent[2]->isVisible());
    // The Open button's drop-down builds its own recent items and hides the deleted archive in the
    // same way.
    emit form.OpenPopup->aboutToShow();
    QCOMPARE(form.A.DropRecent[0]->text(), QString(b).replace("&", "&&"));
    QVERIFY(form.A.DropRecent[0]->isVisible() && !form.A.DropRecent[1]->isVisible());
    QCOMPARE(form.RecentArchives().value(1), a);
    form.A.DropRecent[0]->trigger();
    QCOMPARE(form.CurrentArchive, b);
}

// TAppEnv starts with no settings, so ShowOutput is missing before the first form is made.
void MainformTest::FirstStartWritesTheDefaults()
{
    TAppEnv env;
    QVERIFY(!ReadBool("ShowOutput"));
    TMainform form;
    form.show();
    QCOMPARE(ReadBool("ShowOutput"), std::optional<bool>(true));
    QCOMPARE(ReadBool("AddDocs2StartMenu"), std::optional<bool>(true));
    QCOMPARE(ReadBool("ShowToolbars"), std::optional<bool>(true));
    QString temp = QDir::tempPath() + "/";
    QCOMPARE(ReadString("ExpDir"), temp);
    QCOMPARE(form.ExpDir, temp);
    // A last1 value is written even though the recent list is still empty, and every recent item
    // stays hidden.
    QVERIFY(ValueExists(LOCAL_MACHINE, kProductKey, "last1"));
    for (QAction* r : form.A.Recent)
        QVERIFY(!r->isVisible());
    QVERIFY(!form.A.RecentSep->isVisible());
    QCOMPARE(form.LMDListBox1->ViewStyle(), TEntryList::vsReport);
    QVERIFY(form.A.Details1->isChecked());
    QVERIFY(form.Toolbar971->isVisible());
    QCOMPARE(form.StatusBar1->HintPane->text(), QString("Movrel"));
    QCOMPARE(form.KestroZip1.OverwriteMode, Always);
    QVERIFY(form.KestroZip1.KeepZipOpen);
    QCOMPARE(QString::fromStdString(form.KestroZip1.TempPath), temp);

    // a user's work folder stays while the booleans are there
    WriteString("ExpDir", env.Path("work") + "/");
    TMainform second;
    QCOMPARE(second.ExpDir, env.Path("work") + "/");
}

// Settings are written when the form is destroyed at the end of this block. The geometry is read
// after processEvents so that it includes the resize.
void MainformTest::SettingsWrittenAtExitAreReadAtNextStart()
{
    TAppEnv env;
    QString zip = env.WriteZip("k.zip", {Entry("a", 1)});
    QFont font(QStringLiteral("DejaVu Serif"), 13);
    font.setItalic(true);
    QRect geometry;
    {
        TMainform form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Open(form, zip);
        form.A.List1->trigger();
        form.LMDListBox1->setFont(font);
        form.LMDListBox1->SetSort(TEntryRow::Packed, false);
        form.LMDListBox1->ReportView()->header()->resizeSection(TEntryRow::Type, 211);
        form.LMDListBox1->ReportView()->header()->moveSection(TEntryRow::Ratio, 1);
        form.LMDListBox1->SetExtendedStyles(TEntryList::lvxGridLines | TEntryList::lvxFullRowSelect);
        form.NewDialog->SetInitialDir("/new/dir");
        form.SaveDialog1->SetInitialDir("/save/dir");
        form.resize(700, 500);
        QApplication::processEvents();
        geometry = form.geometry();
    }
    // The view style is stored as the text of its name. Columns exists with an empty value: the
    // value_or fallback tells a missing value apart from an empty one.
    QCOMPARE(ReadText(LOCAL_MACHINE, kProductKey, "ViewStyle").value_or(""), QString("vsList"));
    QVERIFY(!ValueExists(LOCAL_MACHINE, kProductKey, "OfficeTb"));  // load-only
    QCOMPARE(ReadText(LOCAL_MACHINE, kProductKey, "Columns").value_or("<none>"), QString());

    TMainform form;
    QCOMPARE(form.LMDListBox1->ViewStyle(), TEntryList::vsList);
    QVERIFY(form.A.List1->isChecked());
    QCOMPARE(form.LMDListBox1->font().family(), QString("DejaVu Serif"));
    QCOMPARE(form.LMDListBox1->font().pointSize(), 13);
    QVERIFY(form.LMDListBox1->font().italic());
    QCOMPARE(form.LMDListBox1->SortColumn(), int(TEntryRow::Packed));
    QVERIFY(!form.LMDListBox1->SortAscending());
    QCOMPARE(form.LMDListBox1->ColumnSizes().value(TEntryRow::Type), 211);
    QCOMPARE(form.LMDListBox1->ColumnOrder().value(1), int(TEntryRow::Ratio));
    QCOMPARE(form.LMDListBox1->ExtendedStyles(), TEntryList::lvxGridLines | TEntryList::lvxFullRowSelect);
    QCOMPARE(form.NewDialog->InitialDir(), QString("/new/dir"));
    QCOMPARE(form.SaveDialog1->InitialDir(), QString("/save/dir"));
    QCOMPARE(form.geometry(), geometry);
    QCOMPARE(form.RecentArchives().value(0), zip);
}

// Answering No or Cancel both leave no archive open, keep the bare title and add nothing to the
// recent list.
void MainformTest::MissingArchiveAsksToCreateIt()
{
    TAppEnv env;
    QString name = env.Path("new.zip");
    TMainform form;
    for (auto button : {QMessageBox::No, QMessageBox::Cancel}) {
        TModalAnswer answer([button](QWidget* box) { ClickButton(box, button); });
        Open(form, name);
        QVERIFY(answer.Answered());
        QCOMPARE(answer.Title(), QString("Create New ZIP"));
        QCOMPARE(answer.Text(), QString("The specified file does not exist do you wish to create it?"));
        QVERIFY(form.CurrentArchive.isEmpty());
        QCOMPARE(form.windowTitle(), QString("Movrel"));
        QVERIFY(!form.A.Close1->isEnabled());
        QCOMPARE(form.RecentArchives().value(0), QString());
    }

    TModalAnswer yes([](QWidget* box) { ClickButton(box, QMessageBox::Yes); });
    Open(form, name);
    QVERIFY(yes.Answered());
    // noMore is installed before the queued events run, so any error box that came after creating
    // the archive would be seen by it.
    TModalAnswer noMore([](QWidget* box) { ClickButton(box, QMessageBox::Ok); });
    QApplication::processEvents();
    QCOMPARE(form.CurrentArchive, name);
    QCOMPARE(form.windowTitle(), "Movrel - [" + name + "]");
    QCOMPARE(form.LMDListBox1->RowCount(), 0);
    QVERIFY(form.A.AddFiles1->isEnabled());
    QCOMPARE(form.RecentArchives().value(0), name);
    QCOMPARE(QString::fromStdString(form.KestroZip1.ZipName()), name);
    // Only the name is taken: no file is written until something is added.
    QVERIFY(!QFile::exists(name));
    QVERIFY(!noMore.Answered());  // no error message
}

void MainformTest::CommandLineArgumentsNameOneArchive()
{
    TAppEnv env;
    QString zip = env.WriteZip("dir with space/big archive.zip", {Entry("a", 1), Entry("b", 1)});
    TMainform form;
    // The path has spaces, so it arrives as several arguments and is joined back into one name.
    // Opening it also makes its folder the current folder.
    form.SetCommandLine(zip.split(' '));
    form.show();
    QCOMPARE(form.CurrentArchive, zip);
    QCOMPARE(form.LMDListBox1->RowCount(), 2);
    QCOMPARE(QDir::currentPath(), env.Path("dir with space"));

    // a relative name becomes a full path
    QDir::setCurrent(env.Path());
    TMainform relative;
    // The joined relative name is resolved against the current folder, giving the same full path.
    relative.SetCommandLine({"dir", "with", "space/big", "archive.zip"});
    relative.show();
    QCOMPARE(relative.CurrentArchive, zip);
}

void MainformTest::CommentIndicatorFollowsTheComment()
{
    TAppEnv env;
    TMainform form;
    Open(form, env.WriteZip("c.zip", {Entry("a", 1)}, "an archive comment"));
    // isVisibleTo checks the button against the form, which does not need the form to be shown.
    QVERIFY(form.StatusBar1->CommentButton->isVisibleTo(&form));
    QCOMPARE(form.StatusBar1->CommentButton->toolTip(), QString("View zip comment"));
    Open(form, env.WriteZip("n.zip", {Entry("a", 1)}));
    QVERIFY(!form.StatusBar1->CommentButton->isVisibleTo(&form));
}

void MainformTest::IncompleteArchiveAsksHowToRead()
{
    TAppEnv env;
    // The archive has no end record. Cancel leaves the list empty without an error, and OK reads
    // the entries from the local headers.
    QString zip = QString::fromStdString(movrel::test::TestData("made/truncated_no_eocd.zip"));
    TMainform form;
    {
        TModalAnswer cancel([](QWidget* w) { qobject_cast<TIncompleteZipDlg*>(w)->CancelBtn->click(); });
        Open(form, zip);
        QVERIFY(cancel.Answered());
        QCOMPARE(form.LMDListBox1->RowCount(), 0);  // part of a set: nothing listed, no error
    }
    TModalAnswer ok([](QWidget* w) { qobject_cast<TIncompleteZipDlg*>(w)->OKBtn->click(); });
    Open(form, zip);
    QVERIFY(ok.Answered());
    QVERIFY(form.LMDListBox1->RowCount() > 0);  // read from the local headers
}

void MainformTest::StatusPanesSplitSixtyForty()
{
    TAppEnv env;
    TMainform form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Odd widths make 60 and 40 percent fall on fractions, so the rounding of each pane's width is
    // checked. The progress bar takes the same width as the size pane.
    for (int width : {577, 801, 1003}) {
        form.resize(width, 400);
        QApplication::processEvents();
        int w = form.StatusBar1->width();
        QCOMPARE(form.StatusBar1->HintPane->width(), int(std::lround(w * 0.6)));
        QCOMPARE(form.StatusBar1->SizePane->width(), int(std::lround(w * 0.4)));
        QCOMPARE(form.StatusBar1->ProgressBar1->width(), int(std::lround(w * 0.4)));
    }
    // Hovering an action and showing its status text puts the action's status tip into the hint
    // pane.
    emit form.A.Open1->hovered();
    form.A.Open1->showStatusText(&form);
    QCOMPARE(form.StatusBar1->HintPane->text(), QString("Open ZIP File"));
}

void MainformTest::ZipInformationShowsTheSums()
{
    TAppEnv env;
    const struct {
        std::vector<CraftEntry> entries;
        // Kilobytes are bytes / 1024 with two decimals, right-aligned: 1500 gives 1.46. The ratio
        // rounds like RatioPercent: 2500 saved of 4000 is 62.5, giving 62, and 88000000 of
        // 110000010 is about 79.99999, giving 80. The second row holds an encrypted entry, so
        // Encrypted shows True.
        QStringList values;  // compressed, uncompressed, ratio, files, level, encrypted
    } rows[] = {
        {{Entry("a", 400, 1000), Entry("b", 1100, 3000)},
         {"1500 Bytes -->     1.46 KB", "4000 Bytes -->     3.91 KB", "62 %", "2", "6", "False"}},
        {{Entry("big", 22000000, 110000000), Entry("s", 10, 10, 1)},
         {"22000010 Bytes --> 21484.38 KB", "110000010 Bytes --> 107421.88 KB", "80 %", "2", "6", "True"}},
    };
    int n = 0;
    for (const auto& r : rows) {
        QString zip = env.WriteZip(QString("info%1.zip").arg(n++), r.entries);
        // A new form for each row keeps the earlier archive's state out of the next one.
        TMainform form;
        Open(form, zip);
        QStringList seen;
        TModalAnswer answer([&](QWidget* w) {
            auto* info = qobject_cast<TInfoForm*>(w);
            // Only the information dialog is read; any other window is left as it is.
            if (!info)
                return;
            seen << info->FilenameValue->text() << info->CompressedValue->text() << info->UncompressedValue->text()
                 << info->RatioValue->text() << info->FilesValue->text() << info->LevelValue->text()
                 << info->EncryptedValue->text();
            info->OKBtn->click();
        });
        form.A.ZIPInformation1->trigger();
        QVERIFY(answer.Answered());
        QCOMPARE(seen, QStringList{zip} + r.values);
    }
}

void MainformTest::AesEntriesAreMarkedAndTheirMethodShown()
{
    TAppEnv env;
    // The AES entry gets method kMethodAes and the field's bytes as its central extra data. It is
    // flagged encrypted, so its caption gets the # mark.
    TAesField field;  // AE-2, AES-256, deflated inside
    CraftEntry aes = Entry("secret.txt", 60, 100, 1);
    aes.method = kMethodAes;
    aes.centralExtra = AesFieldBytes(field);
    CraftEntry plain = Entry("plain.txt", 10, 10);
    QString zip = env.WriteZip("aes.zip", {aes, plain});
    TMainform form;
    Open(form, zip);
    QVERIFY(!RowTexts(form, "secret.txt#").isEmpty());
    QVERIFY(!RowTexts(form, "plain.txt").isEmpty());
    QString methods;
    TModalAnswer answer([&](QWidget* w) {
        if (auto* info = qobject_cast<TInfoForm*>(w)) {
            methods = info->MethodsValue->text();
            info->OKBtn->click();
        }
    });
    form.A.ZIPInformation1->trigger();
    QVERIFY(answer.Answered());
    // Each method in use is listed once and separated by "; ". For the AES entry the text gives
    // its key strength and the method used inside it.
    QCOMPARE(methods, QString("AES-256, Deflated; Stored"));
}

void MainformTest::ViewStyleCommandsMoveTheCheckMark()
{
    TAppEnv env;
    TMainform form;
    const struct {
        QAction* action;
        TEntryList::TViewStyle style;
    } rows[] = {{form.A.LargeIcons1, TEntryList::vsIcon},
                {form.A.SmallIcons1, TEntryList::vsSmallIcon},
                {form.A.List1, TEntryList::vsList},
                {form.A.Details1, TEntryList::vsReport}};
    // Each view command sets its style and leaves the check mark on that command alone.
    for (const auto& r : rows) {
        r.action->trigger();
        QCOMPARE(form.LMDListBox1->ViewStyle(), r.style);
        for (const auto& other : rows)
            QCOMPARE(other.action->isChecked(), other.action == r.action);
    }

    // View Toolbar hides the toolbar and keeps the choice
    form.show();
    form.A.ViewToolbar1->trigger();
    QVERIFY(!form.Toolbar971->isVisible());
    QCOMPARE(ReadBool("ShowToolbars"), std::optional<bool>(false));
    emit form.ToolsMenu->aboutToShow();
    QVERIFY(!form.A.ViewToolbar1->isChecked());
}

namespace {

// The tooltip the view shows when the mouse rests on the row of caption
// (empty when it shows none).
QString TipOf(TMainform& form, const QString& caption)
{
    // Any earlier tip is hidden and waited for, so a tip seen afterwards can only come from this
    // row. "(no row)" tells a missing caption apart from a row that shows no tip.
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
    TEntryList* list = form.LMDListBox1;
    QAbstractItemView* view = list->CurrentView();
    for (int r = 0; r < list->RowCount(); ++r) {
        if (list->CaptionAt(r) != caption)
            continue;
        QModelIndex index = list->Proxy()->index(r, 0);
        // The row is scrolled into view first, otherwise its rectangle could lie outside the
        // viewport and the tooltip event would land on nothing.
        view->scrollTo(index);
        QPoint at = view->visualRect(index).center();
        QHelpEvent tip(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &tip);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    return QStringLiteral("(no row)");
}

}  // namespace

void MainformTest::EveryViewShowsNamesAndTipsTheCutOnes()
{
    TAppEnv env;
    const QString longName = "a very long file name that no cell of any view is wide enough to show.txt";
    QString zip = env.WriteZip("names.zip", {Entry("readme.txt", 1), Entry("notes.md", 1), Entry(longName.toStdString(), 1)});
    TMainform form;
    form.resize(700, 500);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Open(form, zip);
    // Text widths are measured with the list's own font, the one the views draw with.
    const QFontMetrics metrics(form.LMDListBox1->font());
    for (QAction* style : {form.A.LargeIcons1, form.A.SmallIcons1, form.A.List1, form.A.Details1}) {
        style->trigger();
        QApplication::processEvents();
        QAbstractItemView* view = form.LMDListBox1->CurrentView();
        const QString which = style->text();
        // a short name has room for all its letters, and no tip
        for (const QString& name : {QString("readme.txt"), QString("notes.md")}) {
            int row = -1;
            for (int r = 0; r < form.LMDListBox1->RowCount(); ++r)
                if (form.LMDListBox1->CaptionAt(r) == name)
                    row = r;
            QRect cell = view->visualRect(form.LMDListBox1->Proxy()->index(row, 0));
            // The cell must be wider than the name's full text width, so no letters are cut off,
            // and a name that fits shows no tip.
            QVERIFY2(cell.width() > metrics.horizontalAdvance(name), qPrintable(which + ": " + name));
            QVERIFY2(TipOf(form, name).isEmpty(), qPrintable(which + ": " + name));
        }
        // a name that is cut off shows whole in its tip
        QCOMPARE(TipOf(form, longName), longName);
    }
}

// Each look option is checked in the icon view and in the report view, since the two are different
// item views.
void MainformTest::LookOptionsWorkInEveryView()
{
    TAppEnv env;
    QString zip = env.WriteZip("look.zip", {Entry("one.txt", 1), Entry("two.txt", 1), Entry("three.txt", 1)});
    TMainform form;
    Open(form, zip);
    TEntryList* list = form.LMDListBox1;
    for (QAction* style : {form.A.LargeIcons1, form.A.Details1}) {
        style->trigger();
        QAbstractItemView* view = list->CurrentView();
        const int normal = view->verticalScrollBar()->sizeHint().width();
        // With the flat scroll bar both bars hint 10 pixels across. Track select makes the item
        // under the mouse the selection and shows a pointing-hand cursor.
        list->SetExtendedStyles(TEntryList::lvxFlatScrollBar | TEntryList::lvxTrackSelect);
        // the flat bar: narrow, without arrow buttons
        QCOMPARE(view->verticalScrollBar()->sizeHint().width(), 10);
        QCOMPARE(view->horizontalScrollBar()->sizeHint().height(), 10);
        // hot tracking: the item the mouse rests on becomes the selection
        list->SelectNone();
        QModelIndex two;
        for (int r = 0; r < list->RowCount(); ++r)
            if (list->CaptionAt(r) == "two.txt")
                two = list->Proxy()->index(r, 0);
        emit view->entered(two);
        // QTRY waits because the selection may follow the hover only after a delay.
        QTRY_COMPARE(list->SelectedViewRows(), QList<int>{two.row()});
        QCOMPARE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        // Clearing the styles brings back the normal scroll bar width. With tracking off, waiting
        // 700 ms after a hover still selects nothing.
        list->SetExtendedStyles({});
        QCOMPARE(view->verticalScrollBar()->sizeHint().width(), normal);
        list->SelectNone();
        emit view->entered(two);
        QTest::qWait(700);
        QVERIFY(list->SelectedViewRows().isEmpty());  // without it, resting selects nothing
    }
}

void MainformTest::WhatCouldNotBeReadIsSaid()
{
    TAppEnv env;
    // the second central header damaged: the end record counts three
    std::string bytes = movrel::test::CraftZip({Entry("a.txt", 3), Entry("b.txt", 3), Entry("c.txt", 3)});
    // The search for the second "PK\x01\x02" signature starts 4 bytes past the first one.
    // Overwriting the signature's last byte means that header is no longer recognised, and only
    // a.txt is listed.
    size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
    bytes[second + 3] = 9;
    QString damaged = env.WriteFile("damaged.zip", QByteArray::fromStdString(bytes));
    // no end record and nothing that looks like an entry
    QString noise = env.WriteFile("noise.zip", QByteArray(3000, 'n'));
    QString fine = env.WriteZip("fine.zip", {Entry("a.txt", 3)});
    QString empty = env.WriteZip("empty.zip", {});
    const struct {
        QString zip;
        const char* said;  // empty: nothing is said
        int rows;
    } rows[] = {{damaged, "counts 3 entries", 1}, {noise, "no entry was found", 0}, {fine, "", 1}, {empty, "", 0}};
    for (const auto& r : rows) {
        TMainform form;
        // The incomplete-archive dialog is answered with OK so that whatever can be read is read.
        // Every other box is closed with Ok, and its text is kept in Boxes for the check below.
        movrel::test::TModalScript script([](QWidget* w, int) {
            if (auto* inc = qobject_cast<TIncompleteZipDlg*>(w))
                return inc->OKBtn->click();  // read what can be read
            ClickButton(w, QMessageBox::Ok);
        });
        Open(form, r.zip);
        QCOMPARE(form.LMDListBox1->RowCount(), r.rows);
        const QString said = script.Boxes().join('\n');
        // When no message is expected, any box text fails the test. Otherwise the text must name
        // the archive and say why not all of it could be read.
        if (QString(r.said).isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said.contains("Not all of " + r.zip + " could be read") && said.contains(r.said), qPrintable(said));
    }
}

QTEST_MAIN(MainformTest)
#include "MainformTest.moc"
