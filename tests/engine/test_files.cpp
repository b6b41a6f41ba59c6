// Files on disk, on Windows as on Linux: new files created exclusively, earlier files replaced,
// read-only files left alone, paths with any letters, the platform's line ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/enc.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/paths.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::list_folder;
using test::read_bytes;
using test::RecordingReporter;
using test::TempDir;
using test::write_bytes;

// Checks what file writing leaves on disk by writing into temporary folders and reading the bytes
// and names back. The first tests call the file functions directly; the later ones drive the
// generator runs through one shared function signature, so a single loop body checks each of them.
// A run needs its inputs in the work folder first, which write_inputs puts there, and takes its
// options from output_into or, for the platform line ending, from the defaults. Expected device
// files are not stored here: most checks compare with a second run that uses "\n" and no
// encryption. This password is shared by output_into and decrypted, so that encrypted copies can
// be opened again.
const std::string password = "files-Test-pw1";

TEST(CreateNewFile, NeverOpensAFileThatIsAlreadyThere) {
    TempDir dir;
    const fs::path there = dir / "there.xml";
    write_bytes(there, "keep me");
    // Library calls leave errno alone when they succeed, so without this an old value could pass
    // for the result of the call below.
    errno = 0;
    FileHandle file = create_new_file(there);
    // Taken before anything else runs, because closing a file or printing a failed check may set
    // errno again.
    const int error_number = errno;
    const bool opened = file != nullptr;
    file.reset();
    EXPECT_FALSE(opened) << "the file that was there is open for writing";
    EXPECT_EQ(error_number, EEXIST);
    EXPECT_EQ(read_bytes(there), "keep me");

    // A new name is created, and written byte for byte (no line end translated).
    const fs::path fresh = dir / "fresh.xml";
    file = create_new_file(fresh);
    ASSERT_NE(file, nullptr);
    // The five bytes are a, \n, b, \r, \n. A stream in text mode on Windows would put \r before
    // each \n and leave seven bytes on disk, which the comparison below would catch.
    EXPECT_EQ(std::fwrite("a\nb\r\n", 1, 5, file.get()), 5u);
    // Closing flushes the stream's buffer; read back earlier, the file could still look empty.
    file.reset();
    EXPECT_EQ(read_bytes(fresh), "a\nb\r\n");
}

TEST(AtomicFile, ReplacesAnEarlierFileAndLeavesNothingElse) {
    TempDir dir;
    const fs::path target = dir / "cfg0a1b2c000001.xml";
    // The longer text shows up a write in place without truncation: "new" over the first three
    // bytes would leave "newearlier file, longer than the new one".
    write_bytes(target, "an earlier file, longer than the new one");
    write_file_atomically(target, "new");
    EXPECT_EQ(read_bytes(target), "new");
    // The whole folder is compared, so a temporary file left beside the target fails the test too.
    EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{"cfg0a1b2c000001.xml"});
}

// A run's bytes against the file of their name: added when nothing is there, unchanged only for
// a regular file holding exactly them, and a file kept as it was, even when only compared.
// Listing a folder names every entry once, "." and ".." never, and tells a regular file as
// std::filesystem does: through a symbolic link to one, not a folder, a link to a folder or a
// link to nothing.
TEST(ListFolderEntries, NamesEveryEntryOnceAndTellsRegularFilesAsTheSystemDoes) {
    TempDir dir;
    write_bytes(dir / "cfg0a1b2c000001.xml", "x");
    write_bytes(dir.path() / path_from_utf8("h\xC3\xA9.txt"), "");
    // A folder with the name of a device file: an answer guessed from the name or its extension
    // would be wrong here.
    fs::create_directory(dir / "cfg0a1b2c000002.xml");
    std::error_code ec;
    // Windows may refuse symbolic links to an ordinary user. The error code keeps that from
    // throwing, and the link cases are then left out while the rest is still checked.
    fs::create_symlink(dir / "cfg0a1b2c000001.xml", dir / "to_file", ec);
    const bool links = !ec;
    if (links) {
        fs::create_directory_symlink(dir / "cfg0a1b2c000002.xml", dir / "to_folder");
        fs::create_symlink(dir / "missing", dir / "to_nothing");
    }
    std::vector<std::string> names;
    list_folder_entries(dir.path(), [&](const FolderEntry& entry) {
        const std::string name(entry.name());
        names.push_back(name);
        // fs::is_regular_file follows links, so it is true for to_file and false for to_folder and
        // to_nothing.
        EXPECT_EQ(entry.is_regular_file(), fs::is_regular_file(dir.path() / path_from_utf8(name)))
            << name;
    });
    // A folder is listed in no promised order. Sorting keeps duplicates, so an entry named twice
    // would still make the lists differ.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                         "h\xC3\xA9.txt"};
    if (links) expected.insert(expected.end(), {"to_file", "to_folder", "to_nothing"});
    EXPECT_EQ(names, expected);

    std::size_t missing_folder = 0;
    // A folder that is not there gives no entries and no exception; an exception would end the
    // test here.
    list_folder_entries(dir / "missing", [&](const FolderEntry&) { ++missing_folder; });
    EXPECT_EQ(missing_folder, 0u);
}

