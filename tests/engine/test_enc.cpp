// Tests of the encrypted copies: format, key derivation, decryption by openssl, folder handling.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/enc.h"
#include "engine/files.h"
#include "engine/report.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::list_folder;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

const std::string password = "s3cret!Pw";
// 40 characters, every one of them part of the key derivation.
const std::string long_password = "Abcdefghij!\"#$%&()*+,-./0123456789:;<=>?";

std::string hex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

// Varied bytes with CR LF line ends, so nothing depends on text content.
std::string sample_bytes(std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 40 == 38)
            bytes += '\r';
        else if (i % 40 == 39)
            bytes += '\n';
        else
            bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return bytes;
}

// Decrypts a copy with padding left in place, so the padding itself can be checked.
std::string decrypt_keeping_padding(const std::string& copy, const std::string& pass) {
    EXPECT_GE(copy.size(), 32u);
    EXPECT_EQ(copy.substr(0, 8), "Salted__");
    std::array<unsigned char, 8> salt{};
    std::memcpy(salt.data(), copy.data() + 8, 8);
    const auto [key, iv] = derive_key_and_iv(pass, salt);

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()),
              1);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    const std::string cipher = copy.substr(16);
    std::string plain(cipher.size() + 16, '\0');
    int length = 0;
    int final_length = 0;
    EXPECT_EQ(EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()),
                                &length, reinterpret_cast<const unsigned char*>(cipher.data()),
                                static_cast<int>(cipher.size())),
              1);
    EXPECT_EQ(
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &final_length),
        1);
    plain.resize(static_cast<std::size_t>(length + final_length));
    return plain;
}

// The plaintext followed by its PKCS#7 padding.
std::string padded(const std::string& plain) {
    const std::size_t pad = 16 - plain.size() % 16;
    return plain + std::string(pad, static_cast<char>(pad));
}

bool have_openssl_program() {
#ifdef _WIN32
    return std::system("openssl version >NUL 2>&1") == 0;
#else
    return std::system("openssl version >/dev/null 2>&1") == 0;
#endif
}

