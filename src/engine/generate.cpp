// What every generation run does the same way for each device.
#include "engine/generate.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "engine/csv_settings.h"
#include "engine/enc.h"
#include "engine/files.h"
#include "engine/mac.h"
#include "engine/text.h"

namespace vn {

CheckedCsvRows::CheckedCsvRows(TemplateKind kind, const std::string& csv_path)
    : kind_(kind),
      file_(path_from_utf8(csv_path)),
      csv_(std::make_unique<CsvSettingsReader>(file_)),
      nameless_(nameless_columns(csv_->header())) {
    const std::vector<std::string>& names = csv_->header();
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (names[column] == "mac" || names[column].empty()) continue;
        settings_.push_back(column);
        comments_.push_back(is_comment_column(kind, names[column]));
    }
    verbatim_.assign(names.size(), 0);
}

CheckedCsvRows::~CheckedCsvRows() = default;

const std::vector<std::string>& CheckedCsvRows::header() const {
    return csv_->header();
}

std::size_t CheckedCsvRows::row() const {
    return csv_->row_number();
}

std::uint64_t CheckedCsvRows::bytes_read() const {
    return csv_->bytes_read();
}

std::uint64_t CheckedCsvRows::file_size() const {
    return csv_->size();
}

std::string_view CheckedCsvRows::field(std::size_t column) const {
    return csv_->field(column);
}

bool CheckedCsvRows::stop(const Finding& problem, Reporter& reporter) {
    reporter.problem(problem);
    stopped_ = true;
    return false;
}

bool CheckedCsvRows::next(Reporter& reporter) {
    if (stopped_ || !csv_->next_row()) return false;
    const std::size_t row = csv_->row_number();
    if (csv_->mac_column() == CsvSettingsReader::npos)
        return stop(no_mac_column_problem(row), reporter);
    for (const std::size_t column : nameless_)
        if (auto problem = nameless_column_problem(*csv_, column)) return stop(*problem, reporter);
    if (auto problem = swallowed_rows_problem(*csv_)) return stop(*problem, reporter);
    const std::vector<std::string>& names = csv_->header();
    if (!names_checked_) {
        for (const std::size_t column : settings_)
            if (auto problem = column_name_problem(kind_, names[column]))
                return stop(*problem, reporter);
        names_checked_ = true;
    }
    // A value XML cannot hold stops the run at its row: the rows before are complete.
    // One pass over each value tells both whether XML can hold it and whether it is written
    // as it stands.
    for (std::size_t i = 0; i < settings_.size(); ++i) {
        const std::size_t column = settings_[i];
        const std::string_view field = csv_->field(column);
        const TextForm form = text_form(field);
        verbatim_[column] = form == TextForm::verbatim;
        if (auto problem = csv_value_problem(kind_, row, names[column], field, comments_[i], form))
            return stop(*problem, reporter);
    }
    mac_ = normalise_mac(csv_->mac());
    // Twelve hexadecimal digits, nearly every row, pass every rule of a row's MAC; their number
    // is what the set of the run's devices keeps.
    const std::optional<std::uint64_t> number = mac_number(mac_);
    if (!number)
        if (auto problem = row_mac_problem(row, mac_)) return stop(*problem, reporter);
    if (const auto first = number ? devices_.insert(*number, row) : devices_.insert(mac_, row))
        return stop(duplicate_mac_problem(*first, row, mac_), reporter);
    // Written, as some setups want, and said when the run is done.
    if (!number && not_mac_count_++ < items_named) not_macs_.push_back({row, mac_});
    return true;
}

std::vector<Finding> CheckedCsvRows::warnings() const {
    if (not_mac_count_ == 0) return {};
    return {names_not_macs_warning(not_macs_, not_mac_count_)};
}

