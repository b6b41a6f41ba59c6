// Encrypted copies in the salted format of the openssl enc command (AES-256-CBC, MD5 key).
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/files.h"
#include "engine/finding.h"

namespace vn {

// A copy that does not decrypt: a wrong password, or a file that is not an encrypted copy.
// A check like any other bad input, where a plain Failure is a read error.
class NotDecryptable : public Refused {
public:
    explicit NotDecryptable(std::string message)
        : Refused(Finding{Rule::copy_not_decryptable, Severity::problem, std::move(message)}) {}
};

class AtomicFile;

inline constexpr std::size_t enc_read_size = 16384;

// EVP_BytesToKey with MD5, one iteration, for AES-256-CBC: the 32-byte key and 16-byte IV.
std::pair<std::array<unsigned char, 32>, std::array<unsigned char, 16>> derive_key_and_iv(
    std::string_view password, const std::array<unsigned char, 8>& salt);

// Writes the whole copy of in_file (open for reading bytes, at its start) into out_file:
// "Salted__", a fresh 8-byte salt, then the AES-256-CBC ciphertext with PKCS#7 padding,
// read and written in pieces of 16384 bytes. Closes neither. Throws Failure.
void encrypt(std::FILE* in_file, AtomicFile& out_file, std::string_view password);

// The encrypted copy of the device file of `mac` in the output folder, written as
// "encrypted/cfg<mac in lower case>.xml" there; the folder is created when missing. The
// copy replaces an existing one atomically. Throws Failure.
void write_encrypted_copy(const std::string& output_folder, std::string_view mac,
                          std::string_view password);

// The same from the device file's bytes in memory, which the file on disk holds: nothing is
// read back. Throws Failure.
void write_encrypted_copy(const std::string& output_folder, std::string_view mac,
                          std::string_view plain, std::string_view password);

// The encrypted copies of one run, each the same file as write_encrypted_copy makes. What stays
// the same from copy to copy is set up once: the OpenSSL contexts, one buffer for a copy's
// bytes, and the random salts, drawn many at a time (each copy still has its own).
class CopyWriter {
public:
    // `password` must outlive the writer.
    explicit CopyWriter(std::string_view password);
    ~CopyWriter();
    CopyWriter(const CopyWriter&) = delete;
    CopyWriter& operator=(const CopyWriter&) = delete;

    // Writes the copy of `plain` into the file `copy` (cfg<mac>.xml in the output folder's
    // "encrypted", made when missing) through an AtomicFile; messages name the device file
    // `device_file`. Throws Failure.
    void write(const std::filesystem::path& copy, const std::filesystem::path& device_file,
               std::string_view plain);

    // The two halves of write, for a caller that encrypts one copy while the one before is
    // written: the bytes of the copy of `plain` into `bytes`, and those bytes into the file.
    void encrypt(const std::filesystem::path& device_file, std::string_view plain,
                 std::string& bytes);
    static void write_bytes(const std::filesystem::path& copy, std::string_view bytes);

private:
    std::array<unsigned char, 8> next_salt();

    std::string_view password_;
    struct Contexts;
    std::unique_ptr<Contexts> contexts_;
    std::array<unsigned char, 8 * 128> salts_{};
    std::size_t salts_used_ = salts_.size();
    std::string bytes_;  // the copy being made
};

// How the copy at `copy` compares with a copy of `plain` made with `password`: unchanged when
// it decrypts with that password to exactly `plain` and was changed no earlier than
// `not_before` (its device file's time, so that the check of stale copies never calls a kept
// copy stale); added when there is none; changed otherwise (another text, another password,
// not a copy, unreadable: writing a new copy then says what stands in its way). A copy of the
// wrong size is not read; one of the right size is read whole into `buffer` and decrypted there.
Change compare_copy(const std::filesystem::path& copy, std::string_view plain,
                    std::string_view password, FileTime not_before, std::string& buffer);

// Receives the plaintext of a copy piece by piece while it is decrypted.
using PlainSink = std::function<void(std::string_view piece)>;

// Reads a whole copy in the salted format from in_file (open for reading bytes, at its start)
// and hands its plaintext to `sink`, in pieces of at most 16384 bytes plus a block. Only the
// padding at the end tells a wrong password, so the pieces handed out before that are not yet
// known to be right: a caller that keeps them must discard them when this throws. Throws
// NotDecryptable for a wrong password or a damaged copy ("wrong password, or not an encrypted
// copy", naming `in_name`: "'x': ..."), Failure when the copy cannot be read.
void decrypt(std::FILE* in_file, const PlainSink& sink, std::string_view password,
             const std::string& in_name = "the encrypted copy");

// The same for the copy file at `copy`. Throws NotDecryptable or Failure.
void decrypt_file(const std::filesystem::path& copy, const PlainSink& sink,
                  std::string_view password);

}  // namespace vn
