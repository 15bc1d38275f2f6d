// Extraction with several threads against extraction on one: the same
// files, contents, times, modes and links, the same verdicts, and the same
// events in the same order (progress compared by where it ends), over
// generated archives and the fixtures; a cancel in the middle leaves
// nothing half written.
#include "Crc32.h"
#include "DestFile.h"
#include "EngineErrors.h"
#include "FileUtils.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"
#include "crypto/AesCipher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace movrel::test {
namespace {

// A stored entry name holding data, and a link name to target.
CraftEntry File(std::string name, std::string data)
{
    CraftEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

CraftEntry Link(std::string name, std::string target)
{
    CraftEntry e = File(std::move(name), std::move(target));
    e.versionMadeBy = 3 << 8;
    e.externalAttributes = 0120777u << 16;
    return e;
}

// Everything below dir as "path: type mode mtime content" lines (links
// with their targets), so that two extractions compare whole.
std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> out;
    namespace fs = std::filesystem;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        std::string path = item.path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        std::string what = std::to_string(st.st_mode & 0170777);
        // a folder made on the way has the time of the run; one from the archive an older one
        if (!S_ISDIR(st.st_mode) || st.st_mtime < std::time(nullptr) - 3600)
            what += " " + std::to_string(st.st_mtime);
        if (S_ISREG(st.st_mode))
            what += " " + Sha256(ReadFile(path));
        else if (S_ISLNK(st.st_mode))
            what += " -> " + fs::read_symlink(item.path()).string();
        out[path.substr(dir.size())] = what;
    }
    return out;
}

// The events of a run as lines. Progress is kept as the last values of
// each run of progress events, and checked never to go back.
struct EventLog {
    std::vector<std::string> lines;
    std::string dest;
    int lastFile = -1, lastTotal = -1;

    void Add(const std::string& line)
    {
        lastFile = -1;
        lines.push_back(line);
    }
    // name, or a message naming a file, with the destination left out
    std::string Local(const std::string& name) const
    {
        size_t at = name.find(dest);
        return at == std::string::npos ? name : name.substr(0, at) + "<dest>" + name.substr(at + dest.size());
    }
    void Progress(int file, int total)
    {
        EXPECT_GE(total, lastTotal);
        lastTotal = std::max(lastTotal, total);
        if (file >= 0) {
            EXPECT_GE(file, lastFile == -1 ? 0 : lastFile);
            lastFile = file;
        }
        std::string line = "progress " + std::to_string(lastFile) + " " + std::to_string(lastTotal);
        if (!lines.empty() && lines.back().rfind("progress ", 0) == 0)
            lines.back() = line;
        else
            lines.push_back(line);
    }
    void Wire(TKestroUnZip& z)
    {
        z.OnStartUnZipInfo = [this](TKestroUnZip*, int n, int64_t bytes, bool&) {
            Add("info " + std::to_string(n) + " " + std::to_string(bytes));
        };
        z.OnStartUnZip = [this](TKestroUnZip*, int i, const std::string& name, bool&) {
            Add("start " + std::to_string(i) + " " + Local(name));
        };
        z.OnFilePercentDone = [this](TKestroUnZip*, int p) { Progress(p, lastTotal); };
        z.OnTotalPercentDone = [this](TKestroUnZip*, int p) { Progress(lastFile, p); };
        z.OnEndUnZip = [this](TKestroUnZip*, int i, const std::string& name) {
            Add("end " + std::to_string(i) + " " + Local(name));
        };
        z.OnBadCRC = [this](TKestroUnZip*, uint32_t calc, uint32_t stored, int i) {
            Add("crc " + std::to_string(i) + " " + std::to_string(calc) + " " + std::to_string(stored));
        };
        z.OnSkippingFile = [this](TKestroUnZip*, TSkipReason r, int i) {
            Add("skip " + std::to_string(i) + " " + std::to_string(int(r)));
        };
        z.OnEntryError = [this](TKestroUnZip*, int i, const std::string& m) {
            Add("error " + std::to_string(i) + " " + Local(m));
        };
    }
};