TEST(DeriveKeyAndIv, MatchesTheOpensslEncCommand) {
    // Values printed by
    //   openssl enc -aes-256-cbc -md md5 -S 0102030405060708 -k secret -P
    //   openssl enc -aes-256-cbc -md md5 -S a1b2c3d4e5f60718 -pass file:pw -P
    // (pw holding the 40-character password without a line end), and cross-checked with
    // the MD5 chain computed by hand in Python's hashlib.
    struct Case {
        std::string password;
        std::array<unsigned char, 8> salt;
        std::string key;
        std::string iv;
    };
    const Case cases[] = {
        {"secret",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         "C9E5A1BD216DBE1317E230CEF48F38EE7F0E17AD64022144BCCEC4A1AA2879AB",
         "E24B32BBBC4EF02ECBCB6576523AD893"},
        {long_password,
         {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18},
         "334478FFBCC4E846E40DE28DDF263B272D384DF4CDFA074CB3CF806C213E6CB6",
         "70FFC825CB0F601360C699FE52C3DC34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const auto [key, iv] = derive_key_and_iv(c.password, c.salt);
        EXPECT_EQ(hex(key.data(), key.size()), c.key);
        EXPECT_EQ(hex(iv.data(), iv.size()), c.iv);
    }
}

class EncTest : public ::testing::Test {
protected:
    // Writes the device file of `mac` with the given bytes and returns the copy's path.
    fs::path make_device_file(const std::string& mac, const std::string& bytes) {
        write_bytes(device_file_path(dir.str(), mac), bytes);
        return encrypted_copy_path(dir.str(), mac);
    }

    TempDir dir;
};

TEST_F(EncTest, CopySizesAndPaddingFollowTheFileLength) {
    // 16384 is one full read then an empty one; 16400 a full read, one block, then an empty
    // read; 49157 runs the chain over several reads.
    const struct {
        std::size_t length;
        std::size_t copy_length;
    } cases[] = {{0, 32},        {15, 32},       {16, 48},      {100, 128},
                 {16384, 16416}, {16400, 16432}, {49157, 49184}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string plain = sample_bytes(c.length);
        const fs::path input = dir / "input";
        write_bytes(input, plain);
        const fs::path copy = dir / "copy";
        {
            const FileHandle in = open_file(input, "rb");
            ASSERT_TRUE(in);
            AtomicFile out(copy);
            encrypt(in.get(), out, password);
            out.commit();
            EXPECT_NE(std::feof(in.get()), 0) << "the input is read to its end";
        }
        const std::string bytes = read_bytes(copy);
        ASSERT_EQ(bytes.size(), c.copy_length);
        const std::string decrypted = decrypt_keeping_padding(bytes, password);
        EXPECT_EQ(decrypted, padded(plain));
        if (c.length % 16 == 0) {
            EXPECT_EQ(decrypted.substr(decrypted.size() - 16), std::string(16, '\x10'));
        }
    }
}

// A copy made from the device file's bytes in memory is the copy of the file: the same length,
// padding and plaintext, for each size class of the pieces it is encrypted in.
TEST_F(EncTest, CopyFromTheBytesInMemoryIsTheCopyOfTheFile) {
    for (const std::size_t length : {0, 15, 16, 16384, 16400, 49157}) {
        SCOPED_TRACE(length);
        const std::string plain = sample_bytes(length);
        const fs::path copy = encrypted_copy_path(dir.str(), "0a1b2c000001");
        write_encrypted_copy(dir.str(), "0a1b2c000001", plain, password);
        const std::string bytes = read_bytes(copy);
        EXPECT_EQ(bytes.size(), 16 + (length / 16 + 1) * 16);
        EXPECT_EQ(decrypt_keeping_padding(bytes, password), padded(plain));
        EXPECT_EQ(list_folder(dir / "encrypted"), std::vector<std::string>{"cfg0a1b2c000001.xml"});
    }
}

// A copy beside an unchanged device file is kept only when it decrypts with this run's password
// to exactly the device file's text and is not older than the device file.
TEST_F(EncTest, ACopyComparesUnchangedOnlyWhenItHoldsTheTextWithThePassword) {
    const std::string text = sample_bytes(40000);  // decrypted in several pieces
    std::string buffer;
    const fs::path copy = encrypted_copy_path(dir.str(), "0a1b2c000001");
    const FileTime long_ago = std::numeric_limits<FileTime>::min();  // any copy is newer
    std::string other_text = text;
    other_text.back() ^= 1;
    const struct {
        const char* name;
        std::function<void()> make;  // the copy there, if any
        FileTime not_before;
        Change expected;
    } cases[] = {
        {"no copy", [&] { fs::remove(copy); }, long_ago, Change::added},
        {"the copy of the text with the password",
         [&] { write_encrypted_copy(dir.str(), "0a1b2c000001", text, password); }, long_ago,
         Change::unchanged},
        {"the same copy, older than its device file",
         [&] { write_encrypted_copy(dir.str(), "0a1b2c000001", text, password); },
         std::numeric_limits<FileTime>::max(), Change::changed},
        {"the copy of the text with another password",
         [&] { write_encrypted_copy(dir.str(), "0a1b2c000001", text, long_password); }, long_ago,
         Change::changed},
        {"the copy of a text of the same length, its last byte other",
         [&] { write_encrypted_copy(dir.str(), "0a1b2c000001", other_text, password); }, long_ago,
         Change::changed},
        {"the copy of a shorter text",
         [&] { write_encrypted_copy(dir.str(), "0a1b2c000001", text.substr(1), password); },
         long_ago, Change::changed},
        {"no copy, bytes of the right length",
         [&] { write_bytes(copy, "Salted__" + std::string(16 + 40000 / 16 * 16 + 8, 'x')); },
         long_ago, Change::changed},
        {"a folder of its name",
         [&] {
             fs::remove(copy);
             fs::create_directory(copy);
         },
         long_ago, Change::changed},
    };
    fs::create_directories(copy.parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(compare_copy(copy, text, password, c.not_before, buffer), c.expected);
        if (fs::is_directory(copy)) fs::remove(copy);
    }
}

TEST_F(EncTest, OpensslEncCommandRestoresTheDeviceFile) {
    if (!have_openssl_program()) GTEST_SKIP() << "no openssl program on PATH";
    // The password reaches openssl through a file, never on its command line.
    const fs::path password_file = dir / "password";
    write_bytes(password_file, long_password);
    const std::string contents[] = {
        "<?xml version=\"1.0\"?>\r\n<!-- header -->\r\n<vn_provision>\r\n</vn_provision>\r\n", "",
        std::string(16, 'x'), sample_bytes(40000)};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        const fs::path copy = make_device_file("00A0B1C2D3E4", content);
        write_encrypted_copy(dir.str(), "00A0B1C2D3E4", long_password);
        const fs::path plain = dir / "plain";
        fs::remove(plain);
        const std::string command = "openssl enc -d -aes-256-cbc -md md5 -pass file:'" +
                                    password_file.string() + "' -in '" + copy.string() +
                                    "' -out '" + plain.string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(read_bytes(plain), content);
    }
}