TEST(CompareWithFile, UnchangedOnlyForTheSameBytesAndWritesOnlyWhatDiffers) {
    TempDir dir;
    // 70003 bytes, with the difference of the next case in the very last one: a comparison that
    // stops after an early piece, or looks only at the size, would call the two files the same.
    const std::string bytes = std::string(70000, 'x') + "end";
    std::string last_byte_other = bytes;
    last_byte_other.back() = 'E';
    const fs::path target = dir / "cfg0a1b2c000001.xml";
    std::string buffer;  // the run's one buffer
    const struct {
        const char* name;
        std::function<void()> make;  // what is at the target
        Change expected;
    } cases[] = {
        {"nothing", [] {}, Change::added},
        {"the same bytes", [&] { write_bytes(target, bytes); }, Change::unchanged},
        {"the last byte other", [&] { write_bytes(target, last_byte_other); }, Change::changed},
        {"a byte longer", [&] { write_bytes(target, bytes + "\n"); }, Change::changed},
        {"empty", [&] { write_bytes(target, ""); }, Change::changed},
        {"a folder", [&] { fs::create_directory(target); }, Change::changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing at the target, whether the one before left a file or a
        // folder; remove_all accepts a missing path as well. Without it the case "nothing" could
        // find an old file and create_directory would meet a file.
        fs::remove_all(target);
        c.make();
        const bool folder = fs::is_directory(target);
        // A folder has no bytes to read, so it gets an empty text and is left out of the byte
        // comparison below.
        const std::string before = folder ? "" : read_bytes(target);
        // The buffer still holds what the case before left in it, so these results also show that
        // old contents do not matter.
        EXPECT_EQ(compare_with_file(target, bytes, buffer).change, c.expected);
        // Only compared: nothing changes.
        EXPECT_EQ(write_file_if_changed(target, bytes, buffer, true).change, c.expected);
        // Only the case "nothing" expects added, and there the target must still be missing: the
        // call with true reports the change without creating the file.
        EXPECT_EQ(fs::exists(target), c.expected != Change::added);
        if (!folder) {
            EXPECT_EQ(read_bytes(target), before);
        }
        if (folder) continue;  // a folder cannot be replaced by a file
        // Now without the last argument, so it writes. It must come after the comparing calls,
        // since from here on the target holds the new bytes and would count as unchanged.
        EXPECT_EQ(write_file_if_changed(target, bytes, buffer).change, c.expected);
        EXPECT_EQ(read_bytes(target), bytes);
        EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{target.filename().string()});
    }
    // A folder that is not there: the run's writing says so.
    EXPECT_EQ(compare_with_file(dir / "missing" / "cfg.xml", bytes, buffer).change, Change::added);
}

// The three runs, each writing the devices 0A1B2C000001 and 0A1B2C000002 from the inputs in
// `work` into `out` (paths in UTF-8), with the given line ending and encrypted copies.
struct Generator {
    const char* name;
    // A run that gets through returns Outcome::completed; a file that cannot be written ends it
    // with a Failure exception instead.
    std::function<Outcome(const std::string& work, const OutputOptions&, Reporter&)> run;
};

// Puts the inputs of all three runs into one folder. The settings files list the same two
// addresses, and the run from manual settings counts up to them, so one list of expected names
// serves every run.
void write_inputs(const fs::path& work) {
    write_bytes(work / "template.txt", "# Files\nP35 = 1000\nP3 = name\n");
    write_bytes(work / "ver1.csv", "mac,P35\n0A1B2C000001,2001\n0A1B2C000002,2002\n");
    write_bytes(work / "template.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vn_provision version=\"1\">\n"
                "  <config version=\"2\">\n    <item name=\"account.name\">x</item>\n"
                "  </config>\n</vn_provision>\n");
    // The values have letters outside ASCII, so the contents of the files, and not just their
    // paths, carry UTF-8 through a run.
    write_bytes(work / "ver2.csv", "mac,account.name\n0A1B2C000001,Büro 1\n0A1B2C000002,設定\n");
}

