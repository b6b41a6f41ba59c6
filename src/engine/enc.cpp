// Encrypted copies of device files: salted AES-256-CBC that the openssl enc command can decrypt.
#include "engine/enc.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/files.h"
#include "engine/finding.h"

namespace vn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t block_size = 16;
constexpr char magic[] = "Salted__";
constexpr std::size_t magic_length = sizeof magic - 1;
constexpr std::size_t salt_length = block_size - magic_length;
static_assert(salt_length == 8, "the salt fills the first block after the magic");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Wipes a buffer of key material when it goes out of scope, on the error path too.
class Cleanser {
public:
    Cleanser(void* data, std::size_t size) : data_(data), size_(size) {}
    ~Cleanser() { OPENSSL_cleanse(data_, size_); }
    Cleanser(const Cleanser&) = delete;
    Cleanser& operator=(const Cleanser&) = delete;

private:
    void* data_;
    std::size_t size_;
};

// The most recent OpenSSL error, for messages; never holds key material.
std::string openssl_reason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Unbuffered: every read goes straight into a piece of our own.
FileHandle open_for_reading(const fs::path& path) {
    FileHandle file = open_file(path, "rb");
    if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

// The algorithms, looked up once: since OpenSSL 3, EVP_aes_256_cbc() and EVP_md5()
// in an init call make it search the providers again for every copy.
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
const EVP_CIPHER* aes_256_cbc() {
    static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr), &EVP_CIPHER_free);
    return cipher ? cipher.get() : EVP_aes_256_cbc();
}
const EVP_MD* md5() {
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> digest(
        EVP_MD_fetch(nullptr, "MD5", nullptr), &EVP_MD_free);
    return digest ? digest.get() : EVP_md5();
}
#else
const EVP_CIPHER* aes_256_cbc() {
    return EVP_aes_256_cbc();
}
const EVP_MD* md5() {
    return EVP_md5();
}
#endif

// What messages call the file a copy is made of or read from, made only when a message is:
// a run makes a copy per device, and a message is rare.
using NameOf = std::function<std::string()>;

// The copy itself, of the plaintext that `next_piece` hands out (empty at the end); `in_name`
// says in messages which file could not be encrypted.
void encrypt_pieces(const std::function<std::string_view()>& next_piece, AtomicFile& out_file,
                    std::string_view password, const NameOf& in_name) {
    std::array<unsigned char, salt_length> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw Failure("cannot draw a random salt for the encrypted copy: " + openssl_reason());

    auto key_and_iv = derive_key_and_iv(password, salt);
    Cleanser wipe_key_and_iv(&key_and_iv, sizeof key_and_iv);

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_EncryptInit_ex(context.get(), aes_256_cbc(), nullptr,
                                       key_and_iv.first.data(), key_and_iv.second.data()) != 1)
        throw Failure("cannot set up the encryption: " + openssl_reason());

    std::array<unsigned char, block_size> header{};
    std::memcpy(header.data(), magic, magic_length);
    std::memcpy(header.data() + magic_length, salt.data(), salt.size());
    out_file.write(header.data(), header.size());

    // One CBC chain over all pieces; the final call adds the PKCS#7 padding, a whole block of
    // sixteen bytes of value 16 when the text ends on a block boundary.
    std::array<unsigned char, enc_read_size + block_size> cipher;
    int cipher_length = 0;
    for (std::string_view piece = next_piece(); !piece.empty(); piece = next_piece()) {
        if (EVP_EncryptUpdate(context.get(), cipher.data(), &cipher_length,
                              reinterpret_cast<const unsigned char*>(piece.data()),
                              static_cast<int>(piece.size())) != 1)
            throw Failure("cannot encrypt " + in_name() + ": " + openssl_reason());
        out_file.write(cipher.data(), static_cast<std::size_t>(cipher_length));
    }
    if (EVP_EncryptFinal_ex(context.get(), cipher.data(), &cipher_length) != 1)
        throw Failure("cannot encrypt " + in_name() + ": " + openssl_reason());
    out_file.write(cipher.data(), static_cast<std::size_t>(cipher_length));
}

// The copy of what in_file holds from where it stands, read in pieces of enc_read_size.
void encrypt_file(std::FILE* in_file, AtomicFile& out_file, std::string_view password,
                  const std::string& in_name) {
    std::array<char, enc_read_size> plain;
    bool at_end = false;
    encrypt_pieces(
        [&]() -> std::string_view {
            if (at_end) return {};
            const std::size_t got = std::fread(plain.data(), 1, plain.size(), in_file);
            if (got < plain.size() && std::ferror(in_file))
                throw Failure("cannot read " + in_name + ": " + std::strerror(errno));
            at_end = got < plain.size();  // a short read happens only at the end of the file
            return std::string_view(plain.data(), got);
        },
        out_file, password, [&] { return in_name; });
}