// A text that deflates to about a third.
std::string Text(size_t bytes, uint32_t seed)
{
    std::string s;
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        s += "word" + std::to_string((x >> 16) % 500) + ((x >> 8) % 9 == 0 ? "\n" : " ");
    }
    s.resize(bytes);
    return s;
}

constexpr std::time_t kT0 = kWriterT0;

// Archives written by our writer from a tree: many small files in
// folders, empty files, one large file, files with other modes and times.
std::string WriteTreeArchive(const TempDir& dir, const std::string& password, TZipEncryption cipher, size_t big)
{
    const std::string src = dir / "src";
    FileTree tree;
    for (int i = 0; i < 120; ++i)
        tree["d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt"] = Text(size_t(i * 37 % 3000), uint32_t(i));
    for (int i = 0; i < 4; ++i)
        tree["empty" + std::to_string(i)] = "";
    tree["big/large.bin"] = Text(big, 99);
    MakeTree(src, tree);
    int n = 0;
    for (const auto& [name, content] : tree) {
        SetMTime(src + "/" + name, kT0 + 86400 * (n % 50) + 2 * n);
        ::chmod((src + "/" + name).c_str(), n % 5 == 0 ? 0755 : n % 5 == 1 ? 0600 : 0644);
        ++n;
    }
    TKestroZip z;
    z.DoProcessMessages = false;
    z.SetZipName(dir / "a.zip");
    z.SetRelativePaths(true);
    z.SetRootDir(src);
    z.Password = password;
    z.Encryption = cipher;
    z.FilesList = {">" + src + "/*"};
    EXPECT_EQ(z.AddFiles(), int(tree.size()));
    return dir / "a.zip";
}

// Flips bytes in the middle of one entry's data.
void Damage(const std::string& archive, const std::string& entry)
{
    std::string bytes = ReadFile(archive);
    const std::vector<RawRecord> records = RawRecords(bytes);
    const RawRecord* r = FindRecord(records, entry);
    ASSERT_TRUE(r);
    size_t dataStart = r->localOffset + r->localRecord.size() - r->compressedSize;
    for (size_t i = 0; i < 8; ++i)
        bytes[dataStart + r->compressedSize / 2 + i] ^= 0x5A;
    WriteFile(archive, bytes);
}

struct RunOutcome {
    int result = 0;
    std::string thrown;
    std::vector<std::string> events;
    std::map<std::string, std::string> files;
};

// One extraction (or test) of archive into a fresh folder with the given
// threads; setup wires what the case answers.
RunOutcome Extract(const std::string& archive, unsigned threads, bool test,
                   const std::function<void(TKestroUnZip&, const std::string& dest)>& setup)
{
    TempDir out;
    const std::string dest = out / "x";
    ForceDirectories(dest);
    TKestroUnZip zip;
    EventLog log;
    log.dest = dest;
    log.Wire(zip);
    zip.Threads = threads;
    zip.SetZipName(archive);
    zip.SetDestDir(dest);
    zip.RecreateDirs = true;
    zip.DoAll = true;
    zip.OverwriteMode = Always;
    setup(zip, dest);
    if (auto answer = zip.OnBadPassword)
        zip.OnBadPassword = [answer, &log](TKestroUnZip* z, int i, std::string& pw) {
            log.Add("password " + std::to_string(i));
            answer(z, i, pw);
        };
    if (auto answer = zip.OnPromptForOverwrite)
        zip.OnPromptForOverwrite = [answer, &log](TKestroUnZip* z, bool& yes, int i, std::string& fname) {
            log.Add("prompt " + std::to_string(i) + " " + log.Local(fname));
            answer(z, yes, i, fname);
        };
    RunOutcome o;
    try {
        o.result = test ? zip.TestFiles() : zip.ExtractFiles();
    } catch (const EZipError& e) {
        o.thrown = e.what();
    }
    o.events = log.lines;
    o.files = Snapshot(dest);
    return o;
}

void ExpectSameRuns(const std::string& archive, bool test,
                    const std::function<void(TKestroUnZip&, const std::string& dest)>& setup)
{
    const RunOutcome one = Extract(archive, 1, test, setup);
    for (unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(threads);
        const RunOutcome many = Extract(archive, threads, test, setup);
        EXPECT_EQ(many.result, one.result);
        EXPECT_EQ(many.thrown, one.thrown);
        EXPECT_EQ(many.events, one.events);
        EXPECT_EQ(many.files, one.files);
    }
}

}  // namespace

