// Baseline of the benchmark: writes given bytes into as many files as fast as a careful writer
// can, or reads and compares them with the files of a folder.
//
// raw_write REFERENCE_FOLDER OUTPUT_FOLDER [--encrypt] [--compare]
//
// Reads every regular file of REFERENCE_FOLDER (a previous run's device files; subfolders are
// ignored) into memory, then writes the same bytes under the same names into OUTPUT_FOLDER.
// Each file is written the way the product must write a device file: created under a
// temporary name in the same folder, written in one call, closed and renamed over its name,
// so a phone never fetches half a file. With --encrypt each file also gets its copy in the
// salted format (fresh RAND_bytes salt, MD5 key derivation, AES-256-CBC with the algorithms
// fetched once and the contexts reused) in OUTPUT_FOLDER/encrypted, written the same way and
// encrypted from the bytes in memory. The password comes from the environment variable
// VNXML_PASSWORD. Only the writing and encrypting are timed (see run()); prints
// "files=N bytes=B seconds=S".
//
// With --compare each file of OUTPUT_FOLDER of a reference name is opened, its size looked at,
// read whole and compared with the reference bytes, and with --encrypt its copy in
// OUTPUT_FOLDER/encrypted is read, its key derived from its salt and decrypted (the same OpenSSL
// calls, contexts reused) and compared too: the least a re-run must do to tell which files
// changed. A file that is not the same is written as above (and its copy made again), and only
// those: the least a re-run must write. Prints also "differ=D", the files that were not the
// same, and then each of their names on a line of its own.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string system_reason() {
    return std::strerror(errno);
}

