// AES entries through the reader and the writer: 7-Zip's archives read here
// with the password (and refused cleanly without it), ours read by 7-Zip,
// changed bytes caught by the authentication code before a file appears,
// and AES entries kept as they are when an archive is updated.
#include "AesField.h"
#include "Crc32.h"
#include "KestroZip.h"
#include "TestSupport.h"
#include "WriterSupport.h"
#include "ZipFormat.h"

#include <gtest/gtest.h>

#include <set>

using namespace movrel;
using namespace movrel::test;

namespace {

std::string Q(const std::string& s) { return ShellQuote(s); }

// Gives text that compresses well, 70001 generator bytes (the top byte of each step) that barely
// compress, an empty file and a file in a subfolder, keyed by relative path.
FileTree Sample()
{
    std::string text, noise;
    for (int i = 0; i < 6000; ++i)
        text += "line " + std::to_string(i) + " of the sample\n";
    uint32_t x = 12345;
    for (int i = 0; i < 70001; ++i) {
        x = x * 1103515245u + 12345u;
        noise += char(x >> 24);
    }
    return {{"text.txt", text}, {"noise.bin", noise}, {"empty.txt", ""}, {"sub/one.txt", "1"}};
}

// ExtractFiles' return value, the indices of entries finished, the indices skipped for a bad
// password, and the entry error messages.
struct Outcome {
    int result = 0;
    std::set<int> ok, skippedForPassword;
    std::vector<std::string> errors;
};

// Extracts every entry of archive into dest with password; passwords, when
// given, answer the bad-password event one after the other.
Outcome Extract(const std::string& archive, const std::string& dest, const std::string& password,
                std::vector<std::string> passwords = {})
{
    Outcome o;
    TKestroUnZip zip;
    zip.DoProcessMessages = false;
    zip.SetZipName(archive);
    zip.SetDestDir(dest);
    zip.RecreateDirs = true;
    zip.DoAll = true;
    zip.OverwriteMode = Always;
    zip.Password = password;
    zip.OnEndUnZip = [&](TKestroUnZip*, int i, const std::string&) { o.ok.insert(i); };
    zip.OnSkippingFile = [&](TKestroUnZip*, TSkipReason r, int i) {
        if (r == srBadPassword)
            o.skippedForPassword.insert(i);
    };
    zip.OnEntryError = [&](TKestroUnZip*, int, const std::string& m) { o.errors.push_back(m); };
    // next is captured by reference, so it persists across the events of one extraction.
    size_t next = 0;
    // Each bad-password event takes the next listed password. Once the list runs out, the handler
    // leaves pw untouched.
    zip.OnBadPassword = [&](TKestroUnZip*, int, std::string& pw) {
        if (next < passwords.size())
            pw = passwords[next++];
    };
    o.result = zip.ExtractFiles();
    return o;
}

// Writes tree's files into archive below dir with our writer.
void WriteOurs(const std::string& dir, const std::string& archive, TZipEncryption encryption, bool store,
               const std::string& password = "secret pw!")
{
    TKestroZip zip;
    zip.DoProcessMessages = false;
    zip.SetZipName(archive);
    zip.SetRelativePaths(true);
    zip.SetRootDir(dir);
    zip.Recurse = true;
    zip.StoreOnly = store;
    zip.Password = password;
    zip.Encryption = encryption;
    zip.FilesList = {">" + dir + "/*"};
    // AddFiles must count one per sample file, four in all.
    ASSERT_EQ(zip.AddFiles(), int(Sample().size()));
}

}  // namespace

TEST(AesEntries, SevenZipArchivesReadWithThePasswordOnly)
{
    const std::string seven = SevenZip();
    ASSERT_FALSE(seven.empty()) << "7-Zip is installed by ./test.sh";
    TempDir dir;
    const FileTree tree = Sample();
    MakeTree(dir / "src", tree);
    for (const char* bits : {"128", "192", "256"})
        for (const char* level : {"0", "5"}) {
            SCOPED_TRACE(std::string("AES") + bits + " -mx=" + level);
            const std::string zip = dir / (std::string("aes") + bits + "-" + level + ".zip");
            // Each strength is built both stored (level 0) and compressed (level 5).
            ASSERT_EQ(RunCommand("cd " + Q(dir / "src") + " && " + seven + " a -tzip -mx=" + level + " -mem=AES" + bits +
                                 " -p'secret pw!' " + Q(zip) + " . >/dev/null"),
                      0);
            const std::string out = dir / "out";
            // The output folder is emptied so that ReadTree sees only this round's files.
            RunCommand("rm -rf " + Q(out));

            // no password, a wrong one: every file is skipped and nothing is written
            for (const std::string& pw : {std::string(), std::string("secret pw")}) {
                Outcome o = Extract(zip, out, pw);
                EXPECT_EQ(o.skippedForPassword.size(), tree.size()) << pw;
                EXPECT_TRUE(o.errors.empty());
                EXPECT_TRUE(ReadTree(out).empty());
            }
            // a wrong password, then the right one through the event
            Outcome o = Extract(zip, out, "wrong", {"secret pw!"});
            EXPECT_TRUE(o.errors.empty()) << o.errors.front();
            EXPECT_EQ(ReadTree(out), tree);
        }
}