// The names the inputs have in `work`: the templates' stem and the CSV settings files' end.
struct InputNames {
    std::string template_stem;  // + ".txt" or ".xml"
    std::string csv_end;        // "ver1" or "ver2" + this
};

// Builds the runs for one set of input names: {"template", ".csv"} reads template.txt and
// ver1.csv, while an end of " 設定.csv" reads "ver1 設定.csv". The functions capture the names by
// value because they are called long after the argument, often a temporary, is gone.
std::vector<Generator> generators(const InputNames& names) {
    return {
        {"Ver 1 from a CSV settings file",
         [names](const std::string& work, const OutputOptions& output, Reporter& reporter) {
             Ver1CsvJob job;
             job.template_path = work + "/" + names.template_stem + ".txt";
             job.csv_path = work + "/ver1" + names.csv_end;
             job.output = output;
             return run_ver1_csv(job, reporter);
         }},
        {"Ver 1 from manual settings",
         [names](const std::string& work, const OutputOptions& output, Reporter& reporter) {
             Ver1ManualJob job;
             job.template_path = work + "/" + names.template_stem + ".txt";
             // With two units the addresses are 0A1B2C000001 and 0A1B2C000002, the same as in the
             // settings files.
             job.starting_address = "0A1B2C000001";
             job.units = "2";
             job.starting_sip_id = "2001";
             job.output = output;
             return run_ver1_manual(job, reporter);
         }},
        {"Ver 2",
         [names](const std::string& work, const OutputOptions& output, Reporter& reporter) {
             Ver2Job job;
             job.template_path = work + "/" + names.template_stem + ".xml";
             job.csv_path = work + "/ver2" + names.csv_end;
             job.output = output;
             return run_ver2(job, reporter);
         }},
    };
}

// Kept in the order generators gives, which the test with other folder names relies on when it
// pairs runs[i] with named[i].
const std::vector<Generator> runs = generators({"template", ".csv"});

// The address in lower case between "cfg" and ".xml". The order matters, since the list is
// compared whole with folder listings and with the names a reporter recorded.
const std::vector<std::string> device_files = {"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"};

OutputOptions output_into(const fs::path& out, std::string_view line_ending, bool encrypt) {
    OutputOptions output;
    output.output_folder = path_to_utf8(out);
    output.line_ending = line_ending;
    output.encrypt = encrypt;
    if (encrypt) output.password = password;
    return output;
}

// Joins the pieces that decrypt_file hands over into one text, so a copy can be compared with the
// plain file of the same name.
std::string decrypted(const fs::path& copy) {
    std::string plain;
    decrypt_file(
        copy, [&](std::string_view piece) { plain += piece; }, password);
    return plain;
}

TEST(DeviceFiles, EndTheirLinesWithThePlatformLineEndingAndAreOtherwiseTheSame) {
    // Checked by itself first, because the runs below depend on it as their default.
    EXPECT_EQ(platform_line_ending, test::on_windows ? "\r\n" : "\n");
    TempDir work;
    write_inputs(work.path());
    for (const Generator& run : runs) {
        SCOPED_TRACE(run.name);
        TempDir with_lf;
        TempDir with_platform;
        RecordingReporter reporter;
        ASSERT_EQ(run.run(work.str(), output_into(with_lf.path(), "\n", false), reporter),
                  Outcome::completed);
        OutputOptions platform;  // the line ending the front ends leave as it is
        platform.output_folder = path_to_utf8(with_platform.path());
        ASSERT_EQ(run.run(work.str(), platform, reporter), Outcome::completed);
        ASSERT_EQ(list_folder(with_platform.path()), device_files);
        for (const std::string& name : device_files) {
            SCOPED_TRACE(name);
            const std::string lf = read_bytes(with_lf / name);
            // The text to convert must have no \r of its own, or the expected text below would be
            // built from mixed line endings.
            EXPECT_EQ(lf.find('\r'), std::string::npos);
            EXPECT_EQ(read_bytes(with_platform / name),
                      with_line_endings(lf, test::on_windows ? "\r\n" : "\n"));
        }
    }
}