TEST(ExtractThreads, SameFilesTimesModesVerdictsAndEventsAsOneThread)
{
    using TSetup = std::function<void(TKestroUnZip&, const std::string&)>;
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;
        TSetup setup;
    };
    const TSetup plain = [](TKestroUnZip&, const std::string&) {};
    // a wrong password first: the handler offers the right one once
    const TSetup wrongThenRight = [](TKestroUnZip& z, const std::string&) {
        z.Password = "wrong";
        auto offered = std::make_shared<int>(0);
        z.OnBadPassword = [offered](TKestroUnZip*, int, std::string& pw) {
            if ((*offered)++ == 0)
                pw = "right";
        };
    };
    // files in the way of every third entry; the answers alternate and are recorded
    const TSetup prompts = [](TKestroUnZip& z, const std::string& dest) {
        for (int i = 0; i < 120; i += 3) {
            const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
            MakeTree(dest, {{name, "old"}});
            SetMTime(dest + "/" + name, kT0);
        }
        z.OverwriteMode = Prompt;
        auto asked = std::make_shared<int>(0);
        z.OnPromptForOverwrite = [asked](TKestroUnZip*, bool& yes, int, std::string&) { yes = (*asked)++ % 2 == 0; };
    };
    // the start event skips every third entry and the large one, whose worker is still decoding
    const TSetup skips = [](TKestroUnZip& z, const std::string&) {
        auto log = z.OnStartUnZip;
        z.OnStartUnZip = [log](TKestroUnZip* zip, int i, const std::string& name, bool& skip) {
            log(zip, i, name, skip);
            skip = i % 3 == 1 || name.find("large") != std::string::npos;
        };
    };
    const Case cases[] = {
        {"tree", [](const TempDir& d) { return WriteTreeArchive(d, "", zeTraditional, 3 << 20); }, plain},
        {"encrypted, wrong then right password",
         [](const TempDir& d) { return WriteTreeArchive(d, "right", zeTraditional, 300000); }, wrongThenRight},
        {"overwrite prompts", [](const TempDir& d) { return WriteTreeArchive(d, "", zeTraditional, 1000); }, prompts},
        {"entries skipped at their start",
         [](const TempDir& d) { return WriteTreeArchive(d, "", zeTraditional, 6 << 20); }, skips},
        {"a damaged entry among good ones",
         [](const TempDir& d) {
             std::string a = WriteTreeArchive(d, "", zeTraditional, 400000);
             Damage(a, "d3/f94.txt");
             Damage(a, "big/large.bin");
             return a;
         },
         plain},
        {"names that meet: a file twice, a file where a folder goes, a link in the way",
         [](const TempDir& d) {
             std::vector<CraftEntry> e;
             for (int i = 0; i < 20; ++i)
                 e.push_back(File("n" + std::to_string(i), std::string(size_t(i) * 100, 'a')));
             e.push_back(File("n3", "second n3"));
             e.push_back(File("n4/inside", "below a file"));
             e.push_back(Link("ln", "n5"));
             e.push_back(File("ln/through", "through a link"));
             e.push_back(File("z/", ""));
             e.push_back(File("z", "a file where a folder is"));
             // a folder entry, then files inside it; a file, then a folder entry of its name
             e.push_back(File("f/", ""));
             e.push_back(File("f/a", "in f"));
             e.push_back(File("f/g/b", "deeper in f"));
             e.push_back(File("h", "a file"));
             e.push_back(File("h/", ""));
             e.push_back(File("h/c", "below the file h"));
             e.push_back(File("f/d", "in f again"));
             WriteFile(d / "m.zip", CraftZip(e));
             return d / "m.zip";
         },
         [](TKestroUnZip& z, const std::string&) {
             z.OverwriteMode = Prompt;
             z.OnPromptForOverwrite = [](TKestroUnZip*, bool& yes, int i, std::string&) { yes = i % 2 == 0; };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string archive = c.make(dir);
        for (bool test : {false, true}) {
            SCOPED_TRACE(test ? "test" : "extract");
            ExpectSameRuns(archive, test, c.setup);
        }
    }
    if (AesAvailable()) {
        SCOPED_TRACE("AES");
        TempDir dir;
        ExpectSameRuns(WriteTreeArchive(dir, "right", zeAes256, 200000), false, wrongThenRight);
    }
}

TEST(ExtractThreads, FixtureArchivesComeOutAsWithOneThread)
{
    for (const FixtureArchive& f : FixtureArchives()) {
        SCOPED_TRACE(f.archive.file);
        const auto& rows = f.entries;
        const auto volumes = ManifestVolumes(f.archive);
        const bool incomplete = f.archive.expected == "error";
        ExpectSameRuns(TestData(f.archive.file), false, [&](TKestroUnZip& z, const std::string&) {
            z.OnGetNextDisk = [volumes](TKestroUnZip*, int n, std::string& fname) {
                fname = n >= 1 && size_t(n) <= volumes.size() ? volumes[size_t(n - 1)] : std::string();
            };
            z.OnBadPassword = [&rows](TKestroUnZip*, int i, std::string& pw) {
                if (i < int(rows.size()) && !rows[size_t(i)].password.empty())
                    pw = rows[size_t(i)].password;
            };
            if (incomplete)
                z.IncompleteZipMode = izAssumeBad;
        });
    }
}

// A file the disk refuses (here: past the process's file size limit)
// fails alone, with the message and the progress one thread gives.
TEST(ExtractThreads, AFileTheDiskRefusesFailsAloneAsWithOneThread)
{
    TempDir dir;
    std::vector<CraftEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(File("small" + std::to_string(i), Text(20000, uint32_t(i))));
    entries.push_back(File("over", Text(3 << 20, 1)));
    entries.push_back(File("large", Text(9 << 20, 2)));
    entries.push_back(File("last", Text(20000, 3)));
    WriteFile(dir / "f.zip", CraftZip(entries));
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct TLimit {
        rlimit old;
        void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        explicit TLimit(const rlimit& o) : old(o)
        {
            rlimit low = old;
            low.rlim_cur = 1 << 20;
            ::setrlimit(RLIMIT_FSIZE, &low);
        }
        ~TLimit()
        {
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, oldHandler);
        }
    } limit(old);
    const RunOutcome one = Extract(dir / "f.zip", 1, false, [](TKestroUnZip&, const std::string&) {});
    EXPECT_EQ(one.result, 9);
    EXPECT_EQ(one.files.size(), 9u);
    ExpectSameRuns(dir / "f.zip", false, [](TKestroUnZip&, const std::string&) {});
}

