// Tests of decrypting encrypted copies: round trips of every size class, wrong passwords,
// non-copies.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/enc.h"
#include "engine/files.h"
#include "engine/report.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

const std::string password = "s3cret!Pw";

std::string sample_bytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 31 + i / 97) & 0xFF);
    return bytes;
}

// A copy with a fixed salt, so what a wrong password gives is the same in every test run (with
// a random salt, one wrong password in 256 happens to end in valid padding).
std::string fixed_salt_copy(const std::string& plain, const std::string& pass) {
    const std::array<unsigned char, 8> salt{1, 2, 3, 4, 5, 6, 7, 8};
    const auto [key, iv] = derive_key_and_iv(pass, salt);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()),
              1);
    std::string cipher(plain.size() + 16, '\0');
    int length = 0;
    int final_length = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out, &length,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out + length, &final_length), 1);
    cipher.resize(static_cast<std::size_t>(length + final_length));
    return "Salted__" + std::string(salt.begin(), salt.end()) + cipher;
}

// The plaintext and the pieces it arrived in.
struct Decrypted {
    std::string text;
    std::vector<std::size_t> pieces;
};

Decrypted decrypt_copy(const fs::path& copy, const std::string& pass) {
    Decrypted result;
    decrypt_file(
        copy,
        [&](std::string_view piece) {
            result.text.append(piece);
            result.pieces.push_back(piece.size());
        },
        pass);
    return result;
}

class DecryptTest : public ::testing::Test {
protected:
    // Writes the device file of the MAC and its copy; returns the copy's path.
    fs::path make_copy(const std::string& bytes, const std::string& pass = password) {
        write_bytes(device_file_path(dir.str(), mac), bytes);
        write_encrypted_copy(dir.str(), mac, pass);
        return encrypted_copy_path(dir.str(), mac);
    }

    std::string failure_of(const fs::path& copy, const std::string& pass) {
        try {
            decrypt_copy(copy, pass);
        } catch (const NotDecryptable& refused) {
            EXPECT_EQ(refused.finding().rule, Rule::copy_not_decryptable);
            return refused.what();
        } catch (const Failure& failure) {
            return failure.what();
        }
        return "no failure";
    }

    TempDir dir;
    const std::string mac = "0a1b2c000001";
};

TEST_F(DecryptTest, RestoresEveryLengthExactlyInBoundedPieces) {
    // Empty, short, one block, several pieces, a full read followed by an empty one.
    for (const std::size_t size : {0u, 1u, 15u, 16u, 100u, 16384u, 16400u, 40000u}) {
        SCOPED_TRACE(size);
        const std::string bytes = sample_bytes(size);
        const Decrypted result = decrypt_copy(make_copy(bytes), password);
        EXPECT_EQ(result.text, bytes);
        for (const std::size_t piece : result.pieces) EXPECT_LE(piece, enc_read_size + 16);
    }
}

TEST_F(DecryptTest, FortyCharacterPasswordIsUsedWhole) {
    const std::string long_password = "Abcdefghij!\"#$%&()*+,-./0123456789:;<=>?";
    const fs::path copy = dir / "copy.xml";
    write_bytes(copy, fixed_salt_copy("<x/>\r\n", long_password));
    EXPECT_EQ(decrypt_copy(copy, long_password).text, "<x/>\r\n");
    // One character less is another key.
    EXPECT_NE(failure_of(copy, long_password.substr(0, 39)), "no failure");
}

TEST_F(DecryptTest, RefusesWrongPasswordsAndFilesThatAreNoCopies) {
    const std::string copy_bytes = fixed_salt_copy(sample_bytes(100), password);
    const std::string wrong = "wrong password, or not an encrypted copy";
    const std::string not_salted = "not an encrypted copy (it does not begin with \"Salted__\")";
    struct Case {
        const char* name;
        std::string bytes;
        std::string pass;
        std::string expected;
    } cases[] = {
        {"wrong password", copy_bytes, "other!Pw", wrong},
        {"cut inside a block", copy_bytes.substr(0, copy_bytes.size() - 5), password, wrong},
        {"last block missing", copy_bytes.substr(0, copy_bytes.size() - 16), password, wrong},
        {"header only", copy_bytes.substr(0, 16), password, wrong},
        {"a device file", sample_bytes(100), password, not_salted},
        {"shorter than the header", "Salted_", password, not_salted},
        {"empty file", "", password, not_salted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "candidate.bin";
        write_bytes(file, c.bytes);
        const std::string message = failure_of(file, c.pass);
        EXPECT_EQ(message, "cannot decrypt " + quoted(file) + ": " + c.expected);
        EXPECT_EQ(message.find(c.pass), std::string::npos);
    }
}

TEST_F(DecryptTest, MissingCopyNamesTheFile) {
    const fs::path missing = dir / "nothing.xml";
    EXPECT_EQ(failure_of(missing, password),
              "cannot open " + quoted(missing) + ": No such file or directory");
}

}  // namespace
}  // namespace vn
