// The writer with worker threads: the archive is byte for byte the one a
// single thread writes (for every level, encrypted or not, for add,
// update, freshen, replace and multi-volume output, with empty, huge and
// many tiny files), the events come in the same order, and a cancel in the
// middle leaves the old archive and no temporary file.
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroZip.h"
#include "RandomBytes.h"
#include "TestSupport.h"
#include "WriterSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sys/stat.h>

namespace movrel::test {
namespace {

// Every source file is stamped with this time, so the date fields agree between runs.
constexpr std::time_t kT0 = kWriterT0;

// The encryption headers' random bytes from a seeded generator while the
// object lives, so that two runs draw the same bytes in the same order.
class TSeededRandom {
public:
    // While this object lives, each request for random bytes is filled from gen_ and reported as a
    // success.
    TSeededRandom()
    {
        SetRandomBytesHook([this](std::span<uint8_t> out) {
            for (uint8_t& b : out)
                b = uint8_t(gen_());
            return true;
        });
    }
    // Removing the hook gives later code the ordinary random source again. Each archive build
    // makes its own instance, so every build draws the sequence from seed 2024 from its start.
    ~TSeededRandom() { SetRandomBytesHook(nullptr); }

private:
    std::mt19937 gen_{2024};
};

// Builds compressible text from short numbered lines and cuts it to exactly size bytes; the same
// seed always gives the same bytes. A size of 0 skips the loop and returns an empty string.
std::string TextBytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < size)
        s += "entry " + std::to_string(gen() % 5000) + " holds " + std::to_string(gen() % 97) + "\n";
    s.resize(size);
    return s;
}