// A cancel while a large entry is decoded on a worker (asked when its turn
// comes) ends the run at once: the entries before it are in place, the large one and those after
// it are not, and no temporary file is left, named or unnamed.
TEST(ExtractThreads, CancelInTheMiddleLeavesNoTemporaryFile)
{
    TempDir dir;
    std::vector<CraftEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back(File("small" + std::to_string(i), Text(5000, uint32_t(i))));
    entries.push_back(File("large", Text(8 << 20, 7)));
    for (int i = 0; i < 6; ++i)
        entries.push_back(File("after" + std::to_string(i), Text(5000, uint32_t(i))));
    WriteFile(dir / "c.zip", CraftZip(entries));
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed files" : "named temporary files");
        TDestFile::SetUnnamedAllowed(unnamed);
        TempDir out;
        TKestroUnZip zip;
        zip.Threads = 2;
        zip.SetZipName(dir / "c.zip");
        zip.SetDestDir(out.Path());
        zip.DoAll = true;
        zip.OnStartUnZip = [](TKestroUnZip* z, int i, const std::string&, bool&) {
            if (i == 6)
                z->CancelOperation();
        };
        EXPECT_THROW(zip.ExtractFiles(), EUserCanceled);
        TDestFile::SetUnnamedAllowed(true);
        const std::vector<std::string> left = FolderEntries(out.Path());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ReadFile(out / ("small" + std::to_string(i))), entries[size_t(i)].data);
        EXPECT_EQ(left.size(), 6u) << ::testing::PrintToString(left);
    }
}

}  // namespace movrel::test
