// The AES entry cipher: published key-derivation vectors, entries encrypted
// by 7-Zip decrypted and authenticated here, and our own round trips.
#include "AesCipher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace movrel {
namespace {

using test::TempDir;

// Bytes copies every char of s as one byte, so embedded NUL bytes, as in the last PBKDF2 case,
// reach the cipher intact.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Hex writes each byte as two lowercase digits, high nibble first, so 0x3c becomes "3c". This is
// the form the expected values below are written in.
std::string Hex(std::span<const uint8_t> b)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Le16 and Le32 read little-endian integers from raw archive bytes. Each char passes through
// uint8_t so bytes above 0x7f are not sign-extended. Le32 joins two Le16 halves, low half first,
// and at + 3 must lie inside s.
uint16_t Le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t Le32(const std::string& s, size_t at) { return Le16(s, at) | uint32_t(Le16(s, at + 2)) << 16; }

TEST(AesCipherTest, Pbkdf2MatchesPublishedVectors)
{
    // RFC 6070: PBKDF2-HMAC-SHA1 test vectors.
    struct Case {
        std::string password, salt;
        int iterations;
        size_t length;
        std::string expected;
    } cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    // Lengths other than the 20-byte digest, such as 25 and 16, check that the output is truncated
    // and that a second derived block follows the first.
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.length);
        AesPbkdf2HmacSha1(c.password, Bytes(c.salt), c.iterations, out);
        EXPECT_EQ(Hex(out), c.expected) << c.password << " / " << c.iterations;
    }
}

// FromHex consumes two digits per byte, and a trailing odd digit is dropped by the i + 1 < size
// test; "0a0" yields just 0x0a.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(AesCipherTest, CounterModeAndCodeMatchKnownAnswers)
{
    // The keys of FIPS-197 appendix C.1 and C.3 (their block vectors,
    // 00112233... -> 69c4e0d8... and 8ea2b7ca..., are the AES under test);
    // keystream block n is AES of the 16-byte little-endian counter n, from 1.
    struct Case {
        TAesStrength strength;
        std::string key;
        std::map<size_t, std::string> blocks;  // counter -> keystream block
    } cases[] = {
        {TAesStrength::Aes128, "000102030405060708090a0b0c0d0e0f",
         {{1, "e37cd363dd7c87a09aff0e3e60e09c82"}, {2, "fb8ae31ba5db9cad97364d8722d47326"},
          {256, "9eb1b63c7efe31c9a46bb987baaf3908"}, {257, "6d820fbb3ae162cdae0387ea5a1a7bfd"}}},
        {TAesStrength::Aes256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         {{1, "c7b519846a11411cd6ac07cb03f801a8"}, {2, "4ef4b88bebd54953c37ffaf66efaca7b"},
          {256, "05d9592cefc7834bf69776614868a151"}, {257, "7ab7df3fef9b90c7503292e0204741a7"}}},
    };
    for (const Case& c : cases) {
        // RFC 2202 test case 2: HMAC-SHA1 with key "Jefe" over
        // "what do ya want for nothing?"; the code is its first 10 bytes.
        const std::string macKey = "Jefe", message = "what do ya want for nothing?";
        // The code covers the bytes given to Decrypt, that is the ciphertext before decryption. It
        // therefore depends only on the MAC key and the message, which is why one expected value
        // serves both strengths.
        TAesEntryCipher mac;
        mac.StartWithKeys(c.strength, FromHex(c.key), Bytes(macKey));
        std::vector<uint8_t> text = Bytes(message);
        mac.Decrypt(text.data(), text.size());
        EXPECT_EQ(Hex(mac.AuthCode()), "effcdf6ae5eb2fa2d274");

        // zeros encrypted are the keystream; odd pieces cross its batches
        std::vector<uint8_t> zeros(16 * 258);
        TAesEntryCipher ctr;
        ctr.StartWithKeys(c.strength, FromHex(c.key), Bytes(macKey));
        for (size_t at = 0; at < zeros.size();) {
            // Piece sizes grow as 7 + at % 1000: 7, then 14 at offset 7, 28 at 21, 56 at 49. Most
            // pieces are not multiples of 16, so blocks are split across calls.
            size_t n = std::min<size_t>(zeros.size() - at, 7 + at % 1000);
            ctr.Encrypt(zeros.data() + at, n);
            at += n;
        }
        // Counting starts at 1, so counter n's block lies at offset 16 * (n - 1). Counters 256 and
        // 257 check the carry into the counter's second byte.
        for (const auto& [counter, block] : c.blocks)
            EXPECT_EQ(Hex(std::span(zeros).subspan(16 * (counter - 1), 16)), block) << counter;
    }
}

