// vnxml decrypt: an encrypted copy back into its device file.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "engine/enc.h"
#include "engine/files.h"
#include "engine/password.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vn::cli {

namespace {

struct DecryptFlags {
    std::string copy;
    std::string output;
    CLI::Option* output_option = nullptr;
    std::string password_file;
    CLI::Option* password_file_option = nullptr;
};

// A wrong password, or a file that is not an encrypted copy, throws NotDecryptable (a bad input
// like any other: exit status 1); a copy that cannot be read stays an unexpected failure.
int decrypt_copy(const DecryptFlags& flags) {
    std::string password =
        read_password(given(flags.password_file_option, flags.password_file), false);
    WipeOnExit wipe_password(password);
    const auto copy = path_from_utf8(flags.copy);
    if (flags.output_option->count() > 0) {
        // Nothing reaches the target unless the whole copy decrypts.
        AtomicFile out(path_from_utf8(flags.output));
        decrypt_file(
            copy, [&](std::string_view piece) { out.write(piece); }, password);
        out.commit();
        return exit_done;
    }
    // A wrong password shows only at the end: hold the text back until then, so standard
    // output never receives garbage.
    std::string plain;
    WipeOnExit wipe_plain(plain);
    // Room for the whole text up front: growing would leave copies of it in freed memory.
    std::error_code size_error;
    const auto copy_size = std::filesystem::file_size(copy, size_error);
    if (!size_error) plain.reserve(static_cast<std::size_t>(copy_size));
    decrypt_file(
        copy, [&](std::string_view piece) { plain.append(piece); }, password);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (std::fwrite(plain.data(), 1, plain.size(), stdout) != plain.size() ||
        std::fflush(stdout) != 0)
        throw Failure("cannot write to standard output");
    return exit_done;
}

}  // namespace

Command add_decrypt_command(CLI::App& app) {
    auto* decrypt_command =
        app.add_subcommand("decrypt", "Turn an encrypted copy back into its device file");
    auto flags = std::make_shared<DecryptFlags>();
    decrypt_command->add_option("COPY", flags->copy, "The encrypted copy")
        ->required()
        ->option_text("FILE");
    flags->output_option = decrypt_command
                               ->add_option("--output,-o", flags->output,
                                            "Write the device file here (default: standard output)")
                               ->option_text("FILE");
    flags->password_file_option = decrypt_command
                                      ->add_option("--password-file", flags->password_file,
                                                   "Read the password from the first line of FILE")
                                      ->option_text("FILE");
    decrypt_command->footer(
        std::string("Examples:\n"
                    "  vnxml decrypt out/encrypted/cfg0a1b2c000001.xml -o cfg0a1b2c000001.xml "
                    "--password-file pw.txt\n"
                    "  openssl enc -d -aes-256-cbc -md md5 -pass file:pw.txt -in "
                    "out/encrypted/cfg0a1b2c000001.xml\n"
                    "    (the same with OpenSSL; without -md md5 it uses another digest and "
                    "fails)\n"
                    "A wrong password, or a file that is not an encrypted copy, writes nothing "
                    "and exits with 1.\n\n") +
        password_sources + "\n\n" + exit_statuses);

    return {decrypt_command, [flags] { return decrypt_copy(*flags); }};
}

}  // namespace vn::cli