// A run's CopyWriter makes copy after copy with its contexts and its salts drawn in batches:
// more copies than one batch of salts, of every size class, each its own salt, each the copy
// write_encrypted_copy makes (size, padding, plaintext), the folder made at the first.
TEST_F(EncTest, ARunsCopyWriterMakesEveryCopyAsASingleCopyIsMade) {
    const std::size_t lengths[] = {0, 15, 16, 100, 16384, 16400, 49157};
    CopyWriter writer(long_password);
    std::set<std::string> salts;
    const std::size_t copies = 300;
    for (std::size_t i = 0; i < copies; ++i) {
        const std::size_t length = lengths[i % std::size(lengths)];
        SCOPED_TRACE(std::to_string(i) + ": " + std::to_string(length));
        const std::string plain = sample_bytes(length + i % 3);
        const std::string mac = "0a1b2c" +
                                std::string(i < 10    ? "00000"
                                            : i < 100 ? "0000"
                                                      : "000") +
                                std::to_string(i);
        const fs::path copy = encrypted_copy_path(dir.str(), mac);
        writer.write(copy, device_file_path(dir.str(), mac), plain);
        const std::string bytes = read_bytes(copy);
        ASSERT_EQ(bytes.size(), 16 + (plain.size() / 16 + 1) * 16);
        EXPECT_EQ(decrypt_keeping_padding(bytes, long_password), padded(plain));
        salts.insert(bytes.substr(8, 8));
    }
    EXPECT_EQ(salts.size(), copies);
    EXPECT_EQ(list_folder(dir / "encrypted").size(), copies);
}

// A copy the writer cannot make names the device file's folder problem, keeps the password to
// itself and leaves nothing behind; the writer makes the next copy once the way is clear.
TEST_F(EncTest, ACopyWriterThatCannotWriteLeavesNothingAndGoesOnAfterwards) {
    write_bytes(dir / "encrypted", "not a folder");
    CopyWriter writer(password);
    const fs::path copy = encrypted_copy_path(dir.str(), "AABBCCDDEEFF");
    try {
        writer.write(copy, device_file_path(dir.str(), "AABBCCDDEEFF"), "content");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        const std::string message = failure.what();
        EXPECT_NE(message.find("'" + (dir / "encrypted").string() + "' is a file, not a folder"),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find(password), std::string::npos);
    }
    EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"encrypted"});
    fs::remove(dir / "encrypted");
    writer.write(copy, device_file_path(dir.str(), "AABBCCDDEEFF"), "content");
    EXPECT_EQ(decrypt_keeping_padding(read_bytes(copy), password), padded("content"));
}

TEST_F(EncTest, EveryCopyHasItsOwnSalt) {
    const std::string content = sample_bytes(1000);
    const fs::path copy = make_device_file("001122334455", content);
    write_encrypted_copy(dir.str(), "001122334455", password);
    const std::string first = read_bytes(copy);
    write_encrypted_copy(dir.str(), "001122334455", password);
    const std::string second = read_bytes(copy);

    EXPECT_NE(first.substr(8, 8), second.substr(8, 8));
    EXPECT_NE(first.substr(16), second.substr(16));
    EXPECT_EQ(decrypt_keeping_padding(first, password), padded(content));
    EXPECT_EQ(decrypt_keeping_padding(second, password), padded(content));
}