TEST(AesEntries, OurArchivesPassSevenZip)
{
    const std::string seven = SevenZip();
    ASSERT_FALSE(seven.empty()) << "7-Zip is installed by ./test.sh";
    const struct {
        TZipEncryption encryption;
        uint8_t strength;
        bool store;
    } rows[] = {{zeAes256, 3, false}, {zeAes256, 3, true}, {zeAes128, 1, false}, {zeAes128, 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.strength) + (row.store ? " stored" : " deflated"));
        TempDir dir;
        const FileTree tree = Sample();
        MakeTree(dir / "src", tree);
        const std::string zip = dir / "ours.zip";
        WriteOurs(dir / "src", zip, row.encryption, row.store);

        std::string said;
        // Testing must pass with the right password and fail with one that lacks its last
        // character. said holds the tool's output for the failure message.
        EXPECT_EQ(RunCommand(seven + " t -p'secret pw!' " + Q(zip) + " 2>&1", &said), 0) << said;
        EXPECT_NE(RunCommand(seven + " t -p'secret pw' " + Q(zip) + " 2>&1", &said), 0) << said;
        ASSERT_EQ(RunCommand(seven + " x -y -p'secret pw!' -o" + Q(dir / "7z") + " " + Q(zip) + " >/dev/null 2>&1"), 0);
        EXPECT_EQ(ReadTree(dir / "7z"), tree);
        Outcome o = Extract(zip, dir / "back", "secret pw!");
        EXPECT_TRUE(o.errors.empty());
        EXPECT_EQ(ReadTree(dir / "back"), tree);

        // AE-2 throughout: method 99, the field with the data's method, CRC 0
        for (const RawRecord& r : RawRecords(ReadFile(zip))) {
            // Folder records, named with a trailing '/', are skipped, and only file records are
            // checked.
            if (r.name.back() == '/')
                continue;
            SCOPED_TRACE(r.name);
            std::optional<TAesField> field = FindAesField(r.centralExtra);
            ASSERT_TRUE(field);
            EXPECT_EQ(field->Version, 2);
            EXPECT_EQ(field->Strength, row.strength);
            if (row.store) {
                EXPECT_EQ(field->Method, 0);
            }
            // Bit 0 of the general-purpose flags marks the entry as encrypted.
            EXPECT_EQ(r.flags & 1, 1);
            const uint8_t* local = reinterpret_cast<const uint8_t*>(r.localRecord.data());
            EXPECT_EQ(Get16(local + lfh::Method), kMethodAes);
            EXPECT_EQ(Get16(local + lfh::VersionNeeded), kVersionNeededAes);
            // With AE-2 the CRC field is 0, and only the authentication code vouches for the data.
            EXPECT_EQ(Get32(local + lfh::Crc), 0u);
            // The salt is 8, 12 or 16 bytes for strength 1, 2 or 3, plus 2 verifier bytes and the
            // 10-byte code. Stored sub/one.txt under strength 3 is therefore 1 + 28 = 29 bytes.
            const size_t saltAndMore = 8 + 4 * (row.strength - 1) + 2 + 10;
            const size_t plain = tree.at(r.name).size();
            if (row.store) {
                EXPECT_EQ(r.compressedSize, plain + saltAndMore);
            }
        }
    }
}

TEST(AesEntries, ChangedBytesFailTheEntryAndLeaveNoFile)
{
    TempDir dir;
    MakeTree(dir / "src", Sample());
    const std::string zip = dir / "ours.zip";
    WriteOurs(dir / "src", zip, zeAes256, false);
    const std::string bytes = ReadFile(zip);
    const std::vector<RawRecord> records = RawRecords(bytes);
    const RawRecord* text = FindRecord(records, "text.txt");
    ASSERT_TRUE(text);
    // The local record ends with the entry's data, so its data starts compressedSize bytes before
    // the record's end.
    const size_t dataStart = text->localOffset + text->localRecord.size() - text->compressedSize;
    const size_t dataEnd = text->localOffset + text->localRecord.size();
    const struct {
        const char* what;
        size_t at;
    } flips[] = {
        {"first encrypted byte", dataStart + 16 + 2},
        {"a byte in the middle", (dataStart + dataEnd) / 2},
        {"last encrypted byte", dataEnd - 11},
        {"the authentication code", dataEnd - 5},
    };
    for (const auto& flip : flips) {
        SCOPED_TRACE(flip.what);
        std::string changed = bytes;
        changed[flip.at] = char(changed[flip.at] ^ 0x20);
        const std::string damaged = dir / "damaged.zip";
        WriteFile(damaged, changed);
        const std::string out = dir / "out";
        RunCommand("rm -rf " + Q(out));
        Outcome o = Extract(damaged, out, "secret pw!");
        // Only text.txt fails, with a message naming the authentication code. The other entries
        // still extract.
        ASSERT_EQ(o.errors.size(), 1u);
        EXPECT_NE(o.errors[0].find("authentication code"), std::string::npos) << o.errors[0];
        FileTree got = ReadTree(out);
        EXPECT_EQ(got.count("text.txt"), 0u);
        EXPECT_EQ(got.size(), Sample().size() - 1);
        // nothing hidden either: only the other entries' files and folder
        EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"empty.txt", "noise.bin", "sub"}));
    }
}