// The copy of bytes in memory, handed over in the same pieces as a file's.
void encrypt_bytes(std::string_view plain, AtomicFile& out_file, std::string_view password,
                   const NameOf& in_name) {
    encrypt_pieces(
        [&]() -> std::string_view {
            const std::string_view piece = plain.substr(0, enc_read_size);
            plain.remove_prefix(piece.size());
            return piece;
        },
        out_file, password, in_name);
}

}  // namespace

namespace {

using KeyAndIv = std::pair<std::array<unsigned char, 32>, std::array<unsigned char, 16>>;

KeyAndIv derive_with(EVP_MD_CTX* context, std::string_view password,
                     const std::array<unsigned char, 8>& salt) {
    // D1 = MD5(P || S), D(i+1) = MD5(Di || P || S); key = D1 || D2, IV = D3.
    std::array<unsigned char, 48> derived{};
    Cleanser wipe_derived(derived.data(), derived.size());
    constexpr std::size_t digest_length = 16;
    for (std::size_t done = 0; done < derived.size(); done += digest_length) {
        unsigned int length = 0;
        const bool ok =
            EVP_DigestInit_ex(context, md5(), nullptr) == 1 &&
            (done == 0 || EVP_DigestUpdate(context, derived.data() + done - digest_length,
                                           digest_length) == 1) &&
            EVP_DigestUpdate(context, password.data(), password.size()) == 1 &&
            EVP_DigestUpdate(context, salt.data(), salt.size()) == 1 &&
            EVP_DigestFinal_ex(context, derived.data() + done, &length) == 1;
        if (!ok || length != digest_length)
            throw Failure("cannot derive the encryption key: " + openssl_reason());
    }

    KeyAndIv result;
    std::memcpy(result.first.data(), derived.data(), result.first.size());
    std::memcpy(result.second.data(), derived.data() + result.first.size(), result.second.size());
    return result;
}

}  // namespace

std::pair<std::array<unsigned char, 32>, std::array<unsigned char, 16>> derive_key_and_iv(
    std::string_view password, const std::array<unsigned char, 8>& salt) {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context) throw Failure("cannot derive the encryption key: " + openssl_reason());
    return derive_with(context.get(), password, salt);
}

void encrypt(std::FILE* in_file, AtomicFile& out_file, std::string_view password) {
    encrypt_file(in_file, out_file, password, "the file to encrypt");
}

namespace {

// Makes the folder of the copies when it is missing; throws Failure when something else
// stands in its way.
void prepare_copy_folder(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (ec && status.type() != fs::file_type::not_found)
        throw Failure("cannot write the encrypted copy: cannot use " + quoted(folder) + ": " +
                      ec.message());
    if (status.type() == fs::file_type::not_found) {
        fs::create_directories(folder, ec);
        if (ec) throw Failure("cannot create the folder " + quoted(folder) + ": " + ec.message());
    } else if (status.type() != fs::file_type::directory) {
        throw Failure("cannot write the encrypted copy: " + quoted(folder) +
                      (status.type() == fs::file_type::regular ? " is a file, not a folder"
                                                               : " is not a folder"));
    }
}

// An AtomicFile for the copy, the folder of the copies made when missing. The folder is
// examined only when the copy cannot be made in it (usually the first copy of a run, before
// the folder exists): a look per copy is a system call per device. The second try fails, if at
// all, as the only try did when the folder was examined first.
void open_copy(std::optional<AtomicFile>& out, const fs::path& copy) {
    try {
        out.emplace(copy);
    } catch (const Failure&) {
        prepare_copy_folder(copy.parent_path());
        out.emplace(copy);
    }
}

}  // namespace

void write_encrypted_copy(const std::string& output_folder, std::string_view mac,
                          std::string_view password) {
    const fs::path device_file = device_file_path(output_folder, mac);
    const FileHandle in = open_for_reading(device_file);
    if (!in) throw Failure("cannot open " + quoted(device_file) + ": " + std::strerror(errno));
    std::optional<AtomicFile> out;
    open_copy(out, encrypted_copy_path(output_folder, mac));
    encrypt_file(in.get(), *out, password, quoted(device_file));
    out->commit();
}