std::vector<std::pair<std::string, std::string>> read_reference(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes(static_cast<std::size_t>(entry.file_size()), '\0');
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            throw Failure("cannot read " + entry.path().string());
        files.emplace_back(entry.path().filename().string(), std::move(bytes));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// create + write + close + rename: the least a writer that replaces files atomically does.
void write_atomically(const std::string& folder, const std::string& name, const void* data,
                      std::size_t size, unsigned long serial) {
    const std::string target = folder + "/" + name;
    const std::string temporary = folder + "/." + name + ".tmp" + std::to_string(serial);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw Failure("cannot create " + temporary + ": " + system_reason());
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            ::close(fd);
            throw Failure("cannot write " + temporary + ": " + system_reason());
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    if (::close(fd) != 0) throw Failure("cannot close " + temporary + ": " + system_reason());
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        throw Failure("cannot rename " + temporary + ": " + system_reason());
}

// open + fstat + read + close: the least a reader that compares a whole file does. False when
// the file is not there.
bool read_whole(const std::string& path, std::vector<unsigned char>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw Failure("cannot open " + path + ": " + system_reason());
    }
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        ::close(fd);
        throw Failure("cannot look at " + path + ": " + system_reason());
    }
    bytes.resize(static_cast<std::size_t>(facts.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(fd);
            throw Failure("cannot read " + path + ": " + system_reason());
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return true;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Cipher = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;
using Digest = std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)>;

// The salted format, with the algorithms fetched once and the contexts reused: the cheapest
// correct way to make the copies.
class Encrypter {
public:
    explicit Encrypter(std::string password) : password_(std::move(password)) {
        if (!cipher_ || !md5_ || !cipher_context_ || !digest_context_)
            throw Failure("cannot set up OpenSSL");
    }

    // "Salted__", the salt, the ciphertext of `plain` with PKCS#7 padding, into `out`.
    void encrypt(std::string_view plain, std::vector<unsigned char>& out) {
        std::array<unsigned char, 8> salt{};
        if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
            throw Failure("RAND_bytes failed");
        std::array<unsigned char, 48> derived{};
        derive(salt.data(), derived);
        EVP_CIPHER_CTX* context = cipher_context_.get();
        const bool initialised = EVP_EncryptInit_ex(context, cipher_.get(), nullptr, derived.data(),
                                                    derived.data() + 32) == 1;
        OPENSSL_cleanse(derived.data(), derived.size());  // as the product wipes its key
        if (!initialised) throw Failure("EVP_EncryptInit_ex failed");
        out.resize(16 + plain.size() + 16);
        std::memcpy(out.data(), "Salted__", 8);
        std::memcpy(out.data() + 8, salt.data(), salt.size());
        int update = 0;
        int final = 0;
        if (EVP_EncryptUpdate(context, out.data() + 16, &update,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) != 1 ||
            EVP_EncryptFinal_ex(context, out.data() + 16 + update, &final) != 1)
            throw Failure("AES-256-CBC failed");
        out.resize(16 + static_cast<std::size_t>(update + final));
    }

    // Whether `copy` ("Salted__", salt, ciphertext) decrypts to exactly `plain`; `scratch`
    // holds the plaintext.
    bool holds(const std::vector<unsigned char>& copy, std::string_view plain,
               std::vector<unsigned char>& scratch) {
        if (copy.size() < 32 || std::memcmp(copy.data(), "Salted__", 8) != 0) return false;
        std::array<unsigned char, 48> derived{};
        derive(copy.data() + 8, derived);
        EVP_CIPHER_CTX* context = cipher_context_.get();
        const bool initialised = EVP_DecryptInit_ex(context, cipher_.get(), nullptr, derived.data(),
                                                    derived.data() + 32) == 1;
        OPENSSL_cleanse(derived.data(), derived.size());
        if (!initialised) throw Failure("EVP_DecryptInit_ex failed");
        scratch.resize(copy.size());
        int update = 0;
        int final = 0;
        if (EVP_DecryptUpdate(context, scratch.data(), &update, copy.data() + 16,
                              static_cast<int>(copy.size() - 16)) != 1 ||
            EVP_DecryptFinal_ex(context, scratch.data() + update, &final) != 1)
            return false;
        const std::size_t length = static_cast<std::size_t>(update + final);
        return length == plain.size() && std::memcmp(scratch.data(), plain.data(), length) == 0;
    }

private:
    // EVP_BytesToKey with MD5, one iteration: D1 = MD5(P S), Di+1 = MD5(Di P S).
    void derive(const unsigned char* salt, std::array<unsigned char, 48>& derived) {
        for (std::size_t done = 0; done < derived.size(); done += 16) {
            unsigned int length = 0;
            EVP_MD_CTX* md = digest_context_.get();
            if (EVP_DigestInit_ex(md, md5_.get(), nullptr) != 1 ||
                (done > 0 && EVP_DigestUpdate(md, derived.data() + done - 16, 16) != 1) ||
                EVP_DigestUpdate(md, password_.data(), password_.size()) != 1 ||
                EVP_DigestUpdate(md, salt, 8) != 1 ||
                EVP_DigestFinal_ex(md, derived.data() + done, &length) != 1)
                throw Failure("MD5 failed");
        }
    }

    std::string password_;
    Cipher cipher_{EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr), &EVP_CIPHER_free};
    Digest md5_{EVP_MD_fetch(nullptr, "MD5", nullptr), &EVP_MD_free};
    CipherContext cipher_context_{EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
    DigestContext digest_context_{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

using Clock = std::chrono::steady_clock;

// Reads every file of a reference name in `folder` (and its copy) and compares it, and writes
// those that differ; only that is timed.
int compare_files(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& folder, Encrypter* encrypter) {
    Clock::duration timed{};
    std::size_t bytes = 0;
    std::vector<const std::string*> written;
    unsigned long serial = 0;
    std::vector<unsigned char> found;
    std::vector<unsigned char> copy;
    std::vector<unsigned char> scratch;
    for (const auto& [name, data] : files) {
        const auto start = Clock::now();
        const bool file_same = read_whole(folder + "/" + name, found) &&
                               found.size() == data.size() &&
                               std::memcmp(found.data(), data.data(), data.size()) == 0;
        bytes += found.size();
        bool copy_same = true;
        if (encrypter) {
            copy_same = read_whole(folder + "/encrypted/" + name, copy) &&
                        encrypter->holds(copy, data, scratch);
            bytes += copy.size();
        }
        if (!file_same) write_atomically(folder, name, data.data(), data.size(), ++serial);
        if (!copy_same) {
            encrypter->encrypt(data, copy);
            write_atomically(folder + "/encrypted", name, copy.data(), copy.size(), ++serial);
        }
        timed += Clock::now() - start;
        if (!file_same || !copy_same) written.push_back(&name);
    }
    const std::chrono::duration<double> seconds = timed;
    std::printf("files=%zu bytes=%zu seconds=%.6f differ=%zu\n", files.size(), bytes,
                seconds.count(), written.size());
    for (const std::string* name : written) std::printf("%s\n", name->c_str());
    return 0;
}

int run(int argc, char** argv) {
    bool encrypt = false;
    bool compare = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--encrypt")
            encrypt = true;
        else if (flag == "--compare")
            compare = true;
        else
            argc = 0;  // unknown: the usage below
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: raw_write REFERENCE_FOLDER OUTPUT_FOLDER [--encrypt] [--compare]\n");
        return 2;
    }
    const auto files = read_reference(argv[1]);
    const std::string folder = argv[2];
    std::unique_ptr<Encrypter> encrypter;
    if (encrypt) {
        const char* password = std::getenv("VNXML_PASSWORD");
        if (!password || !*password) throw Failure("VNXML_PASSWORD is not set");
        encrypter = std::make_unique<Encrypter>(password);
    }
    if (compare) return compare_files(files, folder, encrypter.get());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw Failure("cannot create " + folder + ": " + ec.message());

    // Each file's bytes are first copied into one staging buffer, outside the timed part: the
    // product makes a device file's text just before writing it, so its bytes are in the
    // processor's cache, while the reference bytes as read lie spread over main memory.
    Clock::duration timed{};
    std::size_t bytes = 0;
    std::string staged;
    std::vector<unsigned char> copy;
    const std::string encrypted = folder + "/encrypted";
    auto start = Clock::now();
    if (encrypter && ::mkdir(encrypted.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure("cannot create " + encrypted + ": " + system_reason());
    timed += Clock::now() - start;
    unsigned long serial = 0;
    for (const auto& [name, data] : files) {
        staged.assign(data);
        start = Clock::now();
        write_atomically(folder, name, staged.data(), staged.size(), ++serial);
        if (encrypter) {
            encrypter->encrypt(staged, copy);
            write_atomically(encrypted, name, copy.data(), copy.size(), ++serial);
        }
        timed += Clock::now() - start;
        bytes += staged.size() + copy.size();
    }
    const std::chrono::duration<double> seconds = timed;
    std::printf("files=%zu bytes=%zu seconds=%.6f\n", files.size(), bytes, seconds.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "raw_write: %s\n", failure.what());
        return 1;
    }
}