TEST(AesEntries, UpdatingKeepsAesEntriesAsTheyAre)
{
    TempDir dir;
    MakeTree(dir / "src", Sample());
    const std::string zip = dir / "ours.zip";
    WriteOurs(dir / "src", zip, zeAes256, false);
    const std::vector<RawRecord> before = RawRecords(ReadFile(zip));

    // later.txt lies outside src and is added with no password and no path.
    WriteFile(dir / "later.txt", "added later, without a password\n");
    TKestroZip add;
    add.DoProcessMessages = false;
    add.SetZipName(zip);
    add.SetStorePaths(false);
    add.FilesList = {dir / "later.txt"};
    ASSERT_EQ(add.AddFiles(), 1);

    const std::vector<RawRecord> after = RawRecords(ReadFile(zip));
    // Every earlier record, local bytes and central extra alike, must be unchanged byte for byte,
    // so the AES entries are copied over rather than re-encrypted.
    ASSERT_EQ(after.size(), before.size() + 1);
    for (const RawRecord& r : before) {
        const RawRecord* kept = FindRecord(after, r.name);
        ASSERT_TRUE(kept) << r.name;
        EXPECT_TRUE(kept->localRecord == r.localRecord) << r.name;
        EXPECT_EQ(kept->centralExtra, r.centralExtra) << r.name;
    }
    Outcome o = Extract(zip, dir / "out", "secret pw!");
    EXPECT_TRUE(o.errors.empty());
    FileTree expected = Sample();
    expected["later.txt"] = "added later, without a password\n";
    EXPECT_EQ(ReadTree(dir / "out"), expected);
}

TEST(AesEntries, AeOneChecksTheCrcAsWell)
{
    // Our AE-2 entry made AE-1: the field's version 1 and the plain text's
    // CRC in both headers. The authentication code covers neither.
    TempDir dir;
    const std::string text = Sample().at("text.txt");
    WriteFile(dir / "text.txt", text);
    TKestroZip zip;
    zip.DoProcessMessages = false;
    zip.SetZipName(dir / "one.zip");
    zip.SetStorePaths(false);
    zip.Password = "pw";
    zip.Encryption = zeAes128;
    zip.FilesList = {dir / "text.txt"};
    ASSERT_EQ(zip.AddFiles(), 1);
    const std::string bytes = ReadFile(dir / "one.zip");
    const uint32_t crc = Crc32Of(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The true CRC and a copy one bit off. AE-1 must accept only the first, since the code does
    // not cover the CRC and only the CRC check can catch the second.
    for (uint32_t stored : {crc, crc ^ 1}) {
        std::string ae1 = bytes;
        // Every copy of the field, local and central, gets the byte at offset 4, its version, set
        // to 1.
        const std::string ae2Field("\x01\x99\x07\x00\x02\x00" "AE", 8);
        for (size_t at = ae1.find(ae2Field); at != std::string::npos; at = ae1.find(ae2Field, at + 1))
            ae1[at + 4] = 1;
        const size_t central = ae1.find("PK\x01\x02");
        ASSERT_NE(central, std::string::npos);
        // The single local header starts at byte 0, so lfh::Crc is already absolute, while
        // cdh::Crc is taken from the central header found above.
        for (size_t at : {size_t(lfh::Crc), central + cdh::Crc})
            Put32(reinterpret_cast<uint8_t*>(ae1.data()) + at, stored);
        WriteFile(dir / "ae1.zip", ae1);
        TKestroUnZip reader;
        reader.DoProcessMessages = false;
        reader.SetZipName(dir / "ae1.zip");
        reader.Password = "pw";
        reader.DoAll = true;
        int badCrc = 0;
        reader.OnBadCRC = [&](TKestroUnZip*, uint32_t, uint32_t, int) { ++badCrc; };
        // TestFiles counts entries that pass: 1 with the true CRC, 0 with the altered one, which
        // also raises OnBadCRC once.
        EXPECT_EQ(reader.TestFiles(), stored == crc ? 1 : 0);
        EXPECT_EQ(badCrc, stored == crc ? 0 : 1);
    }
}