void write_encrypted_copy(const std::string& output_folder, std::string_view mac,
                          std::string_view plain, std::string_view password) {
    std::optional<AtomicFile> out;
    open_copy(out, encrypted_copy_path(output_folder, mac));
    encrypt_bytes(plain, *out, password,
                  [&] { return quoted(device_file_path(output_folder, mac)); });
    out->commit();
}

struct CopyWriter::Contexts {
    CipherContext cipher{EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
    DigestContext digest{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    bool cipher_set = false;  // the cipher is chosen once; each copy sets only its key and IV
};

CopyWriter::CopyWriter(std::string_view password)
    : password_(password), contexts_(std::make_unique<Contexts>()) {
    if (!contexts_->cipher || !contexts_->digest)
        throw Failure("cannot set up the encryption: " + openssl_reason());
}

CopyWriter::~CopyWriter() = default;

std::array<unsigned char, salt_length> CopyWriter::next_salt() {
    // One draw from the random generator for many copies: each call has a cost of its own
    // beyond the bytes it makes.
    if (salts_used_ == salts_.size()) {
        if (RAND_bytes(salts_.data(), static_cast<int>(salts_.size())) != 1)
            throw Failure("cannot draw a random salt for the encrypted copy: " + openssl_reason());
        salts_used_ = 0;
    }
    std::array<unsigned char, salt_length> salt{};
    std::memcpy(salt.data(), salts_.data() + salts_used_, salt.size());
    salts_used_ += salt.size();
    return salt;
}

void CopyWriter::write(const fs::path& copy, const fs::path& device_file, std::string_view plain) {
    encrypt(device_file, plain, bytes_);
    write_bytes(copy, bytes_);
}

void CopyWriter::encrypt(const fs::path& device_file, std::string_view plain, std::string& bytes) {
    const NameOf in_name = [&] { return quoted(device_file); };
    if (plain.size() > static_cast<std::size_t>(INT_MAX - 2 * block_size))
        throw Failure("cannot encrypt " + in_name() + ": it is too large");
    const std::array<unsigned char, salt_length> salt = next_salt();
    auto key_and_iv = derive_with(contexts_->digest.get(), password_, salt);
    Cleanser wipe_key_and_iv(&key_and_iv, sizeof key_and_iv);
    EVP_CIPHER_CTX* context = contexts_->cipher.get();
    if (EVP_EncryptInit_ex(context, contexts_->cipher_set ? nullptr : aes_256_cbc(), nullptr,
                           key_and_iv.first.data(), key_and_iv.second.data()) != 1)
        throw Failure("cannot set up the encryption: " + openssl_reason());
    contexts_->cipher_set = true;

    // The whole copy in one buffer, "Salted__", the salt, the ciphertext with its padding (a
    // whole block of sixteen bytes of value 16 when the text ends on a block boundary), so the
    // file gets it in one write.
    bytes.resize(block_size + plain.size() + block_size);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    std::memcpy(out, magic, magic_length);
    std::memcpy(out + magic_length, salt.data(), salt.size());
    int length = 0;
    int final_length = 0;
    if (EVP_EncryptUpdate(context, out + block_size, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context, out + block_size + length, &final_length) != 1)
        throw Failure("cannot encrypt " + in_name() + ": " + openssl_reason());
    bytes.resize(block_size + static_cast<std::size_t>(length + final_length));
}

void CopyWriter::write_bytes(const fs::path& copy, std::string_view bytes) {
    std::optional<AtomicFile> file;
    open_copy(file, copy);
    file->write(bytes);
    file->commit();
}

namespace {

// The salt of a copy's header block; throws NotDecryptable when it is no copy's header.
std::array<unsigned char, salt_length> salt_of(const unsigned char* header, std::size_t length,
                                               const NameOf& in_name) {
    if (length < block_size || std::memcmp(header, magic, magic_length) != 0)
        throw NotDecryptable("cannot decrypt " + in_name() +
                             ": not an encrypted copy (it does not begin with \"Salted__\")");
    std::array<unsigned char, salt_length> salt{};
    std::memcpy(salt.data(), header + magic_length, salt.size());
    return salt;
}

// Decrypts the ciphertext that `next_piece` hands out after the header (pieces of at most
// enc_read_size, empty at the end) with the key of `salt`, and hands the plaintext to `sink`.
void decrypt_pieces(const std::array<unsigned char, salt_length>& salt,
                    const std::function<std::string_view()>& next_piece, const PlainSink& sink,
                    std::string_view password, const NameOf& in_name) {
    auto key_and_iv = derive_key_and_iv(password, salt);
    Cleanser wipe_key_and_iv(&key_and_iv, sizeof key_and_iv);

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex(context.get(), aes_256_cbc(), nullptr,
                                       key_and_iv.first.data(), key_and_iv.second.data()) != 1)
        throw Failure("cannot set up the decryption: " + openssl_reason());

    // OpenSSL holds back the last block of every piece until it has seen what follows, so
    // the padding is only checked (and removed) by the final call.
    std::array<unsigned char, enc_read_size + block_size> plain;
    Cleanser wipe_plain(plain.data(), plain.size());
    int plain_length = 0;
    for (std::string_view piece = next_piece(); !piece.empty(); piece = next_piece()) {
        if (EVP_DecryptUpdate(context.get(), plain.data(), &plain_length,
                              reinterpret_cast<const unsigned char*>(piece.data()),
                              static_cast<int>(piece.size())) != 1)
            throw Failure("cannot decrypt " + in_name() + ": " + openssl_reason());
        if (plain_length > 0)
            sink(std::string_view(reinterpret_cast<const char*>(plain.data()),
                                  static_cast<std::size_t>(plain_length)));
    }
    if (EVP_DecryptFinal_ex(context.get(), plain.data(), &plain_length) != 1) {
        ERR_clear_error();
        throw NotDecryptable("cannot decrypt " + in_name() +
                             ": wrong password, or not an encrypted copy");
    }
    if (plain_length > 0)
        sink(std::string_view(reinterpret_cast<const char*>(plain.data()),
                              static_cast<std::size_t>(plain_length)));
}

// The same for a whole copy in memory.
void decrypt_bytes(std::string_view copy, const PlainSink& sink, std::string_view password,
                   const NameOf& in_name) {
    const auto salt =
        salt_of(reinterpret_cast<const unsigned char*>(copy.data()), copy.size(), in_name);
    copy.remove_prefix(block_size);
    decrypt_pieces(
        salt,
        [&]() -> std::string_view {
            const std::string_view piece = copy.substr(0, enc_read_size);
            copy.remove_prefix(piece.size());
            return piece;
        },
        sink, password, in_name);
}

}  // namespace

void decrypt(std::FILE* in_file, const PlainSink& sink, std::string_view password,
             const std::string& in_name) {
    const auto read_failure = [&] {
        return Failure("cannot read " + in_name + ": " + std::strerror(errno));
    };
    std::array<unsigned char, block_size> header{};
    const std::size_t header_length = std::fread(header.data(), 1, header.size(), in_file);
    if (header_length < header.size() && std::ferror(in_file)) throw read_failure();
    const NameOf name = [&] { return in_name; };
    const auto salt = salt_of(header.data(), header_length, name);
    std::array<char, enc_read_size> cipher;
    bool at_end = false;
    decrypt_pieces(
        salt,
        [&]() -> std::string_view {
            if (at_end) return {};
            const std::size_t got = std::fread(cipher.data(), 1, cipher.size(), in_file);
            if (got < cipher.size() && std::ferror(in_file)) throw read_failure();
            at_end = got < cipher.size();
            return std::string_view(cipher.data(), got);
        },
        sink, password, name);
}

Change compare_copy(const fs::path& copy, std::string_view plain, std::string_view password,
                    FileTime not_before, std::string& buffer) {
    // The header block, then the text padded to whole blocks (a whole block of padding when it
    // fills its last one).
    const std::uintmax_t size = block_size + (plain.size() / block_size + 1) * block_size;
    const FoundFile found = read_file_of_size(copy, size, buffer);
    if (found.kind == FoundFile::missing) return Change::added;
    if (found.kind != FoundFile::read || found.modified < not_before) return Change::changed;
    std::size_t offset = 0;
    bool same = true;
    try {
        decrypt_bytes(
            buffer,
            [&](std::string_view piece) {
                same = same && piece.size() <= plain.size() - offset &&
                       plain.compare(offset, piece.size(), piece) == 0;
                offset += piece.size();
            },
            password, [&] { return quoted(copy); });
    } catch (const Refused&) {
        return Change::changed;  // another password, or no copy
    } catch (const Failure&) {
        return Change::changed;  // writing a new copy says what stands in its way, if anything
    }
    return same && offset == plain.size() ? Change::unchanged : Change::changed;
}

void decrypt_file(const fs::path& copy, const PlainSink& sink, std::string_view password) {
    const FileHandle in = open_for_reading(copy);
    if (!in) throw Failure("cannot open " + quoted(copy) + ": " + std::strerror(errno));
    decrypt(in.get(), sink, password, quoted(copy));
}

}  // namespace vn