TEST(DeviceFiles, InFoldersWithSpacesAccentsAndCjkCharacters) {
    TempDir ascii_work;
    write_inputs(ascii_work.path());
    TempDir dir;
    const fs::path work = dir.path() / path_from_utf8("Büro Müller");
    const fs::path out = dir.path() / path_from_utf8("Ausgabe é/設定 出力");
    fs::create_directories(work);
    fs::create_directories(out);
    // Inputs with such names too: the CSV settings files as 設定.csv, the templates as
    // テンプレート.
    for (const char* kind : {"txt", "xml"})
        fs::copy_file(ascii_work.path() / (std::string("template.") + kind),
                      work / path_from_utf8(std::string("テンプレート.") + kind));
    for (const char* kind : {"ver1", "ver2"})
        fs::copy_file(ascii_work.path() / (std::string(kind) + ".csv"),
                      work / path_from_utf8(std::string(kind) + " 設定.csv"));
    const std::vector<Generator> named = generators({"テンプレート", " 設定.csv"});
    for (std::size_t i = 0; i < named.size(); ++i) {
        SCOPED_TRACE(named[i].name);
        TempDir reference;
        RecordingReporter reporter;
        ASSERT_EQ(
            runs[i].run(ascii_work.str(), output_into(reference.path(), "\n", false), reporter),
            Outcome::completed);
        RecordingReporter named_reporter;
        ASSERT_EQ(named[i].run(path_to_utf8(work), output_into(out, "\n", true), named_reporter),
                  Outcome::completed);
        // Only the device files are reported as written, in order; their encrypted copies are not
        // in this list.
        EXPECT_EQ(named_reporter.written, device_files);
        for (const std::string& name : device_files) {
            SCOPED_TRACE(name);
            // The reference came from folders and inputs with ASCII names, so equal bytes show
            // that no path finds its way into the contents.
            EXPECT_EQ(read_bytes(out / name), read_bytes(reference / name));
            EXPECT_EQ(decrypted(out / "encrypted" / name), read_bytes(reference / name));
        }
    }
}

TEST(DeviceFiles, ThoseOfAnEarlierRunAreReplacedWithTheirCopies) {
    TempDir work;
    write_inputs(work.path());
    for (const Generator& run : runs) {
        SCOPED_TRACE(run.name);
        TempDir reference;
        TempDir out;
        RecordingReporter reporter;
        ASSERT_EQ(run.run(work.str(), output_into(reference.path(), "\n", false), reporter),
                  Outcome::completed);
        // The folder for the copies exists before the run, which has to accept it and replace what
        // is inside.
        fs::create_directory(out / "encrypted");
        for (const std::string& name : device_files) {
            write_bytes(out / name, "an earlier device file, longer than any new one " +
                                        std::string(4000, 'x'));
            write_bytes(out / "encrypted" / name, "an earlier copy");
        }
        ASSERT_EQ(run.run(work.str(), output_into(out.path(), "\n", true), reporter),
                  Outcome::completed);
        EXPECT_EQ(list_folder(out / "encrypted"), device_files);
        for (const std::string& name : device_files) {
            SCOPED_TRACE(name);
            EXPECT_EQ(read_bytes(out / name), read_bytes(reference / name));
            EXPECT_EQ(decrypted(out / "encrypted" / name), read_bytes(reference / name));
        }
    }
}

TEST(DeviceFiles, AReadOnlyEarlierFileStaysAsItWasAndTheRunSaysWhy) {
    if (!test::on_windows)
        GTEST_SKIP() << "on Linux the folder's permissions decide whether a file may be "
                        "replaced, not the file's own: the file is replaced as before";
    TempDir work;
    write_inputs(work.path());
    for (const Generator& run : runs) {
        SCOPED_TRACE(run.name);
        TempDir out;
        // The second device is the protected one, so the run has already written a file when it
        // fails.
        const fs::path second = out / device_files[1];
        write_bytes(second, "read-only earlier file");
        fs::permissions(second,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        RecordingReporter reporter;
        // Stays empty when no Failure is thrown, and then the comparison with the message fails as
        // well.
        std::string failure;
        try {
            run.run(work.str(), output_into(out.path(), "\n", false), reporter);
        } catch (const Failure& error) {
            failure = error.what();
        }
        // Done before the checks and whether or not the run failed, since Windows does not delete
        // a read-only file and the temporary folder could not be cleared.
        fs::permissions(second, fs::perms::owner_write,
                        fs::perm_options::add);  // so it can be removed
        EXPECT_EQ(failure,
                  "cannot write " + quoted(second) + ": " + std::string(msg::read_only_file));
        EXPECT_EQ(read_bytes(second), "read-only earlier file");
        // The first file was finished and reported before the failure, and it stays; the second is
        // never reported.
        EXPECT_EQ(reporter.written, std::vector<std::string>{device_files[0]});
        EXPECT_EQ(list_folder(out.path()), device_files) << "a temporary file was left";
    }
}

}  // namespace
}  // namespace vn