std::optional<Finding> stale_copies(const std::string& output_folder, Severity severity) {
    const std::filesystem::path copies = path_from_utf8(output_folder + "/encrypted");
    std::error_code ec;
    if (!std::filesystem::is_directory(copies, ec)) return std::nullopt;
    std::size_t stale = 0;
    for (std::filesystem::directory_iterator entry(copies, ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const std::filesystem::path copy = entry->path();
        const std::string name = path_to_utf8(copy.filename());
        if (name.size() < 7 || name.compare(0, 3, "cfg") != 0 ||
            name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        std::error_code copy_ec;
        std::error_code device_ec;
        const auto copy_time = std::filesystem::last_write_time(copy, copy_ec);
        const auto device_time =
            std::filesystem::last_write_time(copies.parent_path() / copy.filename(), device_ec);
        if (!copy_ec && !device_ec && copy_time < device_time) ++stale;
    }
    if (stale == 0) return std::nullopt;
    Finding finding{Rule::stale_copies, severity,
                    stale == 1 ? "1 encrypted copy in the folder \"encrypted\" is older than its "
                                 "device file and holds earlier settings: encrypt again, or "
                                 "delete it."
                               : std::to_string(stale) +
                                     " encrypted copies in the folder \"encrypted\" are older "
                                     "than their device files and hold earlier settings: encrypt "
                                     "again, or delete them."};
    finding.row = stale;
    return finding;
}

namespace {

// Whether a file name is that of a device file ("cfg", a MAC, ".xml"); its MAC then.
std::optional<std::string_view> device_mac_of(std::string_view name) {
    if (name.size() <= 7 || name.compare(0, 3, "cfg") != 0 ||
        name.compare(name.size() - 4, 4, ".xml") != 0)
        return std::nullopt;
    return name.substr(3, name.size() - 7);
}

// The names of a folder's files, to be named in a message: the first few in order, and the
// number of all of them.
class NameList {
public:
    void add(std::string name) {
        ++count_;
        first_.insert(std::move(name));
        if (first_.size() > shown_names) first_.erase(std::prev(first_.end()));
    }
    std::size_t count() const { return count_; }
    std::string text() const {
        return listed_names(std::vector<std::string>(first_.begin(), first_.end()), count_);
    }

private:
    std::set<std::string> first_;
    std::size_t count_ = 0;
};

std::string count_of(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whether the folder holds anything named as a device file (in any letter case, as Windows
// names match), or cannot be looked into.
bool holds_device_files(const std::string& output_folder) {
    std::error_code ec;
    std::filesystem::directory_iterator entry(path_from_utf8(output_folder), ec), end;
    for (; !ec && entry != end; entry.increment(ec))
        if (device_mac_of(ascii_lower(path_to_utf8(entry->path().filename())))) return true;
    return ec.value() != 0 && ec != std::errc::no_such_file_or_directory;
}

}  // namespace

std::optional<Finding> unlisted_device_files(const std::string& output_folder,
                                             const DeviceMacs& devices, std::string_view source,
                                             Severity severity, bool device_files) {
    const std::filesystem::path folder = path_from_utf8(output_folder);
    NameList unlisted;
    if (device_files)
        list_folder_entries(folder, [&](const FolderEntry& entry) {
            const std::optional<std::string_view> mac = device_mac_of(entry.name());
            if (!mac || devices.contains(*mac)) return;
            if (entry.is_regular_file()) unlisted.add(std::string(entry.name()));
        });
    // A copy beside a device file of its name was counted with it.
    list_folder_entries(folder / "encrypted", [&](const FolderEntry& entry) {
        const std::optional<std::string_view> mac = device_mac_of(entry.name());
        if (!mac || devices.contains(*mac)) return;
        std::error_code ec;
        const std::string name(entry.name());
        if (entry.is_regular_file() && !std::filesystem::exists(folder / path_from_utf8(name), ec))
            unlisted.add("encrypted/" + name);
    });
    if (unlisted.count() == 0) return std::nullopt;
    const bool one = unlisted.count() == 1;
    Finding finding{
        Rule::unlisted_device_files, severity,
        count_of(unlisted.count(), "device file", "device files") + " in the output folder " +
            (one ? "is" : "are") + " not " + std::string(source) + " and " +
            (one ? "is left as it is" : "are left as they are") + ": " + unlisted.text()};
    finding.row = unlisted.count();
    return finding;
}

std::string manual_devices_source(bool sequential, const ManualDevices& devices) {
    if (!sequential) return "in this MAC list";
    return "among the MACs of the " + count_of(devices.units, "unit", "units") + " from " +
           devices.first_mac + (devices.step == 2 ? ", counted by 2" : "");
}

std::string listed_names(const std::vector<std::string>& shown, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) text += i + 1 == shown.size() && count == shown.size() ? " and " : ", ";
        text += shown[i];
    }
    if (count > shown.size()) text += " and " + std::to_string(count - shown.size()) + " more";
    return text;
}

std::string device_counts_text(const DeviceCounts& counts) {
    std::string text;
    const auto part = [&](std::size_t n, const char* word) {
        if (n == 0) return;
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + word;
    };
    part(counts.added, "new");
    part(counts.changed, "changed");
    part(counts.unchanged, "unchanged");
    if (counts.copies_renewed > 0)
        text += "; " + count_of(counts.copies_renewed, "encrypted copy", "encrypted copies") +
                " written anew";
    return text;
}

std::string written_before_stop_text(std::size_t written) {
    return std::to_string(written) + (written == 1 ? " device file was" : " device files were") +
           " written before the run stopped, each of them complete.";
}

// Every call first waits for the device in hand and reports it, so the reporter hears a row's
// problem after the device before it.
class DeviceOutput::Settling : public Reporter {
public:
    explicit Settling(DeviceOutput& output) : output_(output) {}
    void problem(const Finding& finding) override {
        output_.settle();
        output_.reporter_.problem(finding);
    }
    void clear() override {
        output_.settle();
        output_.reporter_.clear();
    }
    void warning(const Finding& finding) override {
        output_.settle();
        output_.reporter_.warning(finding);
    }
    void devices_expected(std::size_t count) override {
        output_.settle();
        output_.reporter_.devices_expected(count);
    }
    void input_read(std::uint64_t done, std::uint64_t size) override {
        output_.settle();
        output_.reporter_.input_read(done, size);
    }
    void device_written(const DeviceWritten& device) override {
        output_.settle();
        output_.reporter_.device_written(device);
    }
    bool cancel_requested() override {
        return !output_.settle() || output_.reporter_.cancel_requested();
    }
    void sign_read(AccountPair sign) override {
        output_.settle();
        output_.reporter_.sign_read(sign);
    }

private:
    DeviceOutput& output_;
};

DeviceOutput::DeviceOutput(const OutputOptions& output, Reporter& reporter)
    : output_(output), reporter_(reporter), settling_(std::make_unique<Settling>(*this)) {}

DeviceOutput::~DeviceOutput() {
    if (in_hand_) {
        try {
            settle();
        } catch (...) {  // the exception that leaves the run is the one reported
        }
    }
    if (thread_.joinable()) {
        ending_ = true;
        wake();
        thread_.join();
    }
}

template <typename Ready>
void DeviceOutput::wait_until(const Ready& ready, std::chrono::microseconds& look) {
    // The other side is mostly about to finish: looking for a while costs less than sleeping
    // and being woken, which takes system calls on both sides and is late.
    const auto give_up = std::chrono::steady_clock::now() + look;
    for (unsigned times = 1;; ++times) {
        if (ready()) {
            look = std::min(look * 2, most_look);
            return;
        }
        if (times % 256 == 0 && std::chrono::steady_clock::now() > give_up) break;
    }
    look = std::max(look / 2, least_look);
    std::unique_lock<std::mutex> lock(mutex_);
    ++sleeping_;
    wake_.wait(lock, ready);
    --sleeping_;
}

void DeviceOutput::wake() {
    // A side that found nothing ready counted itself sleeping before it looked again, so it
    // either sees what was just stored or is counted here.
    if (sleeping_ == 0) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
}

void DeviceOutput::start() {
    // One look at the folder instead of a failed open per device in a folder without any.
    compare_ = holds_device_files(output_.output_folder);
    folder_ = output_.output_folder + "/";
    copies_ = folder_ + "encrypted/";
    try {
        thread_ = std::thread([this] { write_devices(); });
    } catch (const std::system_error& error) {
        throw Failure(std::string("cannot start writing the device files: ") + error.what());
    }
}

void DeviceOutput::write_devices() {
    for (;;) {
        wait_until([this] { return handed_device_ != nullptr || ending_; }, writer_look_);
        Device* device = handed_device_;
        if (!device) return;  // the run has ended
        try {
            write(*device);
        } catch (...) {
            device->failure = std::current_exception();
        }
        handed_device_ = nullptr;
        wake();
    }
}

void DeviceOutput::write(Device& device) {
    Compared compared;
    if (*compare_)
        compared = write_file_if_changed(device.written.file, device.text, buffer_, output_.dry);
    else if (!output_.dry)
        write_file_atomically(device.written.file, device.text);
    device.written.file_change = compared.change;
    if (!output_.encrypt || output_.dry) return;
    if (device.copy_made) {
        CopyWriter::write_bytes(device.copy_file, device.copy);
        device.written.copy_change = compared.change;
        return;
    }
    // A device file just written makes its copy older than itself: the copy is made anew.
    Change copy = compared.change;
    if (copy == Change::unchanged)
        copy = compare_copy(device.copy_file, device.text, output_.password, compared.modified,
                            buffer_);
    if (copy != Change::unchanged) {
        if (!copy_writer_) copy_writer_.emplace(output_.password);
        copy_writer_->write(device.copy_file, device.written.file, device.text);
    }
    device.written.copy_change = copy;
}

bool DeviceOutput::settle() {
    if (!in_hand_) return true;
    Device& device = devices_[next_ ^ 1];
    wait_until([this] { return handed_device_ == nullptr; }, run_look_);
    in_hand_ = false;
    if (device.failure) std::rethrow_exception(std::exchange(device.failure, nullptr));
    if (input_size_ > 0) reporter_.input_read(device.input_read, input_size_);
    reporter_.device_written(device.written);
    return !reporter_.cancel_requested();
}

bool DeviceOutput::put(std::string_view mac, std::string& bytes) {
    Device& device = devices_[next_];
    device.text.swap(bytes);
    return hand_over(mac, device);
}

bool DeviceOutput::put_copy(std::string_view mac, std::string_view bytes) {
    Device& device = devices_[next_];
    device.text.assign(bytes.data(), bytes.size());
    return hand_over(mac, device);
}

bool DeviceOutput::hand_over(std::string_view mac, Device& device) {
    try {
        if (!compare_) start();
        path_ = folder_;
        append_device_file_name(path_, mac);
        device.written = DeviceWritten{};
        device.written.file = path_from_utf8(path_);
        device.copy_made = false;
        device.input_read = input_read_;
        if (output_.encrypt && !output_.dry) {
            path_.replace(0, folder_.size(), copies_);
            device.copy_file = path_from_utf8(path_);
            // Into a folder without device files every copy is new: it is made here, while
            // the device before is written.
            if (!*compare_) {
                if (!copy_writer_) copy_writer_.emplace(output_.password);
                copy_writer_->encrypt(device.written.file, device.text, device.copy);
                device.copy_made = true;
            }
        }
    } catch (...) {
        settle();  // a failure writing the device before comes first
        throw;
    }
    if (!settle()) return false;
    handed_device_ = &device;
    wake();
    in_hand_ = true;
    next_ ^= 1;
    return true;
}

bool DeviceOutput::next_row(CheckedCsvRows& rows) {
    try {
        if (!rows.next(*settling_)) return false;
        input_read_ = rows.bytes_read();
        input_size_ = rows.file_size();
        return true;
    } catch (...) {
        settle();  // a failure writing the device before comes first
        throw;
    }
}

Outcome DeviceOutput::finish(const DeviceMacs& devices, std::string_view source,
                             const std::vector<Finding>& warnings) {
    if (!settle()) return Outcome::cancelled;
    reporter_.clear();
    for (const Finding& warning : warnings) reporter_.warning(warning);
    if (!output_.encrypt && !output_.dry)
        if (const auto stale = stale_copies(output_.output_folder, Severity::warning))
            reporter_.warning(*stale);
    // Into a folder that held no device file when the run began, those there now are its own.
    if (const auto unlisted = unlisted_device_files(output_.output_folder, devices, source,
                                                    Severity::warning, compare_.value_or(true)))
        reporter_.warning(*unlisted);
    return Outcome::completed;
}

TxtTemplate read_ver1_template(const std::string& template_path, AccountPair sign,
                               std::string_view header, Reporter& reporter) {
    TxtTemplate read = prepare_txt(path_from_utf8(template_path), sign);
    reporter.sign_read(read.sign);
    if (!read.table) {
        reporter.problem(*read.problem);
        return read;
    }
    // Every line's text first, then the header: the first problem stops the run.
    std::vector<Finding> problems = template_text_problems(*read.table);
    if (problems.empty())
        if (std::optional<Finding> header_problem = xml_header_problem(header))
            problems.push_back(std::move(*header_problem));
    if (!problems.empty()) {
        reporter.problem(problems.front());
        read.table.reset();
    }
    return read;
}

}  // namespace vn