TEST(AesCipherTest, StrengthTable)
{
    // 0 and 4 must both be refused.
    EXPECT_FALSE(IsAesStrength(0));
    EXPECT_FALSE(IsAesStrength(4));
    struct {
        TAesStrength s;
        size_t key, salt, overhead;
    } rows[] = {{TAesStrength::Aes128, 16, 8, 20}, {TAesStrength::Aes192, 24, 12, 24}, {TAesStrength::Aes256, 32, 16, 28}};
    for (auto r : rows) {
        EXPECT_TRUE(IsAesStrength(unsigned(r.s)));
        EXPECT_EQ(AesKeyLength(r.s), r.key);
        EXPECT_EQ(AesSaltLength(r.s), r.salt);
        EXPECT_EQ(AesOverhead(r.s), r.overhead);
    }
}

// The one entry of a 7-Zip AES archive, stored (-mx=0) so that the
// decrypted bytes are the file itself.
struct SevenZipAesEntry {
    TAesStrength strength;
    uint16_t vendorVersion;  // 1: AE-1, 2: AE-2
    // The salt, the two verifier bytes, the encrypted body and the authentication code, each
    // copied raw from the entry's data area.
    std::string salt, verifier, data, authCode;
};

// Only the first local header is read, at fixed offsets: 8 for the method, 18 for the packed size,
// 26 and 28 for the name and extra lengths. The extra field starts after the 30-byte header and
// the name.
SevenZipAesEntry ReadSingleAesEntry(const std::string& zip)
{
    SevenZipAesEntry e{};
    EXPECT_EQ(Le32(zip, 0), 0x04034b50u);
    EXPECT_EQ(Le16(zip, 8), 99);  // method: AES
    const uint32_t packed = Le32(zip, 18);
    const size_t nameLen = Le16(zip, 26), extraLen = Le16(zip, 28);
    const size_t extra = 30 + nameLen;
    // Each extra record is a 4-byte id-and-length header followed by len bytes. Records other than
    // 0x9901 are stepped over by their length, and the loop runs only while a whole record header
    // fits.
    for (size_t at = extra; at + 4 <= extra + extraLen;) {
        const uint16_t id = Le16(zip, at), len = Le16(zip, at + 2);
        if (id == 0x9901) {
            e.vendorVersion = Le16(zip, at + 4);
            EXPECT_EQ(zip.substr(at + 6, 2), "AE");
            e.strength = TAesStrength(uint8_t(zip[at + 8]));
            EXPECT_EQ(Le16(zip, at + 9), 0);  // the real method: stored
        }
        at += 4 + len;
    }
    // The data area begins right after the extra field and holds salt, verifier, body and code, in
    // that order.
    const size_t data = extra + extraLen, saltLen = AesSaltLength(e.strength);
    e.salt = zip.substr(data, saltLen);
    e.verifier = zip.substr(data + saltLen, 2);
    // For AES-256 and this 100000-byte file, packed is 100028 and the body is 100000, which equals
    // the file size only because the entry is stored.
    const size_t bodyLen = packed - AesOverhead(e.strength);
    e.data = zip.substr(data + saltLen + 2, bodyLen);
    e.authCode = zip.substr(data + saltLen + 2 + bodyLen, kAesAuthCodeLength);
    return e;
}