TEST_F(EncTest, TheWholeLongPasswordIsUsed) {
    const std::string content = "P1359 = x\n";
    const fs::path copy = make_device_file("001122334455", content);
    write_encrypted_copy(dir.str(), "001122334455", long_password);
    const std::string bytes = read_bytes(copy);
    EXPECT_EQ(decrypt_keeping_padding(bytes, long_password), padded(content));
    // A password cut to the key length would decrypt it as well; the whole one must be needed.
    EXPECT_NE(decrypt_keeping_padding(bytes, long_password.substr(0, 32)), padded(content));
}

TEST_F(EncTest, ExistingFolderIsReusedAndExistingCopyReplaced) {
    fs::create_directory(dir / "encrypted");
    write_bytes(dir / "encrypted" / "other.txt", "keep me");
    const std::string content = "<vn_provision/>\n";
    const fs::path copy = make_device_file("AABBCCDDEEFF", content);
    write_bytes(copy, "an old copy");

    write_encrypted_copy(dir.str(), "AABBCCDDEEFF", password);

    EXPECT_EQ(copy.filename(), "cfgaabbccddeeff.xml");
    EXPECT_EQ(decrypt_keeping_padding(read_bytes(copy), password), padded(content));
    EXPECT_EQ(read_bytes(dir / "encrypted" / "other.txt"), "keep me");
    EXPECT_EQ(list_folder(dir / "encrypted"),
              (std::vector<std::string>{"cfgaabbccddeeff.xml", "other.txt"}));
}

TEST_F(EncTest, MissingFolderIsCreated) {
    const std::string output = (dir / "a" / "b").string();
    fs::create_directories(output);
    write_bytes(device_file_path(output, "AABBCCDDEEFF"), "x");
    write_encrypted_copy(output, "AABBCCDDEEFF", password);
    EXPECT_EQ(list_folder(fs::path(output) / "encrypted"),
              std::vector<std::string>{"cfgaabbccddeeff.xml"});
}

TEST_F(EncTest, FailuresLeaveNoCopyAndNoTemporaryFile) {
    // A file named "encrypted" where the folder belongs.
    make_device_file("AABBCCDDEEFF", "content");
    write_bytes(dir / "encrypted", "not a folder");
    try {
        write_encrypted_copy(dir.str(), "AABBCCDDEEFF", password);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        const std::string message = failure.what();
        EXPECT_NE(message.find("'" + (dir / "encrypted").string() + "' is a file, not a folder"),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find(password), std::string::npos);
    }
    EXPECT_EQ(read_bytes(dir / "encrypted"), "not a folder");
    EXPECT_EQ(list_folder(dir.path()),
              (std::vector<std::string>{"cfgaabbccddeeff.xml", "encrypted"}));
}

TEST_F(EncTest, MissingDeviceFileFailsBeforeAnythingIsWritten) {
    try {
        write_encrypted_copy(dir.str(), "AABBCCDDEEFF", password);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        const std::string message = failure.what();
        EXPECT_NE(
            message.find("cannot open '" + device_file_path(dir.str(), "AABBCCDDEEFF").string() +
                         "': No such file or directory"),
            std::string::npos)
            << message;
        EXPECT_EQ(message.find(password), std::string::npos);
    }
    EXPECT_TRUE(list_folder(dir.path()).empty());
}

TEST_F(EncTest, ReadFailureKeepsTheEarlierCopyAndLeavesNoTemporaryFile) {
    if (test::on_windows)
        GTEST_SKIP() << "Windows does not open a folder as a file, so the failure comes before the "
                        "copy is begun";
    // A folder in place of the device file opens but cannot be read, so the failure comes
    // while the copy is being written.
    const fs::path copy = make_device_file("AABBCCDDEEFF", "first");
    write_encrypted_copy(dir.str(), "AABBCCDDEEFF", password);
    const std::string earlier = read_bytes(copy);
    fs::remove(device_file_path(dir.str(), "AABBCCDDEEFF"));
    fs::create_directory(device_file_path(dir.str(), "AABBCCDDEEFF"));

    try {
        write_encrypted_copy(dir.str(), "AABBCCDDEEFF", password);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()).find("cannot read"), 0u) << failure.what();
    }
    EXPECT_EQ(read_bytes(copy), earlier);
    EXPECT_EQ(list_folder(dir / "encrypted"), std::vector<std::string>{"cfgaabbccddeeff.xml"});
}

}  // namespace
}  // namespace vn