// Raw generator output, which deflate cannot shrink; it is used to exercise stored entries.
std::string RandomBytesOf(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

enum class Tree { Mixed, Empty, Huge, Tiny };

FileTree MakeFiles(Tree kind)
{
    FileTree t;
    switch (kind) {
    case Tree::Mixed:
        t["a.txt"] = TextBytes(300000, 1);
        t["sub/b.bin"] = RandomBytesOf(70000, 2);  // stored: deflate does not make it smaller
        t["sub/deeper/c.txt"] = TextBytes(5000, 3);
        t["empty"] = "";
        t["d.txt"] = TextBytes(1200000, 4);
        break;
    case Tree::Empty:
        for (int i = 0; i < 5; ++i)
            t["e" + std::to_string(i)] = "";
        break;
    case Tree::Huge:
        // past the memory a waiting entry may hold: kept in a temporary file
        t["huge.txt"] = TextBytes(20 << 20, 5);
        t["noise.bin"] = RandomBytesOf(10 << 20, 6);
        t["small.txt"] = "small";
        break;
    case Tree::Tiny:
        // File sizes run from 0 to 36 bytes. Every i that is a multiple of 37 (0, 37, … 370) gives
        // an empty file, 11 of them in all.
        for (int i = 0; i < 400; ++i)
            t["tiny/" + std::to_string(i) + ".txt"] = TextBytes(size_t(i % 37), unsigned(i));
        break;
    }
    return t;
}

enum class Action { Add, Update, Freshen, Replace };

// One scenario. Add and Update both map to zaUpdate in Configure; they differ only in that Update
// starts from a base archive.
struct IdentityCase {
    const char* title;
    Tree tree;
    int level;
    bool storeOnly;
    std::string password;
    TZipEncryption encryption;
    bool flat;
    Action action;
    TMultiMode multi;
};

// Ten level cases, 0 to 9, plus seventeen named ones make 27 cases.
std::vector<IdentityCase> IdentityCases()
{
    std::vector<IdentityCase> cases;
    for (int level = 0; level <= 9; ++level)
        cases.push_back({"level", Tree::Mixed, level, false, "", zeTraditional, false, Action::Add, mmNone});
    cases.push_back({"stored", Tree::Mixed, 6, true, "", zeTraditional, false, Action::Add, mmNone});
    cases.push_back({"traditional", Tree::Mixed, 6, false, "pw", zeTraditional, false, Action::Add, mmNone});
    cases.push_back({"traditional stored", Tree::Mixed, 1, true, "pw", zeTraditional, false, Action::Add, mmNone});
    cases.push_back({"aes128", Tree::Mixed, 9, false, "pw", zeAes128, false, Action::Add, mmNone});
    cases.push_back({"aes256", Tree::Mixed, 1, false, "pw", zeAes256, false, Action::Add, mmNone});
    cases.push_back({"flat", Tree::Mixed, 6, false, "", zeTraditional, true, Action::Add, mmNone});
    cases.push_back({"update", Tree::Mixed, 6, false, "", zeTraditional, false, Action::Update, mmNone});
    cases.push_back({"update encrypted", Tree::Mixed, 6, false, "pw", zeTraditional, false, Action::Update, mmNone});
    cases.push_back({"freshen", Tree::Mixed, 6, false, "", zeTraditional, false, Action::Freshen, mmNone});
    cases.push_back({"replace aes", Tree::Mixed, 2, false, "pw", zeAes256, false, Action::Replace, mmNone});
    cases.push_back({"blocks", Tree::Mixed, 6, false, "", zeTraditional, false, Action::Add, mmBlocks});
    cases.push_back({"spanned", Tree::Mixed, 6, false, "pw", zeTraditional, false, Action::Add, mmSpan});
    cases.push_back({"empty files", Tree::Empty, 6, false, "pw", zeTraditional, false, Action::Add, mmNone});
    cases.push_back({"huge", Tree::Huge, 1, false, "pw", zeAes128, false, Action::Add, mmNone});
    cases.push_back({"huge stored", Tree::Huge, 6, true, "", zeTraditional, false, Action::Add, mmNone});
    cases.push_back({"many tiny", Tree::Tiny, 6, false, "", zeTraditional, false, Action::Add, mmNone});
    cases.push_back({"many tiny update", Tree::Tiny, 9, false, "pw", zeTraditional, false, Action::Update, mmNone});
    return cases;
}

class WriterThreads : public ::testing::Test {
protected:
    TempDir dir;
    // Starts as the temporary folder; each case points it at its own subfolder.
    std::string root = dir.Path();  // the case's folder

    std::string Src() const { return root + "/src"; }

    // Flat cases store no paths; the others store paths relative to src. Freshen and Replace map
    // to their own actions, and everything else maps to zaUpdate.
    void Configure(TKestroZip& z, const IdentityCase& c, unsigned threads, const std::string& archive) const
    {
        z.DoProcessMessages = false;
        z.Threads = threads;
        z.SetZipName(archive);
        z.PackLevel = c.level;
        z.StoreOnly = c.storeOnly;
        z.Password = c.password;
        z.Encryption = c.encryption;
        if (c.flat) {
            z.SetStorePaths(false);
        } else {
            z.SetRelativePaths(true);
            z.SetRootDir(Src());
        }
        z.FilesList = {">" + Src() + "/*"};
        z.ZipAction = c.action == Action::Freshen ? zaFreshen : c.action == Action::Replace ? zaReplace : zaUpdate;
    }

    // The archive the case makes with this many threads: the bytes of its
    // volumes one after the other.
    std::string Run(const IdentityCase& c, unsigned threads, const std::string& base)
    {
        // Each thread count writes into its own folder (t1, t2, t4), so the runs never share
        // files.
        std::string out = root + "/t" + std::to_string(threads);
        ForceDirectories(out);
        std::string archive = out + "/a.zip";
        if (!base.empty())
            WriteFile(archive, base);
        // A fresh seeded source per run means each thread count encrypts with the same random
        // header bytes.
        TSeededRandom random;
        TKestroZip z;
        Configure(z, c, threads, archive);
        z.MultiZipInfo().MultiMode = c.multi;
        // Blocks of 200000 bytes for both the first and the later volumes. For spanned output, the
        // free-space hook reports 300000 bytes on every disk.
        z.MultiZipInfo().FirstBlockSize = z.MultiZipInfo().BlockSize = 200000;
        std::vector<std::string> volumes;
        // Each new volume is named v<n>.zip in the run's folder.
        z.OnGetNextDisk = [&](TKestroUnZip*, int n, std::string& name) {
            name = out + "/v" + std::to_string(n) + ".zip";
            volumes.push_back(name);
        };
        if (c.multi == mmSpan)
            SetDiskFreeSpaceHook([](const std::string&) { return uint64_t(300000); });
        z.AddFiles();
        SetDiskFreeSpaceHook(nullptr);
        std::string bytes;
        // Concatenates the name, a colon and the contents of every file left in the folder, so a
        // difference in volume count or naming also fails the comparison.
        for (const std::string& name : FolderEntries(out))
            bytes += name + ":" + ReadFile(out + "/" + name);
        return bytes;
    }
};

TEST_F(WriterThreads, ArchivesAreByteIdenticalWithOneTwoAndFourThreads)
{
    int number = 0;
    for (const IdentityCase& c : IdentityCases()) {
        SCOPED_TRACE(std::string(c.title) + " level " + std::to_string(c.level));
        // Each case gets its own folder, numbered from 0.
        root = dir / ("case" + std::to_string(number++));
        FileTree tree = MakeFiles(c.tree);
        MakeTree(Src(), tree);
        // A shared timestamp keeps the date fields identical across all three runs.
        for (const auto& [name, content] : tree)
            SetMTime(Src() + "/" + name, kT0);
        std::string base;
        // The base archive is built once with a single thread and fed unchanged to all three runs.
        // Then every other file, in the tree's name order starting with the first, gets "changed"
        // appended and a time two hours later. new.txt is added with the base time.
        if (c.action != Action::Add) {
            // the archive before: every file, one thread; then half the files are newer
            IdentityCase plain = c;
            plain.action = Action::Add;
            {
                std::string out = root + "/base";
                ForceDirectories(out);
                TSeededRandom random;
                TKestroZip z;
                Configure(z, plain, 1, out + "/a.zip");
                z.AddFiles();
                base = ReadFile(out + "/a.zip");
            }
            int i = 0;
            for (const auto& [name, content] : tree) {
                if (i++ % 2 == 0) {
                    WriteFile(Src() + "/" + name, content + "changed");
                    SetMTime(Src() + "/" + name, kT0 + 7200);
                }
            }
            MakeTree(Src(), {{"new.txt", TextBytes(4000, 9)}});
            SetMTime(Src() + "/new.txt", kT0);
        }
        std::string one = Run(c, 1, base);
        ASSERT_FALSE(one.empty());
        // Comparing with == keeps a mismatch from printing whole archives.
        EXPECT_TRUE(one == Run(c, 2, base)) << "two threads wrote other bytes";
        EXPECT_TRUE(one == Run(c, 4, base)) << "four threads wrote other bytes";
        // Deleting the case folder keeps the large trees of later cases from piling up on disk.
        RunCommand("rm -rf " + ShellQuote(root));
    }
}

// Events as strings; each run of percent events between two other events
// is kept as its last file and last total value (workers report progress
// in larger steps, toward the same values).
class TEventLog {
public:
    // Besides logging, the start handler changes the run itself: skip.txt is skipped and
    // rename.txt is stored as renamed.txt, so both paths show in the log.
    void Attach(TKestroZip& z)
    {
        z.OnStartZipInfo = [this](TKestroZip*, int n, int64_t bytes, TEndCentral&, bool&) {
            Add("info " + std::to_string(n) + " " + std::to_string(bytes));
        };
        z.OnStartZip = [this](TKestroZip*, const std::string& name, TZipHeaderInfo& h, bool& skip) {
            Add("start " + Base(name));
            if (Base(name) == "skip.txt")
                skip = true;
            if (Base(name) == "rename.txt")
                h.SetFileName("renamed.txt");
        };
        // Size, packed size and position are logged, so the comparison also checks where each
        // entry landed.
        z.OnEndZip = [this](TKestroZip*, const std::string& name, uint64_t size, uint64_t packed, int64_t at) {
            Add("end " + Base(name) + " " + std::to_string(size) + " " + std::to_string(packed) + " " +
                std::to_string(at));
        };
        z.OnFileError = [this](TKestroZip*, const std::string& name, const std::string& why) {
            Add("error " + Base(name) + " " + why);
        };
        z.OnSkippingFile = [this](TKestroUnZip*, TSkipReason, int) { Add("duplicate"); };
        z.OnNotice = [this](TKestroZip*, const std::string& text) { Add("notice " + text); };
        // The percent handlers only remember the latest values; Add writes them out.
        z.OnFilePercentDone = [this](TKestroUnZip*, int p) { file_ = p; };
        z.OnTotalPercentDone = [this](TKestroUnZip*, int p) { total_ = p; };
    }

    // Appending "done" also flushes any percent values still pending after the last event.
    std::vector<std::string> Lines()
    {
        Add("done");
        return lines_;
    }

private:
    // The part after the last '/'; a name without a slash is kept whole, because npos + 1 is 0.
    static std::string Base(const std::string& name) { return name.substr(name.find_last_of('/') + 1); }

    // Before each event line, any pending percent values are written as one line. For example,
    // file values 10, 50, 100 and a total of 7, followed by an end event, give "percent 100 7" and
    // then the end line. If only a total came, the line is "percent -1 7".
    void Add(const std::string& line)
    {
        if (file_ >= 0 || total_ >= 0)
            lines_.push_back("percent " + std::to_string(file_) + " " + std::to_string(total_));
        file_ = total_ = -1;
        lines_.push_back(line);
    }

    std::vector<std::string> lines_;
    int file_ = -1, total_ = -1;
};

TEST_F(WriterThreads, EventsComeInTheOrderOfOneThread)
{
    FileTree tree = MakeFiles(Tree::Mixed);
    tree["skip.txt"] = TextBytes(90000, 11);
    tree["rename.txt"] = TextBytes(3000, 12);
    tree["old.txt"] = "old";
    MakeTree(Src(), tree);
    for (const auto& [name, content] : tree)
        SetMTime(Src() + "/" + name, kT0);
    ASSERT_EQ(::mkfifo((Src() + "/pipe").c_str(), 0600), 0);
    IdentityCase c{"events", Tree::Mixed, 6, false, "", zeTraditional, false, Action::Update, mmNone};
    {
        TKestroZip z;
        Configure(z, c, 1, dir / "base.zip");
        z.FilesList = {Src() + "/old.txt", Src() + "/d.txt"};
        z.AddFiles();
    }
    WriteFile(Src() + "/d.txt", TextBytes(1300000, 13));
    SetMTime(Src() + "/d.txt", kT0 + 7200);
    const std::string base = ReadFile(dir / "base.zip");

    std::vector<std::string> logs[2];
    for (unsigned threads : {1u, 2u}) {
        std::string archive = dir / ("events" + std::to_string(threads) + ".zip");
        WriteFile(archive, base);
        TKestroZip z;
        Configure(z, c, threads, archive);
        // a pipe cannot be stored; a file named twice is refused the second time
        z.FilesList = {Src() + "/a.txt",    Src() + "/pipe",       Src() + "/skip.txt", Src() + "/rename.txt",
                       Src() + "/a.txt",    Src() + "/d.txt",      Src() + "/sub/b.bin", Src() + "/empty",
                       Src() + "/../src/sub/deeper/c.txt"};
        TEventLog log;
        log.Attach(z);
        // Six entries are written: a.txt, renamed.txt, the newer d.txt, b.bin, empty, and c.txt
        // reached through "..". The pipe is an error, skip.txt is skipped by the handler, and the
        // second a.txt is a duplicate.
        EXPECT_EQ(z.AddFiles(), 6);
        logs[threads - 1] = log.Lines();
    }
    EXPECT_EQ(logs[0], logs[1]);
    // Requiring more than twelve lines shows that events were actually recorded.
    EXPECT_GT(logs[0].size(), 12u);
}

// Files found in the list that are gone, or a named pipe, or a link to
// nothing by the time they are opened (on a worker, ahead of their turn)
// are told at their turn, as one thread tells them.
TEST_F(WriterThreads, FilesChangedBeforeTheyAreOpenedAreToldAtTheirTurn)
{
    // Five files. Three of them are swapped out once the list is taken: one removed, one made a
    // named pipe, one made a link to nowhere.
    const FileTree tree = {{"a.txt", TextBytes(30000, 1)}, {"vanish.txt", "gone before its turn"},
                           {"piped.txt", "a named pipe by then"}, {"dangling.txt", "a link to nothing by then"},
                           {"z.txt", TextBytes(20000, 2)}};
    std::vector<std::string> logs[2];
    for (unsigned threads : {1u, 2u}) {
        RunCommand("rm -rf " + ShellQuote(Src()));
        MakeTree(Src(), tree);
        std::string archive = dir / ("changed" + std::to_string(threads) + ".zip");
        TKestroZip z;
        IdentityCase c{"changed", Tree::Mixed, 6, false, "", zeTraditional, false, Action::Add, mmNone};
        Configure(z, c, threads, archive);
        z.FilesList.clear();
        for (const auto& [name, content] : tree)
            z.FilesList.push_back(Src() + "/" + name);
        TEventLog log;
        log.Attach(z);
        // The logging handler is kept so the replacement can call it first, which keeps the info
        // line in its place in the log.
        auto logInfo = z.OnStartZipInfo;
        // after the list is taken, before any file is opened
        z.OnStartZipInfo = [&, logInfo](TKestroZip* self, int n, int64_t bytes, TEndCentral& end, bool& stop) {
            logInfo(self, n, bytes, end, stop);
            ::unlink((Src() + "/vanish.txt").c_str());
            ::unlink((Src() + "/piped.txt").c_str());
            ASSERT_EQ(::mkfifo((Src() + "/piped.txt").c_str(), 0600), 0);
            ::unlink((Src() + "/dangling.txt").c_str());
            ASSERT_EQ(::symlink("nowhere", (Src() + "/dangling.txt").c_str()), 0);
        };
        // Only a.txt and z.txt can be written.
        EXPECT_EQ(z.AddFiles(), 2);
        logs[threads - 1] = log.Lines();
    }
    EXPECT_EQ(logs[0], logs[1]);
    // A vanished file and a link to nowhere both report the same no-such-file text.
    for (const char* told : {"error vanish.txt No such file or directory",
                             "error piped.txt a named pipe, not a regular file",
                             "error dangling.txt No such file or directory"})
        EXPECT_NE(std::find(logs[0].begin(), logs[0].end(), told), logs[0].end()) << told;
}

TEST_F(WriterThreads, CancelInTheMiddleKeepsTheOldArchiveAndLeavesNoTemporaryFile)
{
    // The huge tree plus six 400000-byte text files gives the two workers enough to be busy when
    // the cancel comes.
    FileTree tree = MakeFiles(Tree::Huge);
    for (int i = 0; i < 6; ++i)
        tree["more" + std::to_string(i) + ".txt"] = TextBytes(400000, unsigned(20 + i));
    MakeTree(Src(), tree);
    // The writer's temporary files go here, so the test can check afterwards that none remain.
    std::string temp = dir / "temp";
    ForceDirectories(temp);
    // where the cancel comes: after an entry, or while a huge one is awaited
    const struct {
        const char* title;
        bool existing;
        bool duringHuge;
    } cases[] = {
        {"new archive, between entries", false, false},
        {"existing archive, between entries", true, false},
        {"existing archive, inside the huge entry", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string archive = dir / "a.zip";
        ::unlink(archive.c_str());
        std::string before;
        // The existing archive holds small.txt alone, written by one thread; its bytes must be
        // unchanged after the cancel.
        if (c.existing) {
            TKestroZip z;
            z.DoProcessMessages = false;
            z.Threads = 1;
            z.SetZipName(archive);
            z.FilesList = {Src() + "/small.txt"};
            z.AddFiles();
            before = ReadFile(archive);
        }
        TKestroZip z;
        z.DoProcessMessages = true;
        z.Threads = 2;
        z.TempPath = temp;
        z.SetZipName(archive);
        z.SetRelativePaths(true);
        z.SetRootDir(Src());
        z.FilesList = {Src() + "/more0.txt", Src() + "/more1.txt", Src() + "/huge.txt", Src() + "/noise.bin",
                       Src() + "/more2.txt", Src() + "/more3.txt", Src() + "/more4.txt", Src() + "/more5.txt"};
        int ends = 0;
        std::string current;
        // Recording the started name lets the percent handler cancel only while huge.txt is in
        // progress.
        z.OnStartZip = [&](TKestroZip*, const std::string& name, TZipHeaderInfo&, bool&) { current = name; };
        z.OnEndZip = [&](TKestroZip* self, const std::string&, uint64_t, uint64_t, int64_t) {
            // Between-entries cases cancel right after the second entry ends.
            if (!c.duringHuge && ++ends == 2)
                self->CancelOperation();
        };
        z.OnFilePercentDone = [&](TKestroUnZip* self, int) {
            if (c.duringHuge && current == Src() + "/huge.txt")
                self->CancelOperation();
        };
        EXPECT_THROW(z.AddFiles(), EUserCanceled);
        EXPECT_EQ(FolderEntries(temp), std::vector<std::string>{});
        if (c.existing)
            EXPECT_TRUE(ReadFile(archive) == before) << "the old archive changed";
        else
            EXPECT_FALSE(FileExists(archive));
        // Beside src and temp, the folder may hold only the untouched archive, and that only when
        // it existed before.
        std::vector<std::string> left = FolderEntries(dir.Path());
        EXPECT_EQ(left, c.existing ? (std::vector<std::string>{"a.zip", "src", "temp"})
                                   : (std::vector<std::string>{"src", "temp"}));
    }
}

TEST_F(WriterThreads, PeersAcceptArchivesWrittenByWorkers)
{
    FileTree tree = MakeFiles(Tree::Mixed);
    MakeTree(Src(), tree);
    const struct {
        const char* title;
        std::string password;
        TZipEncryption encryption;
    } cases[] = {{"plain", "", zeTraditional}, {"traditional", "s3cret", zeTraditional}, {"aes", "s3cret", zeAes256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string archive = dir / (std::string(c.title) + ".zip");
        TKestroZip z;
        IdentityCase ic{c.title, Tree::Mixed, 6, false, c.password, c.encryption, false, Action::Add, mmNone};
        Configure(z, ic, 4, archive);
        // The mixed tree has five files, so all five must be written.
        ASSERT_EQ(z.AddFiles(), int(tree.size()));
        // Each installed peer tool checks the archive against the source tree with the same
        // password.
        for (const PeerVerdict& v : CheckWithPeers(archive, c.password, tree)) {
            if (c.encryption != zeTraditional && v.peer != "7z")
                continue;  // AES entries are read by 7-Zip alone of the three
            EXPECT_FALSE(v.missing) << v.peer << " is not installed";
            EXPECT_EQ(v.error, "") << v.peer;
        }
    }
}

}  // namespace
}  // namespace movrel::test