TEST(AesCipherTest, DecryptsAndAuthenticatesSevenZipEntries)
{
    const std::string sevenZip = test::SevenZip();
    ASSERT_FALSE(sevenZip.empty()) << "7-Zip is installed by ./test.sh";
    TempDir dir;
    std::string plain;
    // 100000 letters stepping by 7919 mod 26, which is 15, so all 26 letters recur and the text is
    // longer than any decrypt piece.
    for (int i = 0; i < 100000; ++i)
        plain += char('a' + (i * 7919) % 26);
    test::WriteFile(dir / "file.txt", plain);
    for (const char* bits : {"128", "192", "256"}) {
        SCOPED_TRACE(bits);
        const std::string zip = dir / (std::string("aes") + bits + ".zip");
        // -mx=0 stores the file, so the decrypted body must equal it byte for byte. The single
        // quotes keep the space and '!' of the password away from the shell.
        ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(dir.Path()) + " && " + sevenZip + " a -tzip -mx=0 -mem=AES" +
                                   bits + " -p'secret pw!' " + test::ShellQuote(zip) + " file.txt >/dev/null"),
                  0);
        SevenZipAesEntry e = ReadSingleAesEntry(test::ReadFile(zip));
        ASSERT_EQ(e.data.size(), plain.size());

        TAesEntryCipher cipher;
        // Start derives the keys from password and salt and returns the two verifier bytes, which
        // must match those stored after the salt.
        auto verifier = cipher.Start("secret pw!", e.strength, Bytes(e.salt));
        EXPECT_EQ(std::string(verifier.begin(), verifier.end()), e.verifier);
        std::string body = e.data;
        // odd piece sizes cross the keystream's batches
        for (size_t at = 0; at < body.size();) {
            // Pieces of 1 + at % 5003 bytes run 1, 2, 4, 8 and so on, then wrap, so sizes vary
            // from 1 to 5003.
            size_t n = std::min<size_t>(body.size() - at, 1 + at % 5003);
            cipher.Decrypt(reinterpret_cast<uint8_t*>(body.data() + at), n);
            at += n;
        }
        EXPECT_TRUE(body == plain);
        // The code built up over all the Decrypt calls must equal the 10 stored bytes.
        EXPECT_TRUE(AesAuthCodesEqual(cipher.AuthCode(), Bytes(e.authCode)));

        // A wrong password gives another verifier (this one, at least).
        TAesEntryCipher wrong;
        auto other = wrong.Start("secret pw", e.strength, Bytes(e.salt));
        EXPECT_NE(std::string(other.begin(), other.end()), e.verifier);
    }
}

TEST(AesCipherTest, RoundTripAndTamperedBytes)
{
    for (TAesStrength s : {TAesStrength::Aes128, TAesStrength::Aes192, TAesStrength::Aes256}) {
        // Each strength gets a fresh random salt of its own length, and the test stops if no
        // random bytes can be had.
        std::vector<uint8_t> salt(AesSaltLength(s));
        ASSERT_TRUE(AesRandomBytes(salt));
        // Sizes cover empty input, a partial block, one byte short of a block, exactly one block,
        // either side of 4096, and a large odd length.
        for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(4096), size_t(4097), size_t(70001)}) {
            std::vector<uint8_t> plain(size);
            for (size_t i = 0; i < size; ++i)
                plain[i] = uint8_t(i * 31 + 7);
            std::vector<uint8_t> data = plain;
            TAesEntryCipher enc;
            auto verifier = enc.Start("pw", s, salt);
            enc.Encrypt(data.data(), data.size());
            TAesAuthCode code = enc.AuthCode();
            // Below 16 bytes an unchanged ciphertext is merely unlikely, so the check starts at a
            // full block.
            if (size >= 16) {
                EXPECT_NE(data, plain);
            }

            std::vector<uint8_t> back = data;
            TAesEntryCipher dec;
            // The same password and salt must give the same verifier.
            EXPECT_EQ(dec.Start("pw", s, salt), verifier);
            dec.Decrypt(back.data(), back.size());
            EXPECT_EQ(back, plain);
            EXPECT_TRUE(AesAuthCodesEqual(dec.AuthCode(), code));

            if (size) {
                std::vector<uint8_t> tampered = data;
                // Flipping one bit of ciphertext must change the code, because the code is taken
                // over the ciphertext.
                tampered[size / 2] ^= 1;
                TAesEntryCipher t;
                t.Start("pw", s, salt);
                t.Decrypt(tampered.data(), tampered.size());
                EXPECT_FALSE(AesAuthCodesEqual(t.AuthCode(), code)) << size;
            }
        }
    }
}

TEST(AesCipherTest, RefusesWrongSaltLength)
{
    TAesEntryCipher c;
    // Nine bytes match no strength's salt length (8 for AES-128), so Start throws. Encrypt after a
    // failed Start must throw too.
    std::vector<uint8_t> salt(9);
    EXPECT_THROW(c.Start("pw", TAesStrength::Aes128, salt), EAesError);
    uint8_t b = 0;
    EXPECT_THROW(c.Encrypt(&b, 1), EAesError);
}

}  // namespace
}  // namespace movrel
